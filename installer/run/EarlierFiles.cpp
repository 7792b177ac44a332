#include "run/EarlierFiles.h"

#include "manifest/Manifest.h"
#include "uninstall/SafeFolder.h"

#include <thread>

namespace earlierfiles {

namespace {

struct Check
{
    std::size_t at = 0; // in the paths
    manifest::Entry entry;
    State state = Changed;
};

void checkFiles(safefolder::Folder* root, std::vector<Check>::iterator from,
                std::vector<Check>::iterator to)
{
    for (auto c = from; c != to; ++c) {
        const std::unique_ptr<safefolder::OpenedFile> file =
            root ? root->openFile(c->entry.path) : nullptr;
        manifest::Digest digest{};
        c->state =
            file && file->size() == c->entry.size &&
                    manifest::hashStream(
                        [&file](char* data, qint64 count) { return file->read(data, count); },
                        digest) &&
                    digest == c->entry.sha256
                ? AsInstalled
                : Changed;
    }
}

} // namespace

std::vector<State>
check(const QString& folder, const PathList& paths,
      const std::function<void(std::size_t, const manifest::Digest&)>& asInstalled)
{
    std::vector<State> states(paths.size(), Foreign);
    if (!manifest::exists(folder))
        return states;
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
                asInstalled(c.at, c.entry.sha256);
        }
        batch.clear();
    };
    Check c;
    while (list.next(c.entry)) {
        if (c.entry.folder || c.entry.saved)
            continue;
        c.at = paths.find(c.entry.path);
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
