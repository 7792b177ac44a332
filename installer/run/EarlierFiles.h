#pragma once

#include "manifest/Manifest.h"
#include "manifest/PathList.h"
#include "uninstall/SafeFolder.h"

#include <QString>
#include <functional>
#include <vector>

// What an earlier install of the folder listed at the paths a run replaces: files as installed
// are simply replaced, changed ones kept for the user.
namespace earlierfiles {

enum State : char { Foreign, AsInstalled, Changed };

// Per path: Foreign when the earlier list (read an entry at a time) names no installed file
// there, AsInstalled when it does and the file still has that size and SHA-256 (or the identity
// the list recorded for it: then it is not read), Changed otherwise. Paths and list entries are
// compared by the one name rule (manifest/NameKey.h), letter case folded when `ignoresCase`. Size,
// content and identity come from one open handle, and a file whose identity moved while it was read
// counts as Changed. Throws the errors of manifest::read for a damaged list. Without a list, all
// Foreign. `asInstalled`, when given, learns the SHA-256 and the identity of each path found
// AsInstalled (by its index): the run checks the identity again just before it replaces the file.
using AsInstalledSeen =
    std::function<void(std::size_t, const manifest::Digest&, const safefolder::Identity&)>;
std::vector<State> check(const QString& folder, const PathList& paths, bool ignoresCase,
                         const AsInstalledSeen& asInstalled = {});

} // namespace earlierfiles
