#include "LauncherFolders.h"

#include <QDir>

namespace platform {

LauncherFolders launcherFolders(const std::string& programFolder)
{
    return launcherFoldersFor(programFolder, QDir::homePath().toStdString(),
                              qEnvironmentVariable("XDG_CONFIG_HOME").toStdString(),
                              qEnvironmentVariable("XDG_STATE_HOME").toStdString());
}

} // namespace platform
