#include "catalog/SystemCatalog.h"

#include "catalog/DesktopEntries.h"
#include "catalog/InstalledPrograms.h"

#include <QDir>

namespace catalog {

Source systemSource()
{
    Source source;
    // The folders the desktop entries are read from: a change there is read again.
    source.folders =
        desktopentries::applicationFolders(QDir::homePath(), qEnvironmentVariable("XDG_DATA_HOME"),
                                           qEnvironmentVariable("XDG_DATA_DIRS"));
    source.read = &installedPrograms;
    return source;
}

} // namespace catalog
