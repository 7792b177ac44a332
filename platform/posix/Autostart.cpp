// Start at login on Linux: a desktop entry in the user's autostart folder, as the freedesktop
// autostart rules place it; the desktop starts its Exec when the session begins.
#include "Autostart.h"
#include "DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

namespace {

QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// $XDG_CONFIG_HOME when absolute, else ~/.config.
QString autostartFolder()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    return (QDir::isAbsolutePath(config) ? config : QDir::homePath() + QLatin1String("/.config")) +
           QLatin1String("/autostart");
}

QString entryFile(const AutostartEntry& entry)
{
    const QString id = posix::menuEntryId(fromUtf8(entry.folderName), fromUtf8(entry.name));
    return id.isEmpty() ? QString() : autostartFolder() + u'/' + id + QLatin1String(".desktop");
}

class PosixAutostart : public Autostart
{
public:
    bool createAutostart(const AutostartEntry& entry) override
    {
        const QString file = entryFile(entry);
        if (file.isEmpty() || !QDir().mkpath(autostartFolder()))
            return false;
        const QByteArray text = posix::desktopEntry(fromUtf8(entry.targetPath),
                                                    fromUtf8(entry.name), fromUtf8(entry.name));
        if (text.isEmpty())
            return false;
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ReadGroup | QFileDevice::ReadOther);
        if (out.write(text) != text.size()) {
            out.cancelWriting();
            return false;
        }
        return out.commit();
    }

    bool removeAutostart(const AutostartEntry& entry) override
    {
        const QString exec = posix::quoteExecArgument(fromUtf8(entry.targetPath));
        return !exec.isEmpty() && execOf(entryFile(entry)) == exec &&
               QFile::remove(entryFile(entry));
    }

    std::string autostartTarget(const AutostartEntry& entry) override
    {
        // The one argument of Exec, its quoting undone as the desktop-entry rules write it.
        QString exec = execOf(entryFile(entry));
        if (exec.size() >= 2 && exec.startsWith(u'"') && exec.endsWith(u'"')) {
            exec = exec.mid(1, exec.size() - 2);
            QString plain;
            for (qsizetype i = 0; i < exec.size(); ++i) {
                if (exec.at(i) == u'\\' && i + 1 < exec.size())
                    ++i;
                plain += exec.at(i);
            }
            exec = plain;
        }
        return exec.toStdString();
    }

private:
    // The Exec line of the entry's main group; empty for no plain file (a link is no entry of
    // ours).
    static QString execOf(const QString& file)
    {
        const QFileInfo info(file);
        if (file.isEmpty() || info.isSymbolicLink() || !info.isFile())
            return QString();
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly) || in.size() > 1024 * 1024)
            return QString();
        for (const QByteArray& line : in.readAll().split('\n')) {
            if (line.startsWith('[') && line != "[Desktop Entry]")
                break;
            if (line.startsWith("Exec="))
                return QString::fromUtf8(line.mid(5));
        }
        return QString();
    }
};

} // namespace

std::unique_ptr<Autostart> createAutostart()
{
    return std::make_unique<PosixAutostart>();
}

} // namespace platform
