#pragma once

// A product author's check before shipping: every entry of an archive that setup would refuse on
// Windows or on this system, all of them at once (a run stops at the first), by the very checks
// the run applies (Plan::checkArchive). The rules are the
// strictest of both: Windows' names, and names that differ in letter case only as duplicates.
#include <string>
#include <vector>

namespace unpack {

// One line per refused entry, in archive order: "Cannot unzip item "<name>" : <why>". Throws
// std::runtime_error "Unable to open file "<archive>"" when it is no archive setup can read.
std::vector<std::string> checkArchive(const std::string& archive);

} // namespace unpack
