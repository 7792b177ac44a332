#include "SingleInstance.h"

#include "InstanceChannel.h"
#include "Platform.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

SingleInstance::SingleInstance(const QString& folder, const QString& home,
                               const QString& runtimeDir, QObject* parent)
    : QObject(parent)
{
    // A full path puts the socket in the private runtime folder; a bare name puts it in the
    // temporary folder (a named pipe on Windows). Setup names them the same way.
    serverName_ = instancechannel::serverName(folder, home, runtimeDir);
    lockFileName_ = instancechannel::lockFileName(folder, home, runtimeDir);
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
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours: a socket of that name was left by a launcher that ended abruptly.
    QLocalServer::removeServer(serverName_);
    if (!server->listen(serverName_)) {
        delete server;
        return false;
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                const qsizetype longest = instancechannel::summonRequest().size();
                if (!socket->canReadLine() && socket->bytesAvailable() < longest)
                    return;
                // One request a connection; anything else is ignored.
                const QByteArray request = socket->readLine(longest + 1);
                socket->disconnectFromServer();
                if (request == instancechannel::summonRequest())
                    emit summoned();
                else if (request == instancechannel::closeRequest())
                    emit closeRequested();
            });
        }
    });
    return true;
}
