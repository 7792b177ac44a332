#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// The single-instance channel of the launcher of one folder: the local socket it listens on and
// the lock file it holds, both named from the folder and the user. The launcher serves it; setup
// uses it to ask the launcher of an install folder to close before the folder's files change.
namespace instancechannel {

// "Kestrovane-" and a hash of the folder's canonical path and the user's home: the same folder
// spelt differently gives the same name, another folder or user another.
QString baseName(const QString& folder, const QString& home);

// Where the channel of a folder is. Not ok: there is no place for it; the launcher runs without
// a channel then, and setup has nothing to ask.
struct Location
{
    bool ok = false;
    QString serverName;
    QString lockFileName;
};

// The user's private place for the channel (platform::privateRuntimePlace, which shared code
// cannot reach): nullopt when there is none, an empty folder when the system's own names are
// private (Windows).
using PrivatePlace = std::function<std::optional<QString>(const QString& home)>;

// The channel of `folder` for the user of `home`, as both programs name it: in runtimeDir
// (XDG_RUNTIME_DIR) when it is an existing absolute folder, else in the private place, never in
// a shared folder that another user could take first. With an empty private folder the socket
// is a bare name (the system's per-user name, a named pipe on Windows) and the lock is in the
// temporary folder. privatePlace is asked only when runtimeDir does not serve.
Location location(const QString& folder, const QString& home, const QString& runtimeDir,
                  const PrivatePlace& privatePlace);

// The requests, one line each: come to the front; close as the close button does; come to the
// front or step aside.
inline QByteArray summonRequest()
{
    return QByteArrayLiteral("summon\n");
}
inline QByteArray closeRequest()
{
    return QByteArrayLiteral("close\n");
}
// Come to the front, or step aside when already in front ("--toggle").
inline QByteArray toggleRequest()
{
    return QByteArrayLiteral("toggle\n");
}

} // namespace instancechannel
