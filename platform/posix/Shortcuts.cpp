// The desktop shortcut and the applications-menu entry on Linux: desktop files in the user's
// desktop folder and applications folder, and the entry's icon in the user's hicolor theme, as
// the freedesktop menu and icon-theme rules place them.
#include "Shortcuts.h"
#include "DesktopEntry.h"
#include "WriterLeftovers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <unistd.h>

namespace platform {

namespace {

class PosixShortcuts : public Shortcuts
{
public:
    std::string desktopFolder() override;
    void createDesktopShortcut(const std::string& targetPath, const std::string& shortcutName,
                               const std::string& description) override;
    void createDesktopShortcutWithUninstall(const std::string& targetPath,
                                            const std::string& shortcutName,
                                            const std::string& description,
                                            const std::string& uninstallProgram) override;
    bool removeDesktopShortcut(const std::string& shortcutName,
                               const std::string& targetPath) override;
    bool createMenuEntry(const MenuEntry& entry) override;
    bool removeMenuEntry(const MenuEntry& entry) override;

private:
    void writeShortcut(const std::string& targetPath, const std::string& shortcutName,
                       const std::string& description, const std::string& uninstallProgram);
};

QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString applicationsFolder()
{
    return posix::dataHome() + QLatin1String("/applications");
}

// A desktop file setup may read and remove: a plain file (no link) of the user's or root's.
bool isOwnPlainFile(const QFileInfo& info)
{
    return !info.isSymbolicLink() && info.isFile() &&
           (info.ownerId() == ::geteuid() || info.ownerId() == 0);
}

// The desktop file of the entry when it is ours: its program is the target.
bool pointsAt(const QString& file, const QString& targetPath)
{
    const QFileInfo info(file);
    if (!isOwnPlainFile(info))
        return false;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || in.size() > 1024 * 1024)
        return false;
    const QByteArray exec = "Exec=" + posix::quoteExecArgument(targetPath).toUtf8();
    return exec.size() > 5 && in.readAll().split('\n').contains(exec);
}

// Copies the icon into place; false when there is none to show.
bool installIcon(const QString& iconPath, const QString& id)
{
    const QString target = posix::menuIconFile(posix::dataHome(), id, iconPath);
    if (target.isEmpty() || !QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    // QFile::copy writes "qt_temp.XXXXXX" beside the target first: a killed run's stays there.
    writerleftovers::remove(QFileInfo(target).absolutePath() + QLatin1String("/qt_temp"));
    QFile::remove(target);
    return QFile::copy(iconPath, target);
}

} // namespace

std::string PosixShortcuts::desktopFolder()
{
    return posix::desktopLocation().toStdString();
}

void PosixShortcuts::createDesktopShortcut(const std::string& targetPath,
                                           const std::string& shortcutName,
                                           const std::string& description)
{
    writeShortcut(targetPath, shortcutName, description, std::string());
}

void PosixShortcuts::writeShortcut(const std::string& targetPath, const std::string& shortcutName,
                                   const std::string& description,
                                   const std::string& uninstallProgram)
{
    const QString file = posix::shortcutFile(posix::desktopLocation(), fromUtf8(shortcutName));
    if (file.isEmpty())
        return;
    writerleftovers::remove(file); // QSaveFile's temporary file of a killed run
    const QByteArray text = posix::desktopEntry(fromUtf8(targetPath), fromUtf8(shortcutName),
                                                fromUtf8(description), fromUtf8(uninstallProgram));
    if (text.isEmpty())
        return;
    // A link or another user's file at the name is left alone: QSaveFile would write through it.
    if (const QFileInfo found(file);
        (found.exists() || found.isSymbolicLink()) && !isOwnPlainFile(found))
        return;
    // Written whole or not at all; an existing shortcut of that name is replaced.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                       QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                       QFileDevice::ExeOther);
    if (out.write(text) != text.size()) {
        out.cancelWriting();
        return;
    }
    out.commit();
}

void PosixShortcuts::createDesktopShortcutWithUninstall(const std::string& targetPath,
                                                        const std::string& shortcutName,
                                                        const std::string& description,
                                                        const std::string& uninstallProgram)
{
    writeShortcut(targetPath, shortcutName, description, uninstallProgram);
}

bool PosixShortcuts::removeDesktopShortcut(const std::string& shortcutName,
                                           const std::string& targetPath)
{
    const QString file = posix::shortcutFile(posix::desktopLocation(), fromUtf8(shortcutName));
    if (file.isEmpty())
        return false;
    writerleftovers::remove(file);
    const QFileInfo info(file);
    if (!isOwnPlainFile(info))
        return false;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || in.size() > 1024 * 1024)
        return false;
    // Ours when its program is the target; a shortcut of that name for something else stays.
    const QByteArray exec = "Exec=" + posix::quoteExecArgument(fromUtf8(targetPath)).toUtf8();
    const QList<QByteArray> lines = in.readAll().split('\n');
    in.close();
    if (exec.size() == 5 || !lines.contains(exec))
        return false;
    return QFile::remove(file);
}

bool PosixShortcuts::createMenuEntry(const MenuEntry& entry)
{
    const QString id = posix::menuEntryId(fromUtf8(entry.folderName), fromUtf8(entry.name));
    if (id.isEmpty() || !QDir().mkpath(applicationsFolder()))
        return false;
    QByteArray text =
        posix::desktopEntry(fromUtf8(entry.targetPath), fromUtf8(entry.name),
                            fromUtf8(entry.description), fromUtf8(entry.uninstallProgram));
    if (text.isEmpty())
        return false;
    // The icon belongs to the main group, which ends before any action's group.
    if (!entry.iconPath.empty() && installIcon(fromUtf8(entry.iconPath), id))
        text.replace("\nTerminal=false\n", "\nTerminal=false\nIcon=" + id.toUtf8() + '\n');
    QSaveFile out(applicationsFolder() + u'/' + id + QLatin1String(".desktop"));
    writerleftovers::remove(out.fileName());
    if (const QFileInfo found(out.fileName());
        (found.exists() || found.isSymbolicLink()) && !isOwnPlainFile(found))
        return false; // QSaveFile would write through a link

    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                       QFileDevice::ReadOther);
    if (out.write(text) != text.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool PosixShortcuts::removeMenuEntry(const MenuEntry& entry)
{
    const QString id = posix::menuEntryId(fromUtf8(entry.folderName), fromUtf8(entry.name));
    const QString file = applicationsFolder() + u'/' + id + QLatin1String(".desktop");
    if (!id.isEmpty())
        writerleftovers::remove(file);
    if (id.isEmpty() || !pointsAt(file, fromUtf8(entry.targetPath)))
        return false;
    // Its icons first, in whichever size folder they were put: the entry, which says they are
    // ours, goes last, so that a removal cut short is finished by the next one.
    const QString icons = posix::dataHome() + QLatin1String("/icons/hicolor");
    QDirIterator it(icons, {id + QLatin1String(".png"), id + QLatin1String(".svg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString icon = it.next();
        if (QFileInfo(icon).dir().dirName() == QLatin1String("apps"))
            QFile::remove(icon);
    }
    return QFile::remove(file);
}

std::unique_ptr<Shortcuts> createShortcuts()
{
    return std::make_unique<PosixShortcuts>();
}

} // namespace platform
