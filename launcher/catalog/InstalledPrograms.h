#pragma once

#include "catalog/Program.h"

#include <vector>

// The programs installed for this user, as this system lists them (one implementation per OS).
namespace catalog {

// Reads them now; the caller decides when to read again.
std::vector<Program> installedPrograms();

} // namespace catalog
