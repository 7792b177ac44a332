#pragma once

#include <string>
#include <vector>

namespace platform {

// Where the launcher's single-instance lock and socket go when there is no runtime folder
// ($XDG_RUNTIME_DIR): a place no other user can create or take over first.
struct PrivatePlace
{
    bool ok = false;    // false: there is none; run without the hand-over
    std::string folder; // empty with ok: the system's own names are private (Windows)
};
// Linux: $XDG_CACHE_HOME/Kestrovane (when that is absolute) or <home>/.cache/Kestrovane, made
// with mode 0700; one that is not a folder of the user's own with that mode is refused and made
// again.
// $XDG_CACHE_HOME serves only when it is a folder of the user's own that no one else may write;
// else <home>/.cache. A refused folder leaves nothing behind where it could not be put aside.
// make false: only an existing private place is named, nothing is made (setup looking for a
// running launcher: none runs where there is no place).
PrivatePlace privateRuntimePlace(const std::string& home, bool make = true);

// The runtime folder ($XDG_RUNTIME_DIR) when the user alone can enter it: an absolute path to a
// real folder of the user's own with no rights for others (Linux); empty otherwise, and the
// private place serves. Windows has no owner to check here: the value as given.
std::string privateRuntimeDir(const std::string& runtimeDir);

// Every private place where a launcher of this user may have put its channel, whatever the
// environment it was started with: the runtime folder given, the user's runtime folder as the
// system makes it (/run/user/<uid>), the named and the home's cache places (Linux); only those
// that exist and are private, none is made. Windows: none, its names follow from the user alone.
std::vector<std::string> possibleRuntimePlaces(const std::string& home,
                                               const std::string& runtimeDir);

} // namespace platform
