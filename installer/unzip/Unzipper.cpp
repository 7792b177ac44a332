// TUnZipper: the unpacker's face to the installer. It runs the jobs of installer/unzip/ in
// order: recover an interrupted run, read and plan, journal, write under temporary names,
// commit, clean up; a failure before the end undoes the run.
#include "unzip/Unzipper.h"

#include "unzip/Extraction.h"
#include "unzip/Journal.h"
#include "unzip/KeptFiles.h"
#include "unzip/OutputSink.h"
#include "unzip/Plan.h"
#include "unzip/archive/NamePolicy.h"
#include "unzip/archive/ZipReader.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

// Inflated plus compressed bytes of one entry held in memory at most; larger entries stream.
// Two workers each hold one such entry: with the plan of 200,000 entries the unpacker stays
// under 64 MiB.
constexpr std::uint64_t kDefaultStreamThreshold = 24ull << 20;

std::string newRunId()
{
    std::random_device random;
    char id[17];
    std::snprintf(id, sizeof id, "%08x%08x", random(), random());
    return id;
}

} // namespace

struct TUnZipper::Impl
{
    std::string archive;
    std::string output;
    std::function<void(std::size_t, std::size_t)> progress;
    std::function<void(const char*)> step;
    TUnZipper::BeforeCommit beforeCommit;
    std::uint64_t streamThreshold = kDefaultStreamThreshold;
    std::unique_ptr<unpack::OutputSink> sink;

    bool hashing = false;
    bool examined = false;
    unpack::ZipDirectory directory;
    // The unpacked paths one after another, and where each ends: 200,000 of them in a few MiB.
    std::string unpacked;
    std::vector<std::uint32_t> unpackedEnds;
    std::size_t entries = 0;
    // Per unpacked path: the file's digest and size (folders: size UINT64_MAX).
    std::vector<unpack::Digest> digests;
    std::vector<std::uint64_t> sizes;
    std::vector<std::int64_t> mtimes;
    // Per entry: the content of the file at its name, where the caller knows it.
    std::vector<unpack::Digest> present;
    std::vector<bool> presentKnown;
    // With holding: the committed run whose old files are still kept, and the sink it writes
    // through, until finishHeld or undoHeld.
    bool hold = false;
    std::unique_ptr<unpack::OutputSink> heldSink;
    std::unique_ptr<unpack::Journal> held;
};

TUnZipper::TUnZipper() : m_impl(new Impl) {}

TUnZipper::~TUnZipper() = default;

void TUnZipper::setFileName(const std::string& archivePath)
{
    m_impl->archive = archivePath;
    m_impl->examined = false;
}

void TUnZipper::setOutputPath(const std::string& folder)
{
    // An empty folder stays empty (the current folder): a separator alone would be the root.
    m_impl->output = folder;
    if (!folder.empty() && folder.back() != '/')
        m_impl->output += '/';
}

void TUnZipper::setProgress(std::function<void(std::size_t, std::size_t)> progress)
{
    m_impl->progress = std::move(progress);
}

void TUnZipper::setStreamThreshold(std::uint64_t bytes)
{
    m_impl->streamThreshold = bytes;
}

void TUnZipper::setOutputSink(std::unique_ptr<unpack::OutputSink> sink)
{
    m_impl->sink = std::move(sink);
}

void TUnZipper::setHashing(bool on)
{
    m_impl->hashing = on;
}

void TUnZipper::setPresentContent(std::vector<std::array<std::uint8_t, 32>> digests,
                                  std::vector<bool> known)
{
    m_impl->present = std::move(digests);
    m_impl->presentKnown = std::move(known);
}

void TUnZipper::setHoldCommitted(bool on)
{
    m_impl->hold = on;
}

bool TUnZipper::holdsCommitted() const
{
    return m_impl->held != nullptr;
}

void TUnZipper::finishHeld()
{
    if (!m_impl->held)
        return;
    m_impl->held->finish(m_impl->step);
    m_impl->held.reset();
    m_impl->heldSink.reset();
}

void TUnZipper::undoHeld()
{
    if (!m_impl->held)
        return;
    m_impl->held->undo();
    m_impl->held.reset();
    m_impl->heldSink.reset();
}

void TUnZipper::setStepHook(std::function<void(const char*)> step)
{
    m_impl->step = std::move(step);
}

