#include "uninstall/Uninstall.h"

#include "Autostart.h"
#include "BusyFiles.h"
#include "InstallRecord.h"
#include "ProgramList.h"
#include "SetAsideFiles.h"
#include "Shortcuts.h"
#include "manifest/Manifest.h"
#include "manifest/NameKey.h"
#include "run/RunJournal.h"
#include "run/SetupRun.h"
#include "uninstall/SafeFolder.h"
#include "uninstall/UninstallEnd.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <stdexcept>

using uninstallend::findRecord;
using uninstallend::Recorded;
using uninstallend::removeSystemEntries;

namespace {

// Of the opened file itself: what is compared is what would be removed. A file with the identity
// its list recorded was not written since it was placed; any other is hashed.
bool unchanged(safefolder::OpenedFile& file, const manifest::Entry& entry)
{
    if (file.size() != entry.size)
        return false;
    if (entry.identity != 0 && manifest::isAsPlaced(entry, file.identity()))
        return true;
    manifest::Digest now{};
    return manifest::hashStream(
               [&file](char* data, qint64 count) { return file.read(data, count); }, now) &&
           now == entry.sha256;
}

// Closes removed files on other threads. The last close of a removed file is where the system
// frees its blocks (and may wait for the disk to discard them): on one thread that took most
// of an uninstall. A disk takes many discards at once: of 200,000 files, 4 threads took 14.3 s,
// 16 11.1 s, 32 10.7 s. Few handles are in flight at any time (256), so that opening the next
// files never runs out of them.
class Closer
{
public:
    Closer() : m_slots(kBatches) { m_pool.setMaxThreadCount(kBatches); }
    ~Closer() { finish(); }
    void add(std::unique_ptr<safefolder::OpenedFile> file)
    {
        m_batch.push_back(std::move(file));
        if (m_batch.size() >= kBatchSize)
            send();
    }
    // Every file closed: on some systems a name goes only with its last handle.
    void finish()
    {
        send();
        m_pool.waitForDone();
    }

private:
    static constexpr int kBatches = 32;
    static constexpr std::size_t kBatchSize = 8;
    using Batch = std::vector<std::unique_ptr<safefolder::OpenedFile>>;

    void send()
    {
        if (m_batch.empty())
            return;
        m_slots.acquire();
        auto batch = std::make_shared<Batch>(std::move(m_batch));
        m_batch.clear();
        m_pool.start([batch, this] {
            batch->clear();
            m_slots.release();
        });
    }

    QSemaphore m_slots;
    QThreadPool m_pool;
    Batch m_batch;
};

bool isLeftover(const QString& name)
{
    return name.startsWith(QLatin1String(".kvunzip-"), Qt::CaseInsensitive);
}

} // namespace

