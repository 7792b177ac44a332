#include "catalog/SystemCatalog.h"

namespace catalog {

// The Start menu's shortcuts are not read yet: no programs beyond the clips.
Source systemSource()
{
    return Source();
}

} // namespace catalog
