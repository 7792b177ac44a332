// The check of a whole archive against every refusal rule; see ArchiveCheck.h.
#include "unzip/archive/ArchiveCheck.h"

#include "unzip/archive/NamePolicy.h"
#include "unzip/archive/ZipReader.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace unpack {

namespace {

std::string folded(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return s;
}

} // namespace

std::vector<std::string> checkArchive(const std::string& archive)
{
    ZipDirectory directory;
    if (!directory.read(archive))
        failOpen(archive);
    const auto& entries = directory.entries();
    std::map<std::size_t, std::string> found; // entry -> first refusal
    const auto note = [&](std::size_t i, const std::string& line) { found.emplace(i, line); };

    std::vector<std::string> paths(entries.size());
    std::vector<bool> folders(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& e = entries[i];
        const std::string name = directory.name(e);
        bool isFolder = false;
        std::string path;
        if (e.nulInName || hasControlCharacter(directory.rawName(e)) ||
            !normalizeName(name, path, isFolder))
            note(i, refusal(Refusal::UnsafePath, name));
        else if (isReservedPath(path))
            note(i, refusal(Refusal::Reserved, name));
        else if (!isWindowsSafePath(path))
            note(i, refusal(Refusal::WindowsName, name));
        else if (isSymbolicLink(e.hasUnixMode, e.unixMode))
            note(i, refusal(Refusal::SymbolicLink, name));
        else if ((e.flags & 1) || e.method == 99)
            note(i, refusal(Refusal::Encrypted, name));
        else if (!isFolder && e.method != 0 && e.method != 8)
            note(i, "Unsupported compression format " + std::to_string(e.method) + " in \"" +
                        displayName(name) + "\"");
        else if (static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) >= kMaxDepth)
            note(i, refusal(Refusal::TooDeep, name));
        paths[i] = folded(path);
        folders[i] = isFolder;
    }

    // Duplicates as a case-blind disk sees them: the same name, or a file where a folder of
    // another entry's path goes. The later entry of two is named.
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return paths[a] != paths[b] ? paths[a] < paths[b] : a < b;
    });
    for (std::size_t k = 1; k < order.size(); ++k) {
        const std::size_t a = order[k - 1], b = order[k];
        if (!paths[a].empty() && paths[a] == paths[b])
            note(std::max(a, b),
                 refusal(Refusal::Duplicate, directory.name(entries[std::max(a, b)])));
    }
    std::vector<std::string> files;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!folders[i] && !paths[i].empty())
            files.push_back(paths[i]);
    }
    std::sort(files.begin(), files.end());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (std::size_t slash = paths[i].find('/'); slash != std::string::npos;
             slash = paths[i].find('/', slash + 1)) {
            if (std::binary_search(files.begin(), files.end(), paths[i].substr(0, slash))) {
                note(i, refusal(Refusal::Duplicate, directory.name(entries[i])));
                break;
            }
        }
    }

    // Local headers, and data shared between entries.
    ArchiveFile file;
    if (!file.open(archive))
        failOpen(archive);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].localOffset < entries[b].localOffset;
    });
    std::uint64_t end = 0;
    for (const std::size_t i : order) {
        const ZipEntry& e = entries[i];
        const std::string name = directory.name(e);
        bool matches = false;
        std::uint64_t data = 0;
        if (!readLocalHeader(file, e, directory.rawName(e), data, matches) ||
            e.compSize > directory.directoryStart() ||
            data > directory.directoryStart() - e.compSize) {
            note(i, "The data of \"" + displayName(name) + "\" is damaged");
            continue;
        }
        if (!matches)
            note(i, refusal(Refusal::InconsistentHeader, name));
        else if (e.localOffset < end)
            note(i, refusal(Refusal::Overlapping, name));
        end = std::max(end, data + e.compSize);
    }

    std::vector<std::string> lines;
    lines.reserve(found.size());
    for (auto& [i, line] : found)
        lines.push_back(std::move(line));
    return lines;
}

} // namespace unpack