UninstallResult uninstall(const InstallTargets& os, const UninstallChoices& c,
                          const std::function<void(const QString&)>& status)
{
    const auto say = [&status](const QString& text) {
        if (status)
            status(text);
    };
    const auto step = [&c](const char* name, const QString& path) {
        if (c.stepHook)
            c.stepHook(name, path);
    };
    UninstallResult result;
    const QFileInfo list(QDir(c.installFolder).filePath(QString::fromLatin1(manifest::kFileName)));
    if (!list.exists() && !list.isSymLink()) {
        // A killed uninstall, or a folder the user deleted: nothing in the folder can be told
        // apart as ours any more, but what points into it can.
        say(QFileInfo(c.installFolder).exists()
                ? QStringLiteral("No list of installed files in %1: its files stay as they are.")
                      .arg(c.installFolder)
                : QStringLiteral("The folder %1 is gone.").arg(c.installFolder));
        result.withoutList = true;
        if (removeSystemEntries(os, c, findRecord(os, c), say, true) == 0)
            say(QStringLiteral("Nothing of %1 points into %2 any more.")
                    .arg(c.product.appName, QDir::toNativeSeparators(c.installFolder)));
        return result;
    }
    say(QStringLiteral("Reading the list of installed files."));
    const manifest::Manifest listed = manifest::read(c.installFolder);
    const std::unique_ptr<safefolder::Folder> folder = safefolder::Folder::open(c.installFolder);
    if (!folder)
        throw std::runtime_error(QStringLiteral("Cannot open the install folder \"%1\".")
                                     .arg(QDir::toNativeSeparators(c.installFolder))
                                     .toStdString());

    // Whether the record names this folder is asked before the folder may be gone.
    const Recorded recorded = findRecord(os, c);

    say(QStringLiteral("Removing files."));
    // Entries that name one file by the one name rule (an older list may hold "Übung.txt" and
    // "übung.txt" on a disk that ignores case): the last one counts, as for the run.
    // Where the disk keeps case the list's paths are distinct as they stand.
    const bool ignoresCase = namekey::ignoresCase(c.installFolder);
    QHash<QString, std::size_t> lastOf;
    for (std::size_t i = 0; ignoresCase && i < listed.entries.size(); ++i) {
        const manifest::Entry& e = listed.entries[i];
        if (!e.folder && !e.saved)
            lastOf.insert(namekey::key(e.path, true), i);
    }
    Closer closer;
    for (std::size_t i = 0; i < listed.entries.size(); ++i) {
        const manifest::Entry& entry = listed.entries[i];
        if (entry.folder || entry.saved ||
            (ignoresCase && lastOf.value(namekey::key(entry.path, true), i) != i))
            continue;
        step("open", entry.path);
        std::unique_ptr<safefolder::OpenedFile> file = folder->openFile(entry.path);
        const QString native =
            QDir::toNativeSeparators(QDir(c.installFolder).absoluteFilePath(entry.path));
        const auto running = [&] {
            return !c.runningProgram.isEmpty() &&
                   QFileInfo(native).canonicalFilePath() ==
                       QFileInfo(c.runningProgram).canonicalFilePath();
        };
        if (!file && folder->kind(entry.path) == safefolder::Kind::File && running()) {
            // Some systems open the running uninstaller for reading only: it goes at restart.
            manifest::Digest now{};
            if (!manifest::fileHash(native, now) || now != entry.sha256)
                result.kept << entry.path;
            else if (os.busyFiles.removeAtRestart(native.toStdString()))
                result.atRestart << entry.path;
            else
                result.running << entry.path;
            continue;
        }
        if (!file) {
            // Gone already, or no longer a plain file reached without links: left alone.
            if (folder->kind(entry.path) != safefolder::Kind::Missing)
                result.kept << entry.path;
            continue;
        }
        step("hash", entry.path);
        if (!unchanged(*file, entry)) {
            result.kept << entry.path;
            continue;
        }
        step("remove", entry.path);
        if (file->remove()) {
            closer.add(std::move(file));
            continue;
        }
        file.reset();
        // A running program cannot be removed on some systems (the uninstaller itself).
        if (os.busyFiles.removeAtRestart(native.toStdString()))
            result.atRestart << entry.path;
        else if (running())
            result.running << entry.path;
        else
            result.failed << entry.path;
    }

    closer.finish();

    // Files of the user's that the install had set aside go back to their names.
    for (const manifest::Entry& entry : listed.entries) {
        if (!entry.saved)
            continue;
        if (folder->kind(entry.path) != safefolder::Kind::Missing)
            result.kept << entry.backup;
        else if (folder->rename(entry.backup, entry.path))
            result.restored << entry.path;
        else if (folder->kind(entry.backup) != safefolder::Kind::Missing)
            result.failed << entry.backup;
    }

    // Deepest first, so that a folder is empty when its turn comes; the install folder last.
    std::vector<QString> folders;
    for (const manifest::Entry& entry : listed.entries) {
        if (entry.folder && entry.path != QLatin1String("."))
            folders.push_back(entry.path);
    }
    uninstallend::sortDeepestFirst(folders);

    // Files an update set aside while they ran: gone now unless they still run, then at restart
    // where the system allows it, else the uninstall is not complete.
    const QStringList running = setaside::removeIn(c.installFolder);
    for (const QString& name : running) {
        const QString native = QDir::toNativeSeparators(QDir(c.installFolder).filePath(name));
        if (os.busyFiles.removeAtRestart(native.toStdString()))
            result.atRestart << name;
        else
            result.failed << name;
    }

    // What an interrupted run may have left in the folders the install made or used.
    QStringList scanned{QString()};
    for (const QString& path : folders)
        scanned << path;
    for (const QString& dir : scanned) {
        for (const QString& name : folder->list(dir)) {
            if (isLeftover(name) && !(dir.isEmpty() && running.contains(name)))
                result.leftovers << (dir.isEmpty() ? name : dir + u'/' + name);
        }
    }

    const bool complete = result.failed.isEmpty() && result.leftovers.isEmpty();
    if (!complete)
        return result; // the list, shortcut and record stay for the next try
    const bool ownFolder =
        std::any_of(listed.entries.begin(), listed.entries.end(), [](const manifest::Entry& e) {
            return e.folder && e.path == QLatin1String(".");
        });
    // From here on the end is journaled: a kill on the way is finished by the next run.
    const RunJournal journal(c.installFolder);
    journal.save(uninstallend::endState(c, ownFolder, listed.createdParents));
    removeSystemEntries(os, c, recorded, say, false);
    result.folderRemoved =
        uninstallend::removeFolders(c.installFolder, folders, ownFolder, listed.createdParents);
    // A file left to the next start of the system keeps its folders: they are marked after it,
    // deepest first, and the system removes each that is empty by then.
    if (!result.atRestart.isEmpty() && ownFolder && !result.folderRemoved) {
        QStringList later;
        for (const QString& path : folders) {
            const QString dir = QDir(c.installFolder).absoluteFilePath(path);
            if (QFileInfo(dir).isDir())
                later << dir;
        }
        later << uninstallend::madeFolders(c.installFolder, listed.createdParents);
        for (const QString& path : later)
            os.busyFiles.removeAtRestart(QDir::toNativeSeparators(path).toStdString());
    }
    journal.remove();
    return result;
}
