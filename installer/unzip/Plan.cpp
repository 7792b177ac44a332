// The run plan; see Plan.h. Sorting by path with "/" below every other character puts each
// folder's content right after it: duplicates are neighbours, and one walk finds every folder.
#include "unzip/Plan.h"

#include "unzip/OutputSink.h"
#include "unzip/archive/NamePolicy.h"
#include "unzip/archive/NameRule.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string_view>

namespace unpack {

namespace {

int pathKey(char c)
{
    return c == '/' ? -1 : static_cast<unsigned char>(c);
}

bool pathLess(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = pathKey(a[i]), y = pathKey(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

} // namespace

void Plan::build(const ZipDirectory& directory, OutputSink& sink, const std::string& output)
{
    const Refused stop = [](std::uint32_t, const std::string& line) {
        throw std::runtime_error(line);
    };
    ArchiveRules rules;
    rules.windowsNames = sink.windowsNames();
    rules.ignoresCase = [&sink] { return sink.ignoresCase(); };
    checkArchive(directory, rules, stop);
    checkOutput(directory, sink, output);
    checkSpace(directory, sink, output);
}

void Plan::checkArchive(const ZipDirectory& directory, const ArchiveRules& rules,
                        const Refused& refused)
{
    readNames(directory, rules.windowsNames, refused);
    findDuplicatesAndFolders(directory, rules.ignoresCase, refused);
    checkLocalHeaders(directory, refused);
}

void Plan::readNames(const ZipDirectory& directory, bool windowsNames, const Refused& refused)
{
    const auto& entries = directory.entries();
    m_items.clear();
    m_items.reserve(entries.size());
    m_pool.clear();
    // Room made once: a path is never longer than its name.
    std::size_t bytes = 0;
    for (const ZipEntry& e : entries)
        bytes += e.nameLength;
    m_pool.reserve(bytes);
    std::string path;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& e = entries[i];
        const std::string name = directory.name(e);
        const auto at = static_cast<std::uint32_t>(i);
        const auto refuseEntry = [&](Refusal rule) { refused(at, refusal(rule, name)); };
        PlanItem item;
        // The stored bytes are checked for control characters too: a name not marked UTF-8 reads
        // through code page 437, which shows them as symbols.
        if (e.nulInName || hasControlCharacter(directory.rawName(e)) ||
            !normalizeName(name, path, item.isFolder)) {
            refuseEntry(Refusal::UnsafePath);
            continue;
        }
        if (isReservedPath(path)) {
            refuseEntry(Refusal::Reserved);
            continue;
        }
        // ':' and device names are plain names on a POSIX disk (man pages use ':' a lot).
        if (windowsNames && !isWindowsSafePath(path)) {
            refuseEntry(Refusal::WindowsName);
            continue;
        }
        if (!partsFit(path)) {
            refuseEntry(Refusal::TooLong);
            continue;
        }
        if (isSymbolicLink(e.hasUnixMode, e.unixMode)) {
            refuseEntry(Refusal::SymbolicLink);
            continue;
        }
        if ((e.flags & 1) || e.method == 99) {
            refuseEntry(Refusal::Encrypted);
            continue;
        }
        if (!item.isFolder && e.method != 0 && e.method != 8) {
            refused(at, methodText(e.method));
            continue;
        }
        if (static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) >= kMaxDepth) {
            refuseEntry(Refusal::TooDeep);
            continue;
        }
        item.entry = at;
        item.path = static_cast<std::uint32_t>(m_pool.size());
        item.pathLength = static_cast<std::uint16_t>(path.size());
        item.mode = entryMode(e.hasUnixMode, e.unixMode, item.isFolder);
        m_pool += path;
        m_items.push_back(item);
    }
}

void Plan::findDuplicatesAndFolders(const ZipDirectory& directory,
                                    const std::function<bool()>& ignoresCase,
                                    const Refused& refused)
{
    const auto view = [this](std::uint32_t offset, std::size_t length) {
        return std::string_view(m_pool).substr(offset, length);
    };
    const auto itemPath = [&](std::uint32_t k) {
        return view(m_items[k].path, m_items[k].pathLength);
    };
    // The same name twice, or a file where another entry needs a folder: the later one of the
    // two in the archive is named.
    const auto clash = [&](std::uint32_t a, std::uint32_t b, std::string_view x,
                           std::string_view y) -> std::uint32_t {
        const bool same = x == y || (!m_items[a].isFolder && y.size() > x.size() &&
                                     y[x.size()] == '/' && x == y.substr(0, x.size()));
        return same ? std::max(a, b) : kNone;
    };
    const auto refuseItem = [&](std::uint32_t k) {
        const std::uint32_t entry = m_items[k].entry;
        refused(entry, refusal(Refusal::Duplicate, directory.name(directory.entries()[entry])));
    };
    std::vector<std::uint32_t> order(m_items.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return pathLess(itemPath(a), itemPath(b)); });
    for (std::size_t k = 1; k < order.size(); ++k) {
        const std::uint32_t a = order[k - 1], b = order[k];
        if (const std::uint32_t later = clash(a, b, itemPath(a), itemPath(b)); later != kNone)
            refuseItem(later);
    }

