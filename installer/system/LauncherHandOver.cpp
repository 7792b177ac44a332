#include "system/LauncherHandOver.h"

#include "ChannelPlace.h"
#include "InstanceChannel.h"
#include "PrivatePlace.h"
#include "Process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <stdexcept>

LauncherHandOver::LauncherHandOver(const QString& program, const QString& appName,
                                   std::function<void(const QString&)> say)
    : m_program(program), m_appName(appName), m_say(std::move(say))
{
    // Named as the launcher names them from its own folder, home and runtime folder.
    const instancechannel::Location at =
        instancechannel::channelLocation(QFileInfo(program).absolutePath(), QDir::homePath(),
                                         qEnvironmentVariable("XDG_RUNTIME_DIR"),
                                         false); // looked for: nothing is made for it
    if (!at.ok)
        return; // the launcher runs without a channel then: nothing to ask
    m_serverName = at.serverName;
    m_lockFileName = at.lockFileName;
}

// Running while its channel answers or its lock is held by a live process.
bool LauncherHandOver::running() const
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (socket.waitForConnected(200)) {
        socket.abort();
        return true;
    }
    if (!QFileInfo::exists(m_lockFileName))
        return false;
    QLockFile lock(m_lockFileName);
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) {
        lock.unlock(); // ours for a moment: nobody held it
        return false;
    }
    return lock.error() == QLockFile::LockFailedError;
}

void LauncherHandOver::closeRunning(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(500))
        return; // none runs from this folder (or it cannot be asked)
    if (m_say)
        m_say(QStringLiteral("Closing %1.").arg(m_appName));
    socket.write(instancechannel::closeRequest());
    socket.waitForBytesWritten(1000);
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    socket.abort();

    const QDeadlineTimer deadline(timeoutMs);
    while (running()) {
        if (deadline.hasExpired())
            throw std::runtime_error(QStringLiteral("%1 is still running. Close it and try again.")
                                         .arg(m_appName)
                                         .toStdString());
        QThread::msleep(100);
    }
    m_closed = true;
}

void LauncherHandOver::startAgain()
{
    if (!m_closed)
        return;
    m_closed = false;
    if (m_say)
        m_say(QStringLiteral("Starting %1.").arg(m_appName));
    // On its own, in its own folder: it outlives setup, as it did before, and keeps none of
    // setup's output open for whoever reads it.
    if (!platform::startOnItsOwn(m_program.toStdString(),
                                 QFileInfo(m_program).absolutePath().toStdString()) &&
        m_say)
        m_say(QStringLiteral("%1 could not be started again: start %2 yourself.")
                  .arg(m_appName, QDir::toNativeSeparators(m_program)));
}
