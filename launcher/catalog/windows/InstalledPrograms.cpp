#include "catalog/InstalledPrograms.h"

namespace catalog {

// The Start menu's shortcuts are read by their own unit; until then Windows lists none.
std::vector<Program> installedPrograms()
{
    return {};
}

} // namespace catalog