    m_folders.clear();
    std::vector<std::uint32_t> open; // the chain of folders of the current path
    for (const std::uint32_t k : order) {
        PlanItem& item = m_items[k];
        const std::string_view p = itemPath(k);
        while (!open.empty()) {
            const PlanFolder& f = m_folders[open.back()];
            if (p.size() > f.pathLength && p[f.pathLength] == '/' &&
                p.substr(0, f.pathLength) == view(f.path, f.pathLength))
                break;
            open.pop_back();
        }
        const auto add = [&](std::size_t length, std::uint32_t named) {
            PlanFolder f;
            f.path = item.path;
            f.pathLength = static_cast<std::uint16_t>(length);
            f.parent = open.empty() ? kNone : open.back();
            f.item = named;
            open.push_back(static_cast<std::uint32_t>(m_folders.size()));
            m_folders.push_back(f);
        };
        const std::size_t from = open.empty() ? 0 : m_folders[open.back()].pathLength + 1;
        for (std::size_t slash = p.find('/', from); slash != std::string_view::npos;
             slash = p.find('/', slash + 1))
            add(slash, kNone);
        if (item.isFolder && !p.empty()) {
            add(p.size(), k);
            item.folder = open.back();
        } else {
            item.folder = open.empty() ? kNone : open.back();
        }
    }

    // Names that differ in letter case only are one name where the disk ignores case (Windows,
    // macOS, vfat); elsewhere they are two files, as in many real trees (terminfo's "m" and "M").
    // The disk is asked only when such names occur: its probe touches the folder. Case is folded
    // by the one name rule (NameRule.h): "Übung.txt" and "übung.txt" are one name too.
    // Compared folded as they stand: no folded copy of 200,000 paths.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return compareFolded(itemPath(a), itemPath(b)) < 0;
    });
    std::vector<std::uint32_t> caseClashes;
    for (std::size_t k = 1; k < order.size(); ++k) {
        const std::uint32_t a = order[k - 1], b = order[k];
        const std::string_view x = itemPath(a), y = itemPath(b);
        const bool same =
            compareFolded(x, y) == 0 || (!m_items[a].isFolder && foldedFolderOf(x, y));
        if (same && x != y)
            caseClashes.push_back(std::max(a, b));
    }
    // Two spellings of one folder ("Docs/a.txt" beside "DOCS/b.txt"): the later one is named.
    const auto folderPath = [&](std::uint32_t f) {
        return view(m_folders[f].path, m_folders[f].pathLength);
    };
    std::vector<std::uint32_t> folders(m_folders.size());
    std::iota(folders.begin(), folders.end(), 0u);
    std::sort(folders.begin(), folders.end(), [&](std::uint32_t a, std::uint32_t b) {
        return compareFolded(folderPath(a), folderPath(b)) < 0;
    });
    std::vector<std::pair<std::uint32_t, std::uint32_t>> folderClashes;
    for (std::size_t k = 1; k < folders.size(); ++k) {
        if (compareFolded(folderPath(folders[k - 1]), folderPath(folders[k])) == 0)
            folderClashes.emplace_back(folders[k - 1], folders[k]);
    }
    if ((caseClashes.empty() && folderClashes.empty()) || !ignoresCase || !ignoresCase())
        return;
    std::sort(caseClashes.begin(), caseClashes.end());
    for (const std::uint32_t k : caseClashes)
        refuseItem(k);
    // Of two spellings of a folder, the one the archive brings later is named, by the first
    // entry below it.
    const auto firstBelow = [&](std::uint32_t f) {
        const std::string_view spelled = folderPath(f);
        std::uint32_t first = kNone;
        for (std::uint32_t k = 0; k < m_items.size(); ++k) {
            const std::string_view p = itemPath(k);
            if (p.size() >= spelled.size() && p.substr(0, spelled.size()) == spelled &&
                (p.size() == spelled.size() || p[spelled.size()] == '/'))
                first = std::min(first, m_items[k].entry);
        }
        return first;
    };
    for (const auto& [a, b] : folderClashes) {
        const std::uint32_t firstA = firstBelow(a), firstB = firstBelow(b);
        const std::uint32_t later = firstA > firstB ? a : b;
        refused(std::max(firstA, firstB),
                refusal(Refusal::Duplicate, std::string(folderPath(later)) + "/"));
    }
}

