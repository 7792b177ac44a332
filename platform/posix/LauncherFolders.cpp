#include "LauncherFolders.h"

#include <QDir>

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
    return launcherFoldersFor(programFolder, QDir::homePath().toStdString(),
                              qEnvironmentVariable("XDG_CONFIG_HOME").toStdString(),
                              qEnvironmentVariable("XDG_STATE_HOME").toStdString(),
                              othersMayWrite(programFolder));
}

} // namespace platform
