#include "LauncherFolders.h"

#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool othersMayWrite(const std::string& folder)
{
    struct stat st = {};
    if (::stat(folder.c_str(), &st) != 0)
        return false; // nothing to write into: the files report their own errors
    const bool ownerOther = st.st_uid != ::geteuid() && st.st_uid != 0;
    const bool groupOther = (st.st_mode & S_IWGRP) != 0 && st.st_gid != ::getegid();
    return (st.st_mode & S_IWOTH) != 0 || groupOther || ownerOther;
}

LauncherFolders launcherFolders(const std::string& programFolder)
{
    LauncherPlace place;
    place.programFolder = programFolder;
    place.home = QDir::homePath().toStdString();
    place.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString();
    place.xdgStateHome = qEnvironmentVariable("XDG_STATE_HOME").toStdString();
    // KV_SHARE_FROM_PROGRAM: the install's share folder seen from the program's, from CMake's
    // install folders (e.g. "../../share/kestrovane" for lib/kestrovane).
    place.shareFolder = QDir::cleanPath(QString::fromStdString(programFolder) +
                                        QStringLiteral("/" KV_SHARE_FROM_PROGRAM))
                            .toStdString();
    // The effective user's right, as a write would meet it: also false on a read-only mount.
    place.userMayWrite = ::faccessat(AT_FDCWD, programFolder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    place.othersMayWrite = othersMayWrite(programFolder);
    return launcherFoldersFor(place);
}

} // namespace platform
