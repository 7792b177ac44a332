#pragma once

#include "manifest/Manifest.h"
#include "manifest/PathList.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

// What one run placed, listed compactly (the paths in one text), and the list of installed files
// written from it: an update of 200,000 entries neither reads the earlier list whole nor holds
// both lists.
namespace manifest {

class Listing
{
public:
    // 48 bytes: the lists of 200,000 entries are held while they are written.
    struct Item
    {
        static constexpr qint64 kFolder = -1;
        qint64 size = 0; // kFolder for a folder
        Digest sha256{};
        quint64 identity = 0; // of a file as placed; 0: not known
        bool folder() const { return size == kFolder; }
        static Item ofFolder() { return Item{kFolder, {}, 0}; }
        static Item ofFile(qint64 size, const Digest& sha256, quint64 identity = 0)
        {
            return Item{size, sha256, identity};
        }
    };

    void reserve(std::size_t count, std::size_t bytes);
    void add(std::string_view path, const Item& item);
    std::size_t size() const { return m_items.size(); }
    std::string_view path(std::size_t i) const { return m_paths.at(i); }
    const Item& item(std::size_t i) const { return m_items[i]; }
    // The index of the entry of that path; PathList::npos when there is none.
    std::size_t find(std::string_view path) const { return m_paths.find(path); }
    std::size_t find(const QString& path) const { return m_paths.find(path); }

    // Files of the user's that the run kept aside (few), with the names they are kept under.
    std::vector<Entry> saved;
    int createdParents = 0; // folders above the install folder that the run created

private:
    PathList m_paths;
    std::vector<Item> m_items;
};

// Size and hash a writer computed for paths[i]; `known` fills them or leaves the size negative.
using KnownAt = std::function<void(std::size_t i, Known& known)>;

// Describes the given paths (each once) as they now are in the folder, with every folder that
// leads to them: sizes and hashes of files; a path that is missing or a link is left out, and so
// is paths[i] when leaveOut(i). A file whose size and hash are known is listed with them, as its
// writer placed it, without looking at it again. With `root`, the install folder itself (".")
// comes first.
Listing describe(const QString& folder, const PathList& paths, bool root, const KnownAt& known = {},
                 const std::function<bool(std::size_t)>& leaveOut = {});

// Writes the folder's list for a run: with `earlier`, the earlier list is read an entry at a time
// and kept, each entry the run placed again (same path and kind) replaced where it stands, and
// the run's other entries added after; its count of created parents stays. The result is that
// of merge() on both lists. Without `earlier`, the run's list alone. Throws the errors of read()
// for a damaged earlier list and of write(); returns the bytes of the installed files listed.
// Paths are the same by the one name rule (NameKey.h), letter case folded when `ignoresCase`.
qint64 writeMerged(const QString& folder, const Listing& run, bool earlier,
                   bool ignoresCase = false);

} // namespace manifest
