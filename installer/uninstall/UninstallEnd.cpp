/*
 * Carries out the end of an uninstall: it finds out whose install record there is, removes what
 * the system keeps about the install, then the manifest and the folders that are empty.
 * uninstall() calls these parts one by one and journals endState() before them when it worked from
 * a manifest. finishInterrupted() turns such a state back into choices and goes through the same
 * parts. The record is looked up before folders go, because the comparison resolves links on the
 * disk.
 */
#include "uninstall/UninstallEnd.h"

#include "Autostart.h"
#include "InstallRecord.h"
#include "ProgramList.h"
#include "Shortcuts.h"
#include "manifest/Manifest.h"
#include "run/RunJournal.h"
#include "run/SetupRun.h"
#include "uninstall/SafeFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

namespace uninstallend {

namespace {

// Makes two spellings of a folder comparable as text, even when it no longer exists: "/opt/app/"
// and "/opt/x/../app" both give "/opt/app". Links are not resolved.
QString key(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Every folder below `folder` (not through links), deepest first.
std::vector<QString> foldersBelow(const QString& folder)
{
    std::vector<QString> found;
    // Hidden folders are included, as one left behind would keep its parent from being empty.
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!QFileInfo(path).isSymLink())
            found.push_back(QDir(folder).relativeFilePath(path));
    }
    sortDeepestFirst(found);
    return found;
}

} // namespace

void sortDeepestFirst(std::vector<QString>& paths)
{
    // More slashes come first: "a/b/c", then "a/b", then "a". Equal depth falls back to descending
    // text, so the order does not depend on the input's.
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return a.count(u'/') > b.count(u'/') || (a.count(u'/') == b.count(u'/') && a > b);
    });
}

// The folder comes first and the outermost parent last: "/opt/acme/app" with 1 gives
// "/opt/acme/app" and "/opt/acme". The list holds at least the folder itself, which lets callers
// use first() and last() unchecked.
QStringList madeFolders(const QString& folder, int createdParents)
{
    QStringList made{QDir::cleanPath(QDir(folder).absolutePath())};
    for (int i = 0; i < createdParents; ++i) {
        const QString next = QFileInfo(made.last()).absolutePath();
        if (next == made.last())
            break; // the root
        made << next;
    }
    return made;
}

// Keeps apart whether the product has a record at all and whether that record names this folder;
// removeSystemEntries() needs both.
Recorded findRecord(const InstallTargets& os, const UninstallChoices& c)
{
    Recorded r;
    try {
        r.exists = os.record.readRecord(
            TSetupRun::recordKey(c.product.companyName, c.product.appName).toStdString(),
            TSetupRun::recordValueName(c.product.appName).toStdString(), r.folder);
    } catch (const std::exception&) {
        r.exists = true; // a record of another type is not ours to delete
        return r;
    }
    const QString recorded = QString::fromStdString(r.folder);
    // The canonical path is empty for a missing folder, so without the isEmpty() test two missing
    // folders would count as the same. Comparing by key() still recognizes a folder that is gone.
    const QString canonical = QFileInfo(recorded).canonicalFilePath();
    r.own = r.exists &&
            (key(recorded) == key(c.installFolder) ||
             (!canonical.isEmpty() && canonical == QFileInfo(c.installFolder).canonicalFilePath()));
    return r;
}