void TUnZipper::setBeforeCommit(BeforeCommit hook)
{
    m_impl->beforeCommit = std::move(hook);
}

void TUnZipper::Examine()
{
    m_impl->examined = false;
    if (!m_impl->directory.read(m_impl->archive))
        unpack::failOpen(m_impl->archive);
    m_impl->entries = m_impl->directory.entries().size();
    m_impl->examined = true;
}

void TUnZipper::UnZipAllFiles()
{
    using namespace unpack;
    m_impl->unpacked.clear();
    m_impl->unpackedEnds.clear();
    m_impl->digests.clear();
    m_impl->sizes.clear();
    m_impl->mtimes.clear();
    undoHeld(); // a run still held when another begins is not wanted any more
    if (!m_impl->examined)
        Examine();
    std::unique_ptr<OutputSink> sink = m_impl->sink ? std::move(m_impl->sink) : makeOutputSink();
    if (!sink->openRoot(m_impl->output))
        failCreate(m_impl->output);
    Journal::recover(*sink, m_impl->output);

    Plan plan;
    plan.build(m_impl->directory, *sink, m_impl->output);
    const auto& items = plan.items();
    const auto& folders = plan.folders();
    const auto& step = m_impl->step;

    // Per plan item (the archive's order): with hashing, the files' digests; files already in
    // place as the entry would make them are kept (left as they are, not in the journal), or
    // only given the entry's time (journaled as such).
    std::vector<Digest> digests;
    std::vector<std::uint8_t> kept;
    std::vector<std::pair<std::uint32_t, FoundFile>> retimed;
    if (m_impl->present.size() == items.size() && m_impl->presentKnown.size() == items.size()) {
        digests = std::move(m_impl->present);
        kept = keptFiles(m_impl->directory, plan, *sink, m_impl->presentKnown, digests,
                         m_impl->output, m_impl->streamThreshold, retimed);
    }
    m_impl->present = {};
    m_impl->presentKnown = {};
    const auto written = [&kept](std::size_t k) { return kept.empty() || !kept[k]; };
    {
        // The journal's text goes once the run is through: the paths are listed below.
        auto owned = std::make_unique<Journal>(*sink, newRunId());
        Journal& journal = *owned;
        {
            std::size_t paths = 0;
            std::size_t bytes = 0;
            for (const PlanFolder& f : folders) {
                paths += f.state == PlanFolder::Missing ? 1 : 0;
                bytes += f.state == PlanFolder::Missing ? f.pathLength : 0;
            }
            for (std::size_t k = 0; k < items.size(); ++k) {
                const bool file = !items[k].isFolder && written(k);
                paths += file ? 1 : 0;
                bytes += file ? items[k].pathLength : 0;
            }
            for (const auto& r : retimed) {
                ++paths;
                bytes += items[r.first].pathLength + 64; // the numbers of a time line
            }
            journal.reserve(paths, bytes);
        }
        for (const PlanFolder& f : folders) {
            if (f.state == PlanFolder::Missing)
                journal.addFolder(plan.path(f));
        }
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (!items[k].isFolder && written(k))
                journal.addFile(plan.path(items[k]), items[k].existed);
        }
        for (const auto& [k, found] : retimed)
            journal.addTime(plan.path(items[k]), found,
                            m_impl->directory.entries()[items[k].entry].mtime);
        retimed = {};
        journal.begin(m_impl->output);
        if (step)
            step("journal");

        std::size_t done = 0;
        const auto advance = [&] {
            ++done;
            if (m_impl->progress)
                m_impl->progress(done, items.size());
        };
        try {
            for (const PlanFolder& f : folders) {
                if (f.state != PlanFolder::Missing)
                    continue;
                if (!sink->makeFolder(plan.path(f)))
                    failCreate(m_impl->output + plan.path(f));
                if (step)
                    step("folder");
            }
            for (std::size_t k = 0; k < items.size(); ++k) {
                if (items[k].isFolder || !written(k))
                    advance();
            }
            Extraction extraction(m_impl->directory, plan, *sink, m_impl->output,
                                  m_impl->streamThreshold);
            if (m_impl->hashing) {
                digests.resize(items.size());
                extraction.setDigests(&digests);
            }
            extraction.run(journal, kept, advance, step);
            if (m_impl->beforeCommit) {
                Placing placing;
                placing.count = items.size();
                placing.leftAlone = [&](std::size_t entry) {
                    return entry < kept.size() && kept[entry] != 0;
                };
                placing.path = [&](std::size_t entry) {
                    return entry < items.size() ? plan.path(items[entry]) : std::string();
                };
                m_impl->beforeCommit(placing);
            }
            journal.commit(m_impl->output, step);
        } catch (...) {
            journal.undo();
            throw;
        }
        if (m_impl->hold) {
            m_impl->held = std::move(owned);
        } else {
            journal.finish(step);
        }
    }

    // Folder modes and times last, deepest first: writing into a folder changes its time. Only
    // folders this run created: one that was there is the user's, with the user's rights.
    std::vector<const PlanItem*> named;
    for (const PlanItem& item : items) {
        if (item.isFolder && item.folder != kNone &&
            folders[item.folder].state == PlanFolder::Missing)
            named.push_back(&item);
    }
    const auto depth = [&](const PlanItem* item) {
        const std::string path = plan.path(*item);
        return std::count(path.begin(), path.end(), '/');
    };
    std::stable_sort(named.begin(), named.end(),
                     [&](const PlanItem* a, const PlanItem* b) { return depth(a) > depth(b); });
    for (const PlanItem* item : named)
        sink->setFolderAttributes(plan.path(*item), item->mode,
                                  m_impl->directory.entries()[item->entry].mtime);
    named = {};
    if (m_impl->hashing) {
        m_impl->sizes.resize(items.size(), UINT64_MAX);
        m_impl->mtimes.resize(items.size(), kNoTime);
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (items[k].isFolder)
                continue;
            m_impl->sizes[k] = m_impl->directory.entries()[items[k].entry].size;
            m_impl->mtimes[k] = m_impl->directory.entries()[items[k].entry].mtime;
        }
        m_impl->digests = std::move(digests);
    }
    // The central directory goes before the paths are laid out: of a large archive, both
    // together would be the run's largest use of memory.
    {
        // Moved out and dropped: assigning an empty directory would keep its texts' room.
        const ZipDirectory gone = std::move(m_impl->directory);
    }
    m_impl->examined = false;
    std::size_t bytes = 0;
    for (const PlanItem& item : items)
        bytes += item.pathLength;
    m_impl->unpacked.reserve(bytes);
    m_impl->unpackedEnds.reserve(items.size());
    for (const PlanItem& item : items) {
        m_impl->unpacked.append(plan.path(item));
        m_impl->unpackedEnds.push_back(static_cast<std::uint32_t>(m_impl->unpacked.size()));
    }
    if (m_impl->held)
        m_impl->heldSink = std::move(sink);
    if (step)
        step("done");
}

