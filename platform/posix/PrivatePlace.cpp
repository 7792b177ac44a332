#include "PrivatePlace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// A folder the user alone can enter: a real folder (no link), the user's own, mode 0700.
bool isPrivate(const std::string& path)
{
    struct stat st = {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0777) == 0700;
}

// A folder of the user's own (links followed: the user chose the name) that no one else may
// write, so that no one else can replace what is in it.
bool isOwnFolder(const std::string& path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 022) == 0;
}

// Moves whatever stands at path out of the way (it may hold another user's files), or removes
// it when it is a link or a file.
bool clearAway(const std::string& path)
{
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.c_str()) == 0;
    // Whoever could enter it may have left a lock or socket of theirs inside: the folder is
    // kept aside, not used.
    std::string aside = path + ".refused-XXXXXX";
    if (!::mkdtemp(&aside[0]))
        return false;
    const std::string target = aside + "/old";
    if (::rename(path.c_str(), target.c_str()) == 0)
        return true;
    ::rmdir(aside.c_str()); // not put aside (another user's, in a folder others share): no debris
    return false;
}

} // namespace

PrivatePlace privateRuntimePlace(const std::string& home, bool make)
{
    PrivatePlace place;
    if (home.empty() || home[0] != '/')
        return place;
    // The user's cache folder as the base directory rules name it: $XDG_CACHE_HOME when it is an
    // absolute path to a folder of the user's own, else <home>/.cache.
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    std::vector<std::string> caches;
    if (xdg && xdg[0] == '/')
        caches.emplace_back(xdg);
    caches.push_back(home + "/.cache");
    for (const std::string& cache : caches) {
        if (make)
            ::mkdir(cache.c_str(), 0700); // an existing one stays as the user keeps it
        if (!isOwnFolder(cache))
            continue;
        const std::string folder = cache + "/Kestrovane";
        if (!make) {
            if (!isPrivate(folder))
                continue; // nothing of a launcher's there
            place.ok = true;
            place.folder = folder;
            return place;
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
                break;
            if (isPrivate(folder)) {
                place.ok = true;
                place.folder = folder;
                return place;
            }
            if (!clearAway(folder))
                break;
        }
    }
    return place;
}

std::string privateRuntimeDir(const std::string& runtimeDir)
{
    return !runtimeDir.empty() && runtimeDir[0] == '/' && isPrivate(runtimeDir) ? runtimeDir
                                                                                : std::string();
}

std::vector<std::string> possibleRuntimePlaces(const std::string& home,
                                               const std::string& runtimeDir)
{
    std::vector<std::string> candidates;
    if (!runtimeDir.empty())
        candidates.push_back(runtimeDir);
    candidates.push_back("/run/user/" + std::to_string(::geteuid()));
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')
        candidates.push_back(std::string(xdg) + "/Kestrovane");
    if (!home.empty() && home[0] == '/')
        candidates.push_back(home + "/.cache/Kestrovane");
    std::vector<std::string> places;
    for (const std::string& candidate : candidates) {
        if (candidate[0] == '/' && isPrivate(candidate) &&
            std::find(places.begin(), places.end(), candidate) == places.end())
            places.push_back(candidate);
    }
    return places;
}

} // namespace platform
