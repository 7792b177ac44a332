// The applications-menu entry on Linux: a desktop file in the user's applications folder, and its
// icon in the user's hicolor theme, as the freedesktop menu and icon-theme rules place them.
#include "PosixPlatform.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

namespace platform {

namespace {

QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString applicationsFolder()
{
    return posix::dataHome() + QLatin1String("/applications");
}

// The desktop file of the entry when it is ours: its program is the target.
bool pointsAt(const QString& file, const QString& targetPath)
{
    const QFileInfo info(file);
    // A symbolic link is turned down even when it leads to a matching file, since createMenuEntry
    // writes plain files.
    if (info.isSymbolicLink() || !info.isFile())
        return false;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || in.size() > 1024 * 1024)
        return false;
    // The line is built with the same quoting that desktopEntry uses and must match whole, so the
    // action's line, which ends in --uninstall, does not count. A target that cannot be quoted
    // leaves just the five bytes of "Exec=", which the size test refuses.
    const QByteArray exec = "Exec=" + posix::quoteExecArgument(targetPath).toUtf8();
    return exec.size() > 5 && in.readAll().split('\n').contains(exec);
}

// Copies the icon into place; false when there is none to show.
bool installIcon(const QString& iconPath, const QString& id)
{
    const QString target = posix::menuIconFile(posix::dataHome(), id, iconPath);
    if (target.isEmpty() || !QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    // QFile::copy does not overwrite, so an icon left by an earlier install has to go first.
    QFile::remove(target);
    return QFile::copy(iconPath, target);
}

} // namespace

namespace posix {

QString dataHome()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or relative value is not absolute, so both end at the default below the home
    // folder.
    if (QDir::isAbsolutePath(data))
        return QDir::cleanPath(data);
    return QDir::homePath() + QLatin1String("/.local/share");
}

// Keeps a-z and 0-9 and turns each run of other characters between them into one dash: "Foo Ltd."
// with "My App 2" gives "foo-ltd-my-app-2". Names without such characters give an empty id, which
// the callers treat as failure.
QString menuEntryId(const QString& folderName, const QString& name)
{
    QString id;
    bool gap = false;
    for (const QChar c : (folderName + u' ' + name).toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            // The dash is written when the next kept character comes, so the id neither starts nor
            // ends with one.
            if (gap && !id.isEmpty())
                id += u'-';
            id += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return id;
}

QString menuIconFile(const QString& dataHome, const QString& id, const QString& iconPath)
{
    const QString base = dataHome + QLatin1String("/icons/hicolor/");
    const QFileInfo icon(iconPath);
    if (id.isEmpty() || !icon.isFile())
        return {};
    const QString suffix = icon.suffix().toLower();
    if (suffix == QLatin1String("svg"))
        return base + QLatin1String("scalable/apps/") + id + QLatin1String(".svg");
    if (suffix != QLatin1String("png"))
        return {};
    // Asks for the dimensions without decoding the whole picture. The theme folder is named after
    // one size, so a picture that is not square has no place there.
    const QSize size = QImageReader(iconPath).size();
    if (!size.isValid() || size.width() != size.height() || size.width() > 1024)
        return {};
    // The single argument fills both places: a 48 pixel icon goes to 48x48/apps/.
    return base + QStringLiteral("%1x%1/apps/").arg(size.width()) + id + QLatin1String(".png");
}

} // namespace posix

bool PosixPlatform::createMenuEntry(const MenuEntry& entry)
{
    const QString id = posix::menuEntryId(fromUtf8(entry.folderName), fromUtf8(entry.name));
    if (id.isEmpty() || !QDir().mkpath(applicationsFolder()))
        return false;
    // The text is complete before the icon is copied, so an entry that cannot be expressed leaves
    // no icon behind. An icon that cannot be installed merely leaves out the Icon line.
    QByteArray text =
        posix::desktopEntry(fromUtf8(entry.targetPath), fromUtf8(entry.name),
                            fromUtf8(entry.description), fromUtf8(entry.uninstallProgram));
    if (text.isEmpty())
        return false;
    // The icon belongs to the main group, which ends before any action's group.
    if (!entry.iconPath.empty() && installIcon(fromUtf8(entry.iconPath), id))
        text.replace("\nTerminal=false\n", "\nTerminal=false\nIcon=" + id.toUtf8() + '\n');
    // QSaveFile collects the text in a temporary file and puts it in place on commit, so a failed
    // write leaves the previous entry as it was.
    QSaveFile out(applicationsFolder() + u'/' + id + QLatin1String(".desktop"));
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

bool PosixPlatform::removeMenuEntry(const MenuEntry& entry)
{
    const QString id = posix::menuEntryId(fromUtf8(entry.folderName), fromUtf8(entry.name));
    const QString file = applicationsFolder() + u'/' + id + QLatin1String(".desktop");
    // The order matters: the file is deleted after its target has matched, and the icons are
    // touched after the file is gone.
    if (id.isEmpty() || !pointsAt(file, fromUtf8(entry.targetPath)) || !QFile::remove(file))
        return false;
    // Its icons, in whichever size folder they were put.
    const QString icons = posix::dataHome() + QLatin1String("/icons/hicolor");
    // The size is not known here, so the whole theme is searched. The id holds just letters,
    // digits and dashes, so it cannot act as a wildcard in these name filters.
    QDirIterator it(icons, {id + QLatin1String(".png"), id + QLatin1String(".svg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString icon = it.next();
        if (QFileInfo(icon).dir().dirName() == QLatin1String("apps"))
            QFile::remove(icon);
    }
    return true;
}

} // namespace platform
