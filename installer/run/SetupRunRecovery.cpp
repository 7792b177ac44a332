// Undoing a failed run, and finishing or undoing one that was killed.
#include "run/SetupRun.h"

#include "SetAsideFiles.h"
#include "manifest/Manifest.h"
#include "manifest/NameKey.h"
#include "run/OwnFileWriter.h"
#include "run/RunJournal.h"
#include "uninstall/SafeFolder.h"
#include "uninstall/UninstallEnd.h"
#include "unzip/Journal.h"
#include "unzip/OutputSink.h"
#include "unzip/archive/ZipReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>
#include <zlib.h>

namespace {

// Whether the opened file holds the entry's bytes: its size and CRC.
bool holdsEntry(safefolder::OpenedFile& file, const unpack::ZipEntry& e)
{
    if (file.size() != static_cast<qint64>(e.size))
        return false;
    uLong crc = crc32(0L, Z_NULL, 0);
    char buffer[64 * 1024];
    for (qint64 n; (n = file.read(buffer, sizeof buffer)) != 0;) {
        if (n < 0)
            return false;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(n));
    }
    return crc == e.crc;
}

bool sameBytes(safefolder::OpenedFile& file, const QString& source)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly) || in.size() != file.size())
        return false;
    char mine[64 * 1024];
    for (;;) {
        const qint64 n = file.read(mine, sizeof mine);
        if (n < 0 || in.read(sizeof mine) != QByteArrayView(mine, n < 0 ? 0 : n))
            return false;
        if (n == 0)
            return in.atEnd();
    }
}

// Removes from a folder the run created what the run itself put there and nothing else: the
// archive's files as the archive holds them, setup's copies as the distribution holds them, its
// list, then the archive's folders that became empty.
void removeRunFiles(const RunState& s, safefolder::Folder& root)
{
    const auto removeIf = [&root](const QString& path, const auto& same) {
        if (const auto file = root.openFile(path); file && same(*file))
            file->remove();
    };
    QStringList folders;
    unpack::ZipDirectory directory;
    if (directory.read(QDir::toNativeSeparators(s.archive).toStdString())) {
        for (const unpack::ZipEntry& e : directory.entries()) {
            const QString name = QString::fromStdString(directory.name(e));
            const QString path = name.endsWith(u'/') ? name.chopped(1) : name;
            if (!manifest::isSafePath(path) || path == QLatin1String("."))
                continue;
            for (qsizetype slash = path.indexOf(u'/'); slash > 0;
                 slash = path.indexOf(u'/', slash + 1))
                folders << path.left(slash);
            if (name.endsWith(u'/'))
                folders << path;
            else
                removeIf(path, [&e](safefolder::OpenedFile& f) { return holdsEntry(f, e); });
        }
    }
    for (const QString& name : {s.programName, QStringLiteral("Setup.info")}) {
        if (!name.isEmpty())
            removeIf(name, [&](safefolder::OpenedFile& f) {
                return sameBytes(f, s.installerFolder + name);
            });
    }
    if (s.phase == RunState::Begun) // killed while it wrote the list: the list is the run's own
        removeIf(QString::fromLatin1(manifest::kFileName),
                 [](safefolder::OpenedFile&) { return true; });
    folders.removeDuplicates();
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) {
        return a.count(u'/') > b.count(u'/') || (a.count(u'/') == b.count(u'/') && a > b);
    });
    for (const QString& folder : folders)
        root.removeFolder(folder); // only an empty one goes
}

} // namespace

// Puts the folder back as the run found it: the unpacker's part was undone by the unpacker; here
// the files set aside go back and setup's half-written own files go. A folder the run created
// goes when it holds nothing but what the run put there; otherwise it stays, and the text
// returned says so.
QString TSetupRun::undo(const RunState& s)
{
    const auto root = safefolder::Folder::open(s.folder);
    if (root) {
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
    if (s.createdRoot.isEmpty())
        return QString();
    if (root)
        removeRunFiles(s, *root);
    // The install folder, then each folder above it up to the outermost one the run created:
    // never more than an empty folder at a time.
    const QString top = QDir::cleanPath(s.createdRoot);
    QString path = QDir::cleanPath(s.folder);
    for (;;) {
        const QFileInfo info(path);
        if ((info.exists() || info.isSymLink()) && !QDir().rmdir(path))
            return QStringLiteral("The folder %1, which it had created, stays: it holds files "
                                  "that it did not make.")
                .arg(QDir::toNativeSeparators(path));
        const QString above = info.absolutePath();
        if (path == top || above == path || path.size() <= top.size())
            return QString();
        path = above;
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
        if (!file || !holdsEntry(*file, e))
            return false;
    }
    return true;
}

} // namespace

QString TSetupRun::recover(const InstallTargets& os, const QString& folder,
                           const std::function<void(const char*)>& step)
{
    QString done;
    // The run's own journal is judged first: one that cannot be trusted stops the run before
    // anything changes.
    const RunJournal journal(folder);
    RunState s;
    const bool interrupted = journal.load(s);
    // The unpacker's own journal next (also when only its first half-written copy is there): its
    // run is finished or undone before ours is judged.
    const QFileInfo info(folder);
    const auto there = [&folder](const QString& name) {
        const QFileInfo file(QDir(folder).filePath(name));
        return file.exists() || file.isSymLink();
    };
    const QString unpackJournal = QString::fromLatin1(unpack::Journal::kName);
    if (info.isDir() && (there(unpackJournal) || there(unpackJournal + QStringLiteral(".new")))) {
        auto sink = unpack::makeOutputSink();
        QString output = QDir::toNativeSeparators(folder);
        if (!output.endsWith(QDir::separator()))
            output += QDir::separator();
        if (sink->openRoot(output.toStdString()))
            unpack::Journal::recover(*sink, output.toStdString());
        if (there(unpackJournal) || interrupted)
            done = QStringLiteral("Finished or undid the unpacking of an interrupted run in %1.")
                       .arg(QDir::toNativeSeparators(folder));
    }
    // Files an earlier run set aside while they ran go once they no longer run.
    if (info.isDir())
        setaside::removeIn(folder);
    if (!interrupted) {
        journal.remove(); // the temporary files of a journal never written whole
        return done;
    }
    if (s.phase == RunState::Removing) {
        // An uninstall killed at its end: its files are gone; what is left of it goes.
        const QString finished = uninstallend::finishInterrupted(os, s);
        journal.remove();
        return done.isEmpty() ? finished : done + u' ' + finished;
    }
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
        return QStringLiteral("Finished an interrupted run in %1.")
            .arg(QDir::toNativeSeparators(folder));
    }
    const QString stays = undo(s);
    journal.remove();
    const QString undone =
        QStringLiteral("Undid an interrupted run in %1.").arg(QDir::toNativeSeparators(folder));
    return stays.isEmpty() ? undone : undone + u' ' + stays;
}
