/*
 * Derives a fixed name from a folder and a home directory, so that processes started for the same
 * pair arrive at the same server name and lock file on their own.
 */
#include "InstanceChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace instancechannel {

QString runtimeFolder(const QString& runtimeDir)
{
    if (!runtimeDir.isEmpty() && QDir::isAbsolutePath(runtimeDir) && QFileInfo(runtimeDir).isDir())
        return QDir::cleanPath(runtimeDir);
    return QString();
}

QString baseName(const QString& folder, const QString& home)
{
    // Resolves symbolic links, so different routes to a folder give one name; empty if the folder
    // does not exist.
    QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(canonical.toUtf8());
    // Without a separator, "/a" with "/b/c" would hash like "/a/b" with "/c".
    hash.addData(QByteArrayView("\n", 1));
    hash.addData(QDir::cleanPath(home).toUtf8());
    return QStringLiteral("Kestrovane-") + QString::fromLatin1(hash.result().left(16).toHex());
}

QString serverName(const QString& folder, const QString& home, const QString& dir)
{
    const QString base = baseName(folder, home);
    return dir.isEmpty() ? base : dir + QLatin1Char('/') + base;
}

QString lockFileName(const QString& folder, const QString& home, const QString& dir)
{
    // Unlike the server name, the lock needs a real folder even without dir.
    return (dir.isEmpty() ? QDir::tempPath() : dir) + QLatin1Char('/') + baseName(folder, home) +
           QStringLiteral(".lock");
}

} // namespace instancechannel
