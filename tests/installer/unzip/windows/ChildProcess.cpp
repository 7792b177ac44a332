#include "ChildProcess.h"

#include <cstdlib>

// Windows has no fork: the work would have to start a new program. The tests that need it are
// skipped there.
namespace childprocess {

bool available()
{
    return false;
}

bool runUntilKilled(const std::function<void()>&)
{
    return false;
}

void killChild()
{
    std::_Exit(4);
}

} // namespace childprocess
