#include "run/EarlierFiles.h"

#include "manifest/Manifest.h"
#include "manifest/NameKey.h"
#include "uninstall/SafeFolder.h"

#include <thread>

namespace earlierfiles {

namespace {

struct Check
{
    std::size_t at = 0; // in the paths
    manifest::Entry entry;
    State state = Changed;
    safefolder::Identity identity;
};

void checkFiles(safefolder::Folder* root, std::vector<Check>::iterator from,
                std::vector<Check>::iterator to)
{
    for (auto c = from; c != to; ++c) {
        // A file with the identity the run that listed it recorded was not written since: as
        // installed without reading it again.
        if (c->entry.identity != 0 && root) {
            const safefolder::Identity id = root->identity(c->entry.path);
            if (manifest::isAsPlaced(c->entry, id)) {
                c->identity = id;
                c->state = AsInstalled;
                continue;
            }
        }
        const std::unique_ptr<safefolder::OpenedFile> file =
            root ? root->openFile(c->entry.path) : nullptr;
        manifest::Digest digest{};
        // Before and after the reading, of the same handle: bytes written meanwhile move the
        // change time, and the content hashed is the content of the file identified.
        c->identity = file ? file->identity() : safefolder::Identity();
        c->state =
            file && c->identity.known() && c->identity.size == c->entry.size &&
                    manifest::hashStream(
                        [&file](char* data, qint64 count) { return file->read(data, count); },
                        digest) &&
                    digest == c->entry.sha256 && file->identity() == c->identity
                ? AsInstalled
                : Changed;
    }
}

} // namespace

std::vector<State> check(const QString& folder, const PathList& paths, bool ignoresCase,
                         const AsInstalledSeen& asInstalled)
{
    std::vector<State> states(paths.size(), Foreign);
    if (!manifest::exists(folder))
        return states;
    // The paths by their keys where the disk folds case: "README.txt" of the archive is the
    // listed "readme.txt" there.
    PathList folded;
    if (ignoresCase) {
        folded.reserve(paths.size(), 0);
        for (std::size_t i = 0; i < paths.size(); ++i)
            folded.append(namekey::key(paths.text(i), true));
    }
    const PathList& keys = ignoresCase ? folded : paths;
    manifest::Reader list(folder);
    // Opening and reading each file is most of an update's own time: two threads share the
    // work, each through its own handle on the folder. In batches, so that little is held.
    constexpr std::size_t kBatch = 4096;
    std::vector<Check> batch;
    batch.reserve(kBatch);
    const std::unique_ptr<safefolder::Folder> roots[2] = {safefolder::Folder::open(folder),
                                                          safefolder::Folder::open(folder)};
    const auto flush = [&] {
        const auto half = batch.begin() + static_cast<std::ptrdiff_t>(batch.size() / 2);
        std::thread helper(checkFiles, roots[1].get(), batch.begin(), half);
        checkFiles(roots[0].get(), half, batch.end());
        helper.join();
        // In the list's order: of a path listed twice, the last entry counts.
        for (const Check& c : batch) {
            states[c.at] = c.state;
            if (asInstalled && c.state == AsInstalled)
                asInstalled(c.at, c.entry.sha256, c.identity);
        }
        batch.clear();
    };
    Check c;
    while (list.next(c.entry)) {
        if (c.entry.folder || c.entry.saved)
            continue;
        c.at = keys.find(ignoresCase ? namekey::key(c.entry.path, true) : c.entry.path);
        if (c.at == PathList::npos)
            continue;
        batch.push_back(c);
        if (batch.size() == kBatch)
            flush();
    }
    flush();
    return states;
}

} // namespace earlierfiles
