#include "cli/SlashSwitches.h"

namespace slashswitches {

// A leading '/' begins a path here, never a switch.
QStringList forThisSystem(const QStringList& arguments)
{
    return arguments;
}

QString usageForThisSystem()
{
    return {};
}

} // namespace slashswitches
