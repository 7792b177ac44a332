#include "catalog/ProgramStarter.h"

#include "Process.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QStandardPaths>

namespace catalog {

namespace {

// Empty when it started, else why not.
QString startExec(const Program& entry)
{
    QString program = entry.program;
    QStringList arguments = entry.arguments;
    // Terminal=true: in the system's terminal emulator (Debian's alternative), as its -e command.
    if (entry.terminal) {
        arguments.prepend(program);
        arguments.prepend(QStringLiteral("-e"));
        program = QStringLiteral("x-terminal-emulator");
    }
    if (!QDir::isAbsolutePath(program)) {
        const QString found = QStandardPaths::findExecutable(program);
        if (found.isEmpty())
            return QStringLiteral("no program \"%1\" on the PATH").arg(program);
        program = found;
    }
    std::vector<std::string> list;
    for (const QString& argument : arguments)
        list.push_back(argument.toStdString());
    const QString folder = entry.workingFolder.isEmpty() ? QDir::homePath() : entry.workingFolder;
    return platform::startOnItsOwn(program.toStdString(), folder.toStdString(), list)
               ? QString()
               : QStringLiteral("the program could not be started");
}

// The application's D-Bus name and object path from its desktop-file ID, as freedesktop's
// activation rule derives them: "org.gnome.Maps.desktop" is org.gnome.Maps at /org/gnome/Maps.
bool busNames(const QString& id, QString& service, QString& path)
{
    service = id;
    if (service.endsWith(QLatin1String(".desktop")))
        service.chop(8);
    if (!service.contains(QLatin1Char('.')))
        return false;
    path = QLatin1Char('/') + service;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    path.replace(QLatin1Char('-'), QLatin1Char('_'));
    return true;
}

} // namespace

QString start(const Program& entry)
{
    QString service, path;
    if (entry.dbusActivatable && busNames(entry.id, service, path) &&
        QDBusConnection::sessionBus().isConnected()) {
        // Asked without waiting: the bus may have to start the application first. Where it
        // refuses, the Exec line serves, when there is one.
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.Application"),
            QStringLiteral("Activate"));
        call << QVariantMap();
        auto* watcher = new QDBusPendingCallWatcher(
            QDBusConnection::sessionBus().asyncCall(call, 25000), QCoreApplication::instance());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, entry] {
            watcher->deleteLater();
            if (watcher->isError() && !entry.program.isEmpty())
                startExec(entry);
        });
        return QString();
    }
    if (entry.program.isEmpty())
        return QStringLiteral("it starts only through D-Bus, and there is no session bus");
    return startExec(entry);
}

} // namespace catalog
