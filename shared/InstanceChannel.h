#pragma once

#include <QByteArray>
#include <QString>

// The single-instance channel of the launcher of one folder: the local socket it listens on and
// the lock file it holds, both named from the folder and the user. The launcher serves it; setup
// uses it to ask the launcher of an install folder to close before the folder's files change.
namespace instancechannel {

// "Kestrovane-" and a hash of the folder's canonical path and the user's home: the same folder
// spelt differently gives the same name, another folder or user another.
QString baseName(const QString& folder, const QString& home);
// runtimeDir (XDG_RUNTIME_DIR) when it is an existing absolute folder, else empty: the caller then
// takes a private place of the user's own (platform::privateRuntimePlace), never a shared folder.
QString runtimeFolder(const QString& runtimeDir);
// The socket and the lock in `dir`. An empty dir: the socket is a bare name (the system's own
// per-user name, a named pipe on Windows) and the lock is in the temporary folder.
QString serverName(const QString& folder, const QString& home, const QString& dir);
QString lockFileName(const QString& folder, const QString& home, const QString& dir);

// The requests, one line each: come to the front; close as the close button does.
inline QByteArray summonRequest()
{
    return QByteArrayLiteral("summon\n");
}
inline QByteArray closeRequest()
{
    return QByteArrayLiteral("close\n");
}

} // namespace instancechannel
