#pragma once

#include "manifest/Manifest.h"
#include "manifest/PathList.h"

#include <QString>
#include <functional>
#include <vector>

// What an earlier install of the folder listed at the paths a run replaces: files as installed
// are simply replaced, changed ones kept for the user.
namespace earlierfiles {

enum State : char { Foreign, AsInstalled, Changed };

// Per path: Foreign when the earlier list (read an entry at a time) names no installed file
// there, AsInstalled when it does and the file still has that size and SHA-256, Changed
// otherwise. Throws the errors of manifest::read for a damaged list. Without a list, all Foreign.
// `asInstalled`, when given, learns the SHA-256 of each path found AsInstalled (by its index).
std::vector<State>
check(const QString& folder, const PathList& paths,
      const std::function<void(std::size_t, const manifest::Digest&)>& asInstalled = {});

} // namespace earlierfiles