// Every entry's data must lie in its own byte range before the central directory, behind a local
// header that tells of the same file: entries that share data are the trick of the "better zip
// bomb", and a header that differs is a parser confusion attack (a streaming reader would
// unpack other bytes).
void Plan::checkLocalHeaders(const ZipDirectory& directory, const Refused& refused)
{
    const auto& entries = directory.entries();
    std::vector<std::uint32_t> order(m_items.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return entries[m_items[a].entry].localOffset < entries[m_items[b].entry].localOffset;
    });
    ArchiveFile file;
    if (!file.open(directory.path()))
        failOpen(directory.path());
    std::uint64_t end = 0;
    for (const std::uint32_t k : order) {
        const std::uint32_t at = m_items[k].entry;
        const ZipEntry& e = entries[at];
        const std::string name = directory.name(e);
        bool matches = false;
        std::uint64_t data = 0;
        if (!readLocalHeader(file, e, directory.rawName(e), data, matches) ||
            e.compSize > directory.directoryStart() ||
            data > directory.directoryStart() - e.compSize) {
            refused(at, damagedText(name));
            continue;
        }
        if (!matches)
            refused(at, refusal(Refusal::InconsistentHeader, name));
        else if (e.localOffset < end)
            refused(at, refusal(Refusal::Overlapping, name));
        m_items[k].dataOffset = data;
        end = std::max(end, data + e.compSize);
    }
}

// What is in the output folder already: a folder where a file goes, a file or link where a
// folder goes, or a file the user made read-only stop the run before anything is written.
void Plan::checkOutput(const ZipDirectory& directory, OutputSink& sink, const std::string& output)
{
    (void)directory;
    for (PlanFolder& f : m_folders) {
        if (f.parent != kNone && m_folders[f.parent].state != PlanFolder::Exists) {
            f.state = m_folders[f.parent].state;
            continue;
        }
        const NodeKind kind = sink.kind(path(f));
        f.state = kind == NodeKind::Folder    ? PlanFolder::Exists
                  : kind == NodeKind::Missing ? PlanFolder::Missing
                                              : PlanFolder::Blocked;
    }
    for (PlanItem& item : m_items) {
        const PlanFolder::State folder =
            item.folder == kNone ? PlanFolder::Exists : m_folders[item.folder].state;
        if (folder == PlanFolder::Blocked)
            failCreate(output + path(item));
        if (item.isFolder || folder == PlanFolder::Missing)
            continue;
        switch (sink.kind(path(item))) {
        case NodeKind::Missing:
            break;
        case NodeKind::Folder: // a folder is never taken for a file's old version
            failCreate(output + path(item), "a folder of that name is in its place.");
        case NodeKind::File:
            if (!sink.mayReplace(path(item)))
                failCreate(output + path(item));
            item.existed = true;
            break;
        case NodeKind::Other: // a link is replaced, never written through
            item.existed = true;
            break;
        }
    }
}

// The declared sizes are what may be written (more is refused while inflating): they must fit,
// with a block per entry and a margin, while the files they replace still exist. So must the
// number of new files and folders where the disk counts them.
void Plan::checkSpace(const ZipDirectory& directory, OutputSink& sink, const std::string& output)
{
    constexpr std::uint64_t kBlock = 4096;
    std::uint64_t need = 1u << 20;
    for (const PlanItem& item : m_items) {
        const std::uint64_t size = item.isFolder ? 0 : directory.entries()[item.entry].size;
        need += kBlock + item.pathLength + 8;
        need = size > UINT64_MAX - need - kBlock ? UINT64_MAX
                                                 : need + (size + kBlock - 1) / kBlock * kBlock;
    }
    const std::uint64_t free = sink.freeSpace();
    if (need > free)
        failSpace(output, need, free);
    // Every new file and folder takes an entry (an inode) of its own while the old files still
    // hold theirs; the journal and its temporary name take two more.
    std::uint64_t entries = 2;
    for (const PlanItem& item : m_items)
        entries += item.isFolder ? 0 : 1;
    for (const PlanFolder& f : m_folders)
        entries += f.state == PlanFolder::Missing ? 1 : 0;
    const std::uint64_t freeEntries = sink.freeEntries();
    if (entries > freeEntries)
        failEntries(output, entries, freeEntries);
}

} // namespace unpack
