#include "resident/SingleInstance.h"

#include "InstanceChannel.h"
#include "Platform.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

namespace {

// A client that says nothing for this long is dropped, and only so many are served at once:
// nobody can hold the launcher's channel or memory with idle connections.
constexpr qint64 kMaxRequest = 256; // a longer line is no request
constexpr int kIdleMs = 2000;
constexpr int kMaxClients = 8;

} // namespace

SingleInstance::SingleInstance(const QString& folder, const QString& home,
                               const QString& runtimeDir, QObject* parent)
    : QObject(parent)
{
    QString dir = instancechannel::runtimeFolder(runtimeDir);
    if (dir.isEmpty()) {
        // Never a name in a shared folder that another user could create first.
        const platform::PrivatePlace place = platform::privateRuntimePlace(home.toStdString());
        if (!place.ok)
            return; // no lock: the claim runs alone
        dir = QString::fromStdString(place.folder);
    }
    // Setup names them the same way, to reach the launcher of an install folder.
    serverName_ = instancechannel::serverName(folder, home, dir);
    lockFileName_ = instancechannel::lockFileName(folder, home, dir);
    lock_ = std::make_unique<QLockFile>(lockFileName_);
}

QString SingleInstance::executableFolder()
{
    return QFileInfo(QString::fromStdString(platform::executablePath())).absolutePath();
}

SingleInstance* SingleInstance::forThisProgram(QObject* parent)
{
    return new SingleInstance(executableFolder(), QDir::homePath(),
                              qEnvironmentVariable("XDG_RUNTIME_DIR"), parent);
}

QString SingleInstance::baseName(const QString& folder, const QString& home)
{
    return instancechannel::baseName(folder, home);
}

SingleInstance::Claim SingleInstance::claim(int waitMs)
{
    if (!lock_)
        return Claim::Alone;
    // Only a dead owner makes the lock stale, never its age: the launcher stays for days.
    lock_->setStaleLockTime(0);
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (lock_->tryLock(0))
            return Claim::First;
        if (lock_->error() != QLockFile::LockFailedError)
            return Claim::Alone;
        QLocalSocket socket;
        socket.connectToServer(serverName_);
        if (socket.waitForConnected(100)) {
            platform::allowForegroundHandOver();
            socket.write(instancechannel::summonRequest());
            socket.waitForBytesWritten(1000);
            // The running launcher closes the connection once it has come to the front.
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(1000);
            return Claim::HandedOver;
        }
        if (deadline.hasExpired())
            return Claim::Alone;
        QThread::msleep(20);
    }
}

bool SingleInstance::listen()
{
    if (server_)
        return true;
    if (serverName_.isEmpty())
        return false;
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours: a socket of that name was left by a launcher that ended abruptly.
    QLocalServer::removeServer(serverName_);
    if (!server->listen(serverName_)) {
        delete server;
        return false;
    }
    server_ = server;
    server_->setMaxPendingConnections(kMaxClients);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection())
            serve(socket);
    });
    return true;
}

void SingleInstance::serve(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (clients_ >= kMaxClients) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++clients_;
    connect(socket, &QObject::destroyed, this, [this] { --clients_; });
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    idle->start(kIdleMs);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle] {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine(kMaxRequest).trimmed();
            idle->start(kIdleMs);
            handle(line, socket);
            if (socket->state() != QLocalSocket::ConnectedState)
                return;
        }
        if (socket->bytesAvailable() >= kMaxRequest)
            socket->abort(); // no line in sight: noise
    });
}

void SingleInstance::handle(const QByteArray& request, QLocalSocket* socket)
{
    if (request + '\n' == instancechannel::summonRequest())
        emit summoned();
    else if (request + '\n' == instancechannel::closeRequest())
        emit closeRequested();
    // One request per connection; the client waits for the close as the answer.
    socket->disconnectFromServer();
}
