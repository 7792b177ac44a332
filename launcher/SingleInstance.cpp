#include "SingleInstance.h"

#include "Platform.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

namespace {

// The requests are lines of text; a later start sends this one. Unknown lines are ignored.
const QByteArray kSummon = QByteArrayLiteral("summon");
constexpr qint64 kMaxRequest = 256; // a longer line is no request
// A client that says nothing for this long is dropped, and only so many are served at once:
// nobody can hold the launcher's channel or memory with idle connections.
constexpr int kIdleMs = 2000;
constexpr int kMaxClients = 8;

QString runtimeFolder(const QString& runtimeDir)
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
    QString dir = runtimeFolder(runtimeDir);
    if (dir.isEmpty()) {
        // Never a name in a shared folder that another user could create first.
        const platform::PrivatePlace place = platform::privateRuntimePlace(home.toStdString());
        if (!place.ok)
            return; // no lock: the claim runs alone
        dir = QString::fromStdString(place.folder);
    }
    // A full path puts the socket in the private folder; a bare name is the system's own
    // per-user name (a named pipe on Windows), the lock then in the user's temporary folder.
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
            socket.write(kSummon + '\n');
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
    if (request == kSummon)
        emit summoned();
    // One request per connection; the client waits for the close as the answer.
    socket->disconnectFromServer();
}
