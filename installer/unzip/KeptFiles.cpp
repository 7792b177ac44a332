#include "unzip/KeptFiles.h"

#include "unzip/Plan.h"
#include "unzip/archive/ZipReader.h"

#include <algorithm>

namespace unpack {

std::vector<std::uint8_t> keptFiles(const ZipDirectory& directory, const Plan& plan,
                                    OutputSink& sink, const std::vector<bool>& known,
                                    std::vector<Digest>& digests, const std::string& output,
                                    std::uint64_t threshold,
                                    std::vector<std::pair<std::uint32_t, FoundFile>>& retimed)
{
    const auto& items = plan.items();
    std::vector<std::uint32_t> candidates;
    // Only the files whose time differs are remembered as found: an update that changes nothing
    // needs no more memory than before.
    std::vector<std::pair<std::uint32_t, FoundFile>> otherTime;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const PlanItem& item = items[k];
        const ZipEntry& e = directory.entries()[item.entry];
        FoundFile f;
        // An entry without a time gets the time of its writing: only a new file has that.
        if (!item.isFolder && item.existed && known[item.entry] && e.mtime != kNoTime &&
            sink.isAsWritten(plan.path(item), e.size, item.fileMode(), f)) {
            candidates.push_back(static_cast<std::uint32_t>(k));
            if (f.mtime != e.mtime)
                otherTime.emplace_back(static_cast<std::uint32_t>(k), f);
        }
    }
    if (candidates.empty())
        return {};
    std::vector<std::uint8_t> kept(items.size(), Write);
    Extraction reading(directory, plan, sink, output, threshold);
    reading.setDigests(&digests);
    reading.compare(std::move(candidates), kept); // 1 (LeaveAlone) where the bytes are the same
    otherTime.erase(std::remove_if(otherTime.begin(), otherTime.end(),
                                   [&kept](const auto& o) { return kept[o.first] != LeaveAlone; }),
                    otherTime.end());
    for (const auto& o : otherTime)
        kept[o.first] = SetTime;
    retimed = std::move(otherTime);
    return kept;
}

} // namespace unpack
