// The check of a whole archive against every refusal rule; see ArchiveCheck.h.
#include "unzip/archive/ArchiveCheck.h"

#include "unzip/Plan.h"
#include "unzip/archive/NamePolicy.h"
#include "unzip/archive/ZipReader.h"

#include <map>

namespace unpack {

std::vector<std::string> checkArchive(const std::string& archive)
{
    ZipDirectory directory;
    if (!directory.read(archive))
        failOpen(archive);
    std::map<std::uint32_t, std::string> found; // entry -> first refusal
    // The run's own checks, with the strictest rules of both systems.
    ArchiveRules rules;
    rules.windowsNames = true;
    rules.ignoresCase = [] { return true; };
    Plan plan;
    plan.checkArchive(directory, rules, [&](std::uint32_t entry, const std::string& line) {
        // The run's message for an unknown method names no entry: the check does.
        const std::string told =
            line.rfind("Cannot unzip item", 0) == 0 || line.rfind("Invalid CRC", 0) == 0
                ? line
                : line + " in \"" + displayName(directory.name(directory.entries()[entry])) + "\"";
        found.emplace(entry, told);
    });
    std::vector<std::string> lines;
    lines.reserve(found.size());
    for (auto& [i, line] : found)
        lines.push_back(std::move(line));
    return lines;
}

} // namespace unpack
