#include "resident/SingleInstance.h"
#include "resident/HandOverRequest.h"

#include "ChannelPlace.h"
#include "InstanceChannel.h"
#include "PrivatePlace.h"
#include "Process.h"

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
constexpr qint64 kMaxRequest = 1200; // a longer line is no request (two tokens and a word)
constexpr int kIdleMs = 2000;
constexpr int kMaxClients = 8;

} // namespace

SingleInstance::SingleInstance(const QString& folder, const QString& home,
                               const QString& runtimeDir, QObject* parent)
    : QObject(parent)
{
    // Setup finds them the same way, to reach the launcher of an install folder.
    const instancechannel::Location at = instancechannel::channelLocation(folder, home, runtimeDir);
    if (!at.ok)
        return; // no lock: the claim runs alone
    m_serverName = at.serverName;
    m_lockFileName = at.lockFileName;
    m_lock = std::make_unique<QLockFile>(m_lockFileName);
    // A launcher of the same folder started with another environment may hold its channel in
    // another of the user's places: every start looks there too, so that one folder has one.
    const QString base = instancechannel::baseName(folder, home);
    const QString mine = QFileInfo(m_serverName).absolutePath();
    for (const std::string& place :
         platform::possibleRuntimePlaces(home.toStdString(), runtimeDir.toStdString())) {
        const QString dir = QString::fromStdString(place);
        if (dir == mine)
            continue;
        m_elsewhere.push_back({dir + QLatin1Char('/') + base,
                               dir + QLatin1Char('/') + base + QStringLiteral(".lock")});
    }
}

bool SingleInstance::handOverElsewhere()
{
    for (const Place& other : m_elsewhere) {
        QLockFile lock(other.lockFileName);
        lock.setStaleLockTime(0);
        if (lock.tryLock(0)) {
            lock.unlock(); // nobody there (a stale lock goes)
            continue;
        }
        if (lock.error() == QLockFile::LockFailedError && summon(other.serverName))
            return true;
    }
    return false;
}

bool SingleInstance::summon(const QString& serverName) const
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(100))
        return false;
    platform::allowForegroundHandOver();
    // The desktop's tokens of this start go along: the running launcher's window takes the
    // focus with them.
    socket.write(handover::encode(m_toggle, handover::fromEnvironment()));
    socket.waitForBytesWritten(1000);
    // The running launcher closes the connection once it has come to the front.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return true;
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

SingleInstance::Claim SingleInstance::claim(int waitMs, bool toggle)
{
    m_toggle = toggle;
    if (!m_lock)
        return Claim::Alone;
    // Only a dead owner makes the lock stale, never its age: the launcher stays for days.
    m_lock->setStaleLockTime(0);
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (m_lock->tryLock(0)) {
            if (!handOverElsewhere())
                return Claim::First;
            m_lock->unlock();
            return Claim::HandedOver;
        }
        if (m_lock->error() != QLockFile::LockFailedError)
            return Claim::Alone;
        if (summon(m_serverName))
            return Claim::HandedOver;
        if (deadline.hasExpired())
            return Claim::Alone;
        QThread::msleep(20);
    }
}

bool SingleInstance::listen()
{
    if (m_server)
        return true;
    if (m_serverName.isEmpty())
        return false;
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours: a socket of that name was left by a launcher that ended abruptly.
    QLocalServer::removeServer(m_serverName);
    if (!server->listen(m_serverName)) {
        delete server;
        return false;
    }
    m_server = server;
    m_server->setMaxPendingConnections(kMaxClients);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            serve(socket);
    });
    return true;
}

void SingleInstance::serve(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (m_clients >= kMaxClients) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_clients;
    connect(socket, &QObject::destroyed, this, [this] { --m_clients; });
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
    if (request + '\n' == instancechannel::closeRequest()) {
        emit closeRequested();
    } else {
        const handover::Request asked = handover::decode(request);
        if (asked.kind == handover::Request::Summon)
            emit summoned(asked.tokens);
        else if (asked.kind == handover::Request::Toggle)
            emit toggled(asked.tokens);
    }
    // One request per connection; the client waits for the close as the answer.
    socket->disconnectFromServer();
}
