#include "SingleInstance.h"

#include "Platform.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace {

// The request a later start sends; anything else on the socket is ignored.
const QByteArray kSummon = QByteArrayLiteral("summon\n");

QString lockFolder(const QString& runtimeDir)
{
    if (!runtimeDir.isEmpty() && QDir::isAbsolutePath(runtimeDir) && QFileInfo(runtimeDir).isDir())
        return QDir::cleanPath(runtimeDir);
    return QString();
}

} // namespace

SingleInstance::SingleInstance(const QString& folder, const QString& home,
                               const QString& runtimeDir, QObject* parent)
    : QObject(parent)
{
    const QString base = baseName(folder, home);
    const QString dir = lockFolder(runtimeDir);
    // A full path puts the socket in the private runtime folder; a bare name puts it in the
    // temporary folder (a named pipe on Windows).
    serverName_ = dir.isEmpty() ? base : dir + QLatin1Char('/') + base;
    lockFileName_ = (dir.isEmpty() ? QDir::tempPath() : dir) + QLatin1Char('/') + base +
                    QStringLiteral(".lock");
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
    QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(canonical.toUtf8());
    hash.addData(QByteArrayView("\n", 1));
    hash.addData(QDir::cleanPath(home).toUtf8());
    return QStringLiteral("Kestrovane-") + QString::fromLatin1(hash.result().left(16).toHex());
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
            socket.write(kSummon);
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
                if (!socket->canReadLine() && socket->bytesAvailable() < kSummon.size())
                    return;
                const bool summon = socket->read(kSummon.size()) == kSummon;
                if (summon)
                    emit summoned();
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}