// Returns how many entries were really removed. With eachDone each removal is reported after it
// happened; without it, steps are announced beforehand.
int removeSystemEntries(const InstallTargets& os, const UninstallChoices& c, const Recorded& r,
                        const std::function<void(const QString&)>& say, bool eachDone)
{
    int removed = 0;
    const auto done = [&](const char* text) {
        ++removed;
        if (eachDone)
            say(QString::fromLatin1(text));
    };
    if (!eachDone)
        say(QStringLiteral("Removing the desktop shortcut."));
    // The shortcut names the folder as the install spelled it, which the record keeps.
    QStringList targets{c.installFolder + c.product.linkName};
    // An install recorded under "/apps/x" may be uninstalled through a link as "/data/x", so both
    // spellings are tried. The first that matches ends each search below.
    if (r.own)
        targets << QString::fromStdString(r.folder) + c.product.linkName;
    for (const QString& target : targets) {
        if (os.shortcuts.removeDesktopShortcut(c.product.appName.toStdString(),
                                               target.toStdString())) {
            done("Removed the desktop shortcut.");
            break;
        }
    }
    // The menu entry likewise, when it still starts this install's program.
    for (const QString& target : targets) {
        platform::MenuEntry entry;
        entry.targetPath = target.toStdString();
        entry.name = c.product.appName.toStdString();
        entry.folderName = c.product.companyName.toStdString();
        if (os.shortcuts.removeMenuEntry(entry)) {
            done("Removed the menu entry.");
            break;
        }
    }
    // The start at login likewise: an entry the user pointed elsewhere stays.
    for (const QString& target : targets) {
        platform::AutostartEntry entry;
        entry.targetPath = target.toStdString();
        entry.name = c.product.appName.toStdString();
        entry.folderName = c.product.companyName.toStdString();
        if (os.autostart.removeAutostart(entry)) {
            done("Removed the start at login.");
            break;
        }
    }

    // Without a record (a killed uninstall removes it just before the system's entry) the
    // system's entry of the product can only be this install's leftover.
    if (!eachDone)
        say(QStringLiteral("Removing the install record."));
    // A record that names another folder belongs to another install of the product and stays.
    if (r.own) {
        os.record.deleteRecord(
            TSetupRun::recordKey(c.product.companyName, c.product.appName).toStdString(),
            TSetupRun::recordValueName(c.product.appName).toStdString());
        done("Removed the install record.");
    }
    // A record for another folder means exists without own: the system's entry may then describe
    // that install and is kept.
    if ((r.own || !r.exists) &&
        os.programs.removeProgramEntry(
            (c.product.companyName + QLatin1Char(' ') + c.product.appName).toStdString()))
        done("Removed the entry in the system's list of programs.");
    return removed;
}

RunState endState(const UninstallChoices& c, bool ownFolder, int createdParents)
{
    RunState s;
    s.folder = c.installFolder;
    s.phase = RunState::Removing;
    s.product = c.product;
    // createdRoot is set only for a folder the install made; finishInterrupted() reads an empty
    // one as not its own.
    if (ownFolder) {
        // The outermost folder the install made: the folder itself or one above it.
        s.createdRoot = madeFolders(c.installFolder, createdParents).last();
        s.createdParents = createdParents;
    }
    return s;
}

bool removeFolders(const QString& folder, const std::vector<QString>& subfolders, bool ownFolder,
                   int createdParents)
{
    // The manifest goes first, since it would keep the install folder from being empty. The
    // subfolders must come deepest first. The root handle ends with this block, before rmdir()
    // needs the folder free.
    if (const auto root = safefolder::Folder::open(folder)) {
        if (auto list = root->openFile(QString::fromLatin1(manifest::kFileName)))
            list->remove();
        for (const QString& path : subfolders)
            root->removeFolder(path); // only an empty folder goes
    }
    if (!ownFolder)
        return false;
    // The folder, then the folders the install made above it, nearest first, while they are
    // empty.
    const QStringList made = madeFolders(folder, createdParents);
    for (const QString& dir : made) {
        // The result speaks of the install folder alone: if "/opt/acme/app" goes but "/opt/acme"
        // holds other files, it is still true.
        if (!QDir().rmdir(dir))
            return dir != made.first();
    }
    return true;
}

// The manifest may be gone by now, so the subfolders are read from the disk instead; those that
// still hold files stay.
QString finishInterrupted(const InstallTargets& os, const RunState& state)
{
    UninstallChoices c;
    c.installFolder = state.folder;
    c.product = state.product;
    removeSystemEntries(
        os, c, findRecord(os, c), [](const QString&) {}, true);
    const bool own = !state.createdRoot.isEmpty();
    const bool gone =
        removeFolders(state.folder, foldersBelow(state.folder), own, state.createdParents);
    QString done = QStringLiteral("Finished an interrupted uninstall of %1.")
                       .arg(QDir::toNativeSeparators(state.folder));
    // removeFolders() also gives false when the folder was missing already, hence isDir() before
    // saying that it stays.
    if (own && !gone && QFileInfo(state.folder).isDir())
        done += QStringLiteral(" The folder stays: it holds files that the install did not make.");
    return done;
}

} // namespace uninstallend
