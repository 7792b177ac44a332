#pragma once

#include "catalog/Program.h"

#include <QString>

// Starting a program of the catalog on its own: it outlives the launcher and shares none of its
// standard streams; never through a shell.
namespace catalog {

// Empty when it started, else why not (shown after "Failed to start: <name>").
QString start(const Program& program);

} // namespace catalog
