#pragma once

// Which files already in place the unpacking need not write: those the caller knows to hold what
// their entry brings (checked by reading the entry), with the mode the entry gives. They are left
// alone, or only given the entry's time when that alone differs.
#include "unzip/Extraction.h"
#include "unzip/OutputSink.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace unpack {

class Plan;
class ZipDirectory;

// What the unpacking does with a file already in place, per plan item.
enum Kept : std::uint8_t { Write = 0, LeaveAlone = 1, SetTime = 2 };

// One flag per plan item (none at all when no file qualifies); `retimed` learns the files that
// only get the entry's time, by plan item, as they were found. `known` and `digests` are per
// entry of the archive: what the caller knows of the file at its name. Reading happens before
// anything is written; damaged data throws as the writing would.
std::vector<std::uint8_t> keptFiles(const ZipDirectory& directory, const Plan& plan,
                                    OutputSink& sink, const std::vector<bool>& known,
                                    std::vector<Digest>& digests, const std::string& output,
                                    std::uint64_t threshold,
                                    std::vector<std::pair<std::uint32_t, FoundFile>>& retimed);

} // namespace unpack
