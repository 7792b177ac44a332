/*
 * Pairs the folders to watch with the function that reads them.
 */
#include "catalog/SystemCatalog.h"

#include "catalog/InstalledPrograms.h"

namespace catalog {

Source systemSource()
{
    Source source;
    source.folders = programFolders();
    source.read = &installedPrograms;
    return source;
}

} // namespace catalog
