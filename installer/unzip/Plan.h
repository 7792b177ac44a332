#pragma once

// The run plan: every entry checked and placed before anything is written. Names by the policy
// (Windows' rules where the disk or the system is Windows), duplicates (also by letter case on a
// case-blind disk), overlapping data, local headers, what is already in the output folder, the
// folders to create, and the space the files need.
#include "unzip/archive/ZipReader.h"

#include <cstdint>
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

class Plan
{
public:
    // Throws the user-facing error of the first refusal. `output` is the output folder as the
    // user gave it, ending in a separator, for messages.
    void build(const ZipDirectory& directory, OutputSink& sink, const std::string& output);

    const std::vector<PlanItem>& items() const { return m_items; }
    const std::vector<PlanFolder>& folders() const { return m_folders; }
    std::string path(const PlanItem& i) const { return m_pool.substr(i.path, i.pathLength); }
    std::string path(const PlanFolder& f) const { return m_pool.substr(f.path, f.pathLength); }

private:
    void readNames(const ZipDirectory& directory, bool windowsNames);
    void findDuplicatesAndFolders(const ZipDirectory& directory, OutputSink& sink);
    void checkLocalHeaders(const ZipDirectory& directory);
    void checkOutput(const ZipDirectory& directory, OutputSink& sink, const std::string& output);
    void checkSpace(const ZipDirectory& directory, OutputSink& sink, const std::string& output);

    std::vector<PlanItem> m_items;
    std::vector<PlanFolder> m_folders; // parents before children
    std::string m_pool;
};

} // namespace unpack
