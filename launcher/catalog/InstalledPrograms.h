#pragma once

#include "catalog/Program.h"

#include <QStringList>
#include <vector>

// The programs installed for this user, as this system lists them (one implementation per OS).
namespace catalog {

// Where they are listed: a change in one of these folders is read again.
QStringList programFolders();

// Reads them now; the caller decides when to read again.
std::vector<Program> installedPrograms();

} // namespace catalog
