#include "PrivatePlace.h"

namespace platform {

PrivatePlace privateRuntimePlace(const std::string&, bool)
{
    // The temporary folder is the user's own, and a named pipe carries the user's rights.
    PrivatePlace place;
    place.ok = true;
    return place;
}

std::string privateRuntimeDir(const std::string& runtimeDir)
{
    return runtimeDir;
}

std::vector<std::string> possibleRuntimePlaces(const std::string&, const std::string&)
{
    return {};
}

} // namespace platform