std::size_t TUnZipper::unpackedCount() const
{
    return m_impl->unpackedEnds.size();
}

std::string TUnZipper::unpackedPath(std::size_t i) const
{
    const std::uint32_t begin = i == 0 ? 0 : m_impl->unpackedEnds[i - 1];
    return m_impl->unpacked.substr(begin, m_impl->unpackedEnds[i] - begin);
}

std::string TUnZipper::unpackedSha256(std::size_t i) const
{
    if (i >= m_impl->sizes.size() || m_impl->sizes[i] == UINT64_MAX)
        return {};
    return std::string(m_impl->digests[i].begin(), m_impl->digests[i].end());
}

std::uint64_t TUnZipper::unpackedSize(std::size_t i) const
{
    return i < m_impl->sizes.size() && m_impl->sizes[i] != UINT64_MAX ? m_impl->sizes[i] : 0;
}

TUnZipper::Unpacked TUnZipper::takeUnpacked()
{
    Unpacked taken;
    taken.paths = std::move(m_impl->unpacked);
    taken.ends = std::move(m_impl->unpackedEnds);
    taken.digests = std::move(m_impl->digests);
    taken.sizes = std::move(m_impl->sizes);
    taken.mtimes = std::move(m_impl->mtimes);
    m_impl->unpacked = {};
    m_impl->unpackedEnds = {};
    m_impl->digests = {};
    m_impl->sizes = {};
    m_impl->mtimes = {};
    return taken;
}

std::size_t TUnZipper::entryCount() const
{
    return m_impl->examined ? m_impl->entries : 0;
}
