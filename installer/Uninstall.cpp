#include "Uninstall.h"

#include "Manifest.h"
#include "Platform.h"
#include "SetupRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// True when no part of the path below the folder is a link: removing through one could reach
// outside the install folder.
bool reachedWithoutLinks(const QDir& folder, const QString& path)
{
    const QStringList parts = path.split(u'/');
    for (int i = 1; i <= parts.size(); ++i) {
        const QFileInfo info(folder.filePath(parts.mid(0, i).join(u'/')));
        if (info.isSymbolicLink() || info.isJunction())
            return false;
    }
    return true;
}

bool unchanged(const QFileInfo& file, const manifest::Entry& entry)
{
    return file.isFile() && file.size() == entry.size &&
           manifest::fileHash(file.filePath()) == entry.sha256;
}

QString key(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

UninstallResult uninstall(platform::Platform& os, const UninstallChoices& c,
                          const std::function<void(const QString&)>& status)
{
    const auto say = [&status](const QString& text) {
        if (status)
            status(text);
    };
    UninstallResult result;
    const QDir folder(c.installFolder);
    say(QStringLiteral("Reading the list of installed files."));
    const manifest::Manifest listed = manifest::read(c.installFolder);

    // Whether the record names this folder is asked before the folder may be gone.
    const std::string recordKey = TSetupRun::recordKey(c.companyName, c.appName).toStdString();
    const std::string valueName = TSetupRun::recordValueName(c.appName).toStdString();
    std::string recorded;
    bool ownRecord = false;
    try {
        ownRecord = os.readRecord(recordKey, valueName, recorded) &&
                    (key(QString::fromStdString(recorded)) == key(c.installFolder) ||
                     QFileInfo(QString::fromStdString(recorded)).canonicalFilePath() ==
                         QFileInfo(c.installFolder).canonicalFilePath());
    } catch (const std::exception&) {
        ownRecord = false; // a record of another type is not ours to delete
    }

    say(QStringLiteral("Removing files."));
    for (const manifest::Entry& entry : listed.entries) {
        if (entry.folder)
            continue;
        const QString path = folder.filePath(entry.path);
        const QFileInfo info(path);
        if (!reachedWithoutLinks(folder, entry.path)) {
            result.kept << entry.path;
            continue;
        }
        if (!info.exists())
            continue;
        if (!unchanged(info, entry)) {
            result.kept << entry.path;
            continue;
        }
        if (QFile::remove(path))
            continue;
        // A running program cannot be removed on some systems (the uninstaller itself).
        if (os.removeAtRestart(QDir::toNativeSeparators(info.absoluteFilePath()).toStdString()))
            result.atRestart << entry.path;
        else if (!c.runningProgram.isEmpty() &&
                 info.canonicalFilePath() == QFileInfo(c.runningProgram).canonicalFilePath())
            result.running << entry.path;
        else
            result.failed << entry.path;
    }
    if (result.failed.isEmpty())
        QFile::remove(folder.filePath(QString::fromLatin1(manifest::kFileName)));

    // Deepest first, so that a folder is empty when its turn comes; the install folder last.
    std::vector<QString> folders;
    for (const manifest::Entry& entry : listed.entries) {
        if (entry.folder && entry.path != QLatin1String(".") &&
            reachedWithoutLinks(folder, entry.path))
            folders.push_back(entry.path);
    }
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) {
        return a.count(u'/') > b.count(u'/') || (a.count(u'/') == b.count(u'/') && a > b);
    });
    for (const QString& path : folders)
        QDir().rmdir(folder.filePath(path)); // only an empty folder goes
    const bool ownFolder =
        std::any_of(listed.entries.begin(), listed.entries.end(), [](const manifest::Entry& e) {
            return e.folder && e.path == QLatin1String(".");
        });
    if (ownFolder)
        result.folderRemoved = QDir().rmdir(QDir::cleanPath(folder.absolutePath()));
    // The folders the install made above it, nearest first, while they are empty.
    QString above = QDir::cleanPath(folder.absolutePath());
    for (int i = 0; result.folderRemoved && i < listed.createdParents; ++i) {
        const QString next = QFileInfo(above).absolutePath();
        if (next == above || !QDir().rmdir(next))
            break;
        above = next;
    }

    say(QStringLiteral("Removing the desktop shortcut."));
    // The shortcut names the folder as the install spelled it, which the record keeps.
    QStringList targets{c.installFolder + c.linkName};
    if (ownRecord)
        targets << QString::fromStdString(recorded) + c.linkName;
    for (const QString& target : targets) {
        if (os.removeDesktopShortcut(c.appName.toStdString(), target.toStdString()))
            break;
    }
    // The menu entry likewise, when it still starts this install's program.
    for (const QString& target : targets) {
        platform::MenuEntry entry;
        entry.targetPath = target.toStdString();
        entry.name = c.appName.toStdString();
        entry.folderName = c.companyName.toStdString();
        if (os.removeMenuEntry(entry))
            break;
    }

    say(QStringLiteral("Removing the install record."));
    if (ownRecord) {
        os.deleteRecord(recordKey, valueName);
        os.removeProgramEntry((c.companyName + QLatin1Char(' ') + c.appName).toStdString());
    }
    return result;
}
