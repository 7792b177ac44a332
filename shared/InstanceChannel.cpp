/*
 * Derives the socket name and the lock file path through which two programs find each other.
 * location() first settles on a directory, then appends the hashed stem from baseName(), so both
 * names differ only in the ".lock" ending. Neither is opened here.
 */
#include "InstanceChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace instancechannel {

namespace {

// runtimeDir when it is an existing absolute folder, else empty.
QString runtimeFolder(const QString& runtimeDir)
{
    if (!runtimeDir.isEmpty() && QDir::isAbsolutePath(runtimeDir) && QFileInfo(runtimeDir).isDir())
        return QDir::cleanPath(runtimeDir);
    return QString();
}

} // namespace

QString baseName(const QString& folder, const QString& home)
{
    // canonicalFilePath() is empty for a folder that does not exist; the cleaned absolute path
    // then stands in, with links unresolved.
    QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(canonical.toUtf8());
    // The separator keeps the two paths apart: without it "/a/b" with home "/c" and "/a" with home
    // "/b/c" would hash alike.
    hash.addData(QByteArrayView("\n", 1));
    hash.addData(QDir::cleanPath(home).toUtf8());
    // Half of the 32-byte digest becomes 32 hex digits.
    return QStringLiteral("Kestrovane-") + QString::fromLatin1(hash.result().left(16).toHex());
}

Location location(const QString& folder, const QString& home, const QString& runtimeDir,
                  const PrivatePlace& privatePlace)
{
    QString dir = runtimeFolder(runtimeDir);
    if (dir.isEmpty()) {
        const std::optional<QString> place = privatePlace(home);
        if (!place)
            return Location();
        dir = *place;
    }
    const QString base = baseName(folder, home);
    Location at;
    at.ok = true;
    at.serverName = dir.isEmpty() ? base : dir + QLatin1Char('/') + base;
    at.lockFileName = (dir.isEmpty() ? QDir::tempPath() : dir) + QLatin1Char('/') + base +
                      QStringLiteral(".lock");
    return at;
}

} // namespace instancechannel
