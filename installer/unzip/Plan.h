#pragma once

// The run plan: every entry checked and placed before anything is written. Names by the policy
// (Windows' rules where the disk or the system is Windows), duplicates (also by letter case on a
// case-blind disk), overlapping data, local headers, what is already in the output folder, the
// folders to create, and the space the files need.
#include "unzip/archive/ZipReader.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace unpack {

class OutputSink;

constexpr std::uint32_t kNone = UINT32_MAX;

struct PlanItem
{
    std::uint32_t entry = 0; // index in the central directory
    std::uint32_t path = 0;  // offset of the relative path in the plan's pool
    std::uint16_t pathLength = 0;
    bool isFolder = false;
    bool existed = false;         // a file (or link) is at that name already
    std::uint32_t folder = kNone; // a folder entry's own folder, else the file's parent
    std::int32_t mode = -1;       // before the umask; -1 when the archive stores none
    std::uint64_t dataOffset = 0;

    // The mode a file item is created with (before the umask).
    unsigned fileMode() const { return mode < 0 ? 0666u : unsigned(mode); }
};

struct PlanFolder
{
    std::uint32_t path = 0;
    std::uint16_t pathLength = 0;
    std::uint32_t parent = kNone;
    std::uint32_t item = kNone; // the folder entry that names it, if any
    enum State : std::uint8_t { Exists, Missing, Blocked } state = Missing;
};

// What the archive alone is checked for: the run (Plan::build) and the author's check
// (ArchiveCheck.h) call the same checks, so the two never disagree.
struct ArchiveRules
{
    bool windowsNames = true;
    // Asked only when names that differ in letter case alone occur.
    std::function<bool()> ignoresCase;
};
// Told each refused entry (index in the central directory) with the user-facing line; the run
// throws it, the check notes it and goes on.
using Refused = std::function<void(std::uint32_t entry, const std::string& line)>;

class Plan
{
public:
    // Throws the user-facing error of the first refusal. `output` is the output folder as the
    // user gave it, ending in a separator, for messages.
    void build(const ZipDirectory& directory, OutputSink& sink, const std::string& output);
    // The checks of the archive alone, every refused entry told; an entry refused by its own
    // name takes no part in the checks between entries.
    void checkArchive(const ZipDirectory& directory, const ArchiveRules& rules,
                      const Refused& refused);

    const std::vector<PlanItem>& items() const { return m_items; }
    const std::vector<PlanFolder>& folders() const { return m_folders; }
    std::string path(const PlanItem& i) const { return m_pool.substr(i.path, i.pathLength); }
    std::string path(const PlanFolder& f) const { return m_pool.substr(f.path, f.pathLength); }

private:
    void readNames(const ZipDirectory& directory, bool windowsNames, const Refused& refused);
    void findDuplicatesAndFolders(const ZipDirectory& directory,
                                  const std::function<bool()>& ignoresCase, const Refused& refused);
    void checkLocalHeaders(const ZipDirectory& directory, const Refused& refused);
    void checkOutput(const ZipDirectory& directory, OutputSink& sink, const std::string& output);
    void checkSpace(const ZipDirectory& directory, OutputSink& sink, const std::string& output);

    std::vector<PlanItem> m_items;
    std::vector<PlanFolder> m_folders; // parents before children
    std::string m_pool;
};

} // namespace unpack
