// Undoing a failed run, and finishing or undoing one that was killed.
#include "run/SetupRun.h"

#include "SetAsideFiles.h"
#include "manifest/Manifest.h"
#include "manifest/NameKey.h"
#include "run/OwnFileWriter.h"
#include "run/RunJournal.h"
#include "uninstall/SafeFolder.h"
#include "unzip/Journal.h"
#include "unzip/OutputSink.h"
#include "unzip/archive/ZipReader.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>
#include <zlib.h>

// Puts the folder back as the run found it: the unpacker's part was undone by the unpacker; here
// the files set aside go back, setup's half-written own files go, and a folder the run created
// goes with everything in it.
void TSetupRun::undo(const RunState& s)
{
    if (const auto root = safefolder::Folder::open(s.folder)) {
        for (auto it = s.setAside.rbegin(); it != s.setAside.rend(); ++it) {
            // The user's links and FIFOs go back as files do.
            const safefolder::Kind kind = root->kind(it->backup);
            if (kind == safefolder::Kind::File || kind == safefolder::Kind::Other)
                ownfiles::rename(s.folder, it->backup, it->path);
        }
        for (const QString& name : root->list(QString())) {
            if (name.startsWith(QLatin1String(".kvunzip-own-")))
                ownfiles::remove(s.folder, name);
        }
    }
    if (!s.createdRoot.isEmpty()) {
        const QFileInfo created(s.createdRoot);
        if (created.isDir() && !created.isSymLink() && !created.isJunction())
            QDir(s.createdRoot).removeRecursively();
    }
}

namespace {

// Whether every file of the archive is in the folder as the archive holds it: the unpacking of
// a killed run was complete (or finished by the unpacker's own recovery).
bool archiveInPlace(const RunState& s, PathList& files)
{
    unpack::ZipDirectory directory;
    const std::unique_ptr<safefolder::Folder> root = safefolder::Folder::open(s.folder);
    if (!root || !directory.read(QDir::toNativeSeparators(s.archive).toStdString()))
        return false;
    QStringList kept;
    for (const RunState::SetAside& aside : s.setAside) {
        if (aside.kind == RunState::SetAside::Keep &&
            root->kind(aside.backup) == safefolder::Kind::Missing)
            kept << aside.path; // already back over the new file
    }
    for (const unpack::ZipEntry& e : directory.entries()) {
        const QString name = QString::fromStdString(directory.name(e));
        // The names as the unpacker wrote them ("./x" is "x"; "./" alone is the folder).
        const bool isFolder = name.endsWith(u'/') || name.endsWith(u'\\');
        const QString path = namekey::normalized(name);
        if (path.isEmpty() && isFolder)
            continue;
        if (!manifest::isSafePath(path))
            return false;
        files.append(path);
        if (isFolder) {
            if (root->kind(path) != safefolder::Kind::Folder)
                return false;
            continue;
        }
        if (kept.contains(path))
            continue;
        const std::unique_ptr<safefolder::OpenedFile> file = root->openFile(path);
        if (!file || file->size() != static_cast<qint64>(e.size))
            return false;
        uLong crc = crc32(0L, Z_NULL, 0);
        char buffer[64 * 1024];
        for (qint64 n; (n = file->read(buffer, sizeof buffer)) != 0;) {
            if (n < 0)
                return false;
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(n));
        }
        if (crc != e.crc)
            return false;
    }
    return true;
}

} // namespace

QString TSetupRun::recover(const InstallTargets& os, const QString& folder,
                           const std::function<void(const char*)>& step)
{
    QString done;
    // The unpacker's own journal first: its run is finished or undone before ours is judged.
    const QFileInfo info(folder);
    if (info.isDir() &&
        QFileInfo(QDir(folder).filePath(QString::fromLatin1(unpack::Journal::kName))).exists()) {
        auto sink = unpack::makeOutputSink();
        QString output = QDir::toNativeSeparators(folder);
        if (!output.endsWith(QDir::separator()))
            output += QDir::separator();
        if (sink->openRoot(output.toStdString()))
            unpack::Journal::recover(*sink, output.toStdString());
        done = QStringLiteral("Finished or undid the unpacking of an interrupted run in %1.")
                   .arg(folder);
    }
    // Files an earlier run set aside while they ran go once they no longer run.
    if (info.isDir())
        setaside::removeIn(folder);
    const RunJournal journal(folder);
    RunState s;
    if (!journal.load(s))
        return done;
    // Half-written own files (the self-copy killed midway) go whichever way the run goes.
    if (const auto root = safefolder::Folder::open(folder)) {
        for (const QString& name : root->list(QString())) {
            if (name.startsWith(QLatin1String(".kvunzip-own-")))
                ownfiles::remove(folder, name);
        }
    }
    PathList files;
    qint64 listed = 0;
    bool haveList = false;
    if (s.phase == RunState::Begun && archiveInPlace(s, files)) {
        try {
            listed = listFiles(s, std::move(files), {}, step);
            haveList = true;
            s.phase = RunState::Listed;
        } catch (const std::exception&) {
            // Cannot be finished: undone below.
        }
    }
    if (s.phase == RunState::Listed) {
        if (!haveList) {
            try {
                listed = manifest::installedBytes(manifest::read(folder));
            } catch (const std::exception&) {
                // The entry's size is all that needs it: left at nothing.
            }
        }
        writeEntries(os, s, listed, step);
        journal.remove();
        return QStringLiteral("Finished an interrupted run in %1.").arg(folder);
    }
    undo(s);
    journal.remove();
    return QStringLiteral("Undid an interrupted run in %1.").arg(folder);
}
