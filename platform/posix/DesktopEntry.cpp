#include "DesktopEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>

namespace platform::posix {

namespace {

// Escapes of the desktop-entry string type; false for a character the format cannot carry.
bool appendEntryString(QString& out, const QString& s, bool blanksAtEnds)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
        else if (blanksAtEnds && c == u' ' && (i == 0 || i + 1 == s.size()))
            out += QLatin1String("\\s");
        else
            out += c;
    }
    return true;
}

} // namespace

QString desktopLocation()
{
    const QString home = QDir::homePath();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Qt reads user-dirs.dirs; when that names no desktop, the variable of the same name may.
    if (folder.isEmpty() || folder == home + QLatin1String("/Desktop")) {
        const QString env = qEnvironmentVariable("XDG_DESKTOP_DIR");
        if (!env.isEmpty() && QDir::isAbsolutePath(env))
            folder = env;
    }
    return folder;
}

QString quoteExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    // Field codes are expanded in the whole value: a literal percent sign is doubled.
    quoted.replace(u'%', QLatin1String("%%"));
    QString value;
    if (!appendEntryString(value, quoted, false))
        return {};
    return value;
}

QByteArray desktopEntry(const QString& targetPath, const QString& name, const QString& description,
                        const QString& uninstallProgram)
{
    const qsizetype cut = targetPath.lastIndexOf(u'/');
    const QString workingFolder = cut < 0 ? QString() : targetPath.left(cut + 1);

    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=");
    if (!appendEntryString(text, name, true))
        return {};
    text += QLatin1String("\nComment=");
    if (!appendEntryString(text, description, true))
        return {};
    const QString exec = quoteExecArgument(targetPath);
    if (exec.isEmpty())
        return {};
    text += QLatin1String("\nExec=") + exec;
    if (!workingFolder.isEmpty()) {
        text += QLatin1String("\nPath=");
        if (!appendEntryString(text, workingFolder, true))
            return {};
    }
    text += QLatin1String("\nTerminal=false\n");
    if (!uninstallProgram.isEmpty()) {
        const QString uninstall = quoteExecArgument(uninstallProgram);
        if (uninstall.isEmpty())
            return {};
        text += QLatin1String("Actions=uninstall;\n\n[Desktop Action uninstall]\nName=Uninstall\n"
                              "Exec=") +
                uninstall + QLatin1String(" --uninstall\n");
    }
    return text.toUtf8();
}

QString shortcutFile(const QString& desktop, const QString& name)
{
    // A name with a separator would put the file into another folder; a NUL would cut it short.
    if (desktop.isEmpty() || name.contains(u'/') || name.contains(QChar(0)))
        return {};
    QString file = desktop;
    if (!file.endsWith(u'/'))
        file += u'/';
    return file + name + QLatin1String(".desktop");
}

QString dataHome()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (QDir::isAbsolutePath(data))
        return QDir::cleanPath(data);
    return QDir::homePath() + QLatin1String("/.local/share");
}

QString menuEntryId(const QString& folderName, const QString& name)
{
    QString id;
    bool gap = false;
    for (const QChar c : (folderName + u' ' + name).toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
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
    const QSize size = QImageReader(iconPath).size();
    if (!size.isValid() || size.width() != size.height() || size.width() > 1024)
        return {};
    return base + QStringLiteral("%1x%1/apps/").arg(size.width()) + id + QLatin1String(".png");
}

} // namespace platform::posix
