// Whether a journal found in the output folder may be followed; see Journal.h.
#include "unzip/Journal.h"

#include "unzip/JournalText.h"
#include "unzip/OutputSink.h"
#include "unzip/archive/NamePolicy.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace unpack {

using namespace journaltext;

// Why a journal found in the folder cannot be followed, or nothing. Every name it holds must be
// one the unpacker could have written: relative, normalized, inside the folder and reached
// through folders only (a link on the way could lead anywhere).
std::string Journal::untrusted(OutputSink& sink, const std::string& text)
{
    const std::string run = runOf(text);
    const std::string start = std::string(kHeader) + "run " + run + "\n";
    if (run.empty() || run.size() > 32 ||
        run.find_first_not_of("0123456789abcdef") != std::string::npos ||
        text.compare(0, start.size(), start) != 0)
        return "it is damaged";
    const std::size_t end = text.find("\nend\n");
    if (end == std::string::npos)
        return "it is damaged";
    // After the list only markers, the last one possibly written in part.
    for (std::size_t at = end + 5; at < text.size();) {
        const std::size_t next = text.find('\n', at);
        const std::string marker = text.substr(at, next == std::string::npos ? next : next - at);
        const bool whole = marker == "commit" || marker == "undo";
        const bool partial = next == std::string::npos &&
                             (std::string("commit").compare(0, marker.size(), marker) == 0 ||
                              std::string("undo").compare(0, marker.size(), marker) == 0);
        if (!whole && !partial)
            return "it is damaged";
        at = next == std::string::npos ? text.size() : next + 1;
    }
    const bool windows = sink.windowsNames();
    std::string why;
    std::unordered_set<std::string> checked; // folders found to be folders (or missing)
    // Every folder of `rel` up to `length` characters.
    const auto reached = [&](const std::string& rel, std::size_t length) {
        for (std::size_t slash = rel.find('/'); why.empty(); slash = rel.find('/', slash + 1)) {
            const std::string folder = rel.substr(0, std::min(slash, length));
            if (checked.insert(folder).second) {
                const NodeKind kind = sink.kind(folder);
                if (kind != NodeKind::Folder && kind != NodeKind::Missing)
                    why = "it names \"" + displayName(rel) + "\" through a link";
            }
            if (slash >= length)
                break;
        }
    };
    forEachLine(text, [&](std::string_view line) {
        if (!why.empty())
            return;
        const bool folder = line.substr(0, 2) == "D ";
        TimeLine time;
        const bool retimed = parseTimeLine(line, time);
        const bool file = line.substr(0, 4) == "F 0 " || line.substr(0, 4) == "F 1 " || retimed;
        if (!folder && !file) {
            why = "it is damaged";
            return;
        }
        const std::string rel = retimed ? time.rel : std::string(line.substr(folder ? 2 : 4));
        std::string normal;
        bool isFolder = false;
        if (!normalizeName(rel, normal, isFolder) || normal != rel || isFolder ||
            (windows && !isWindowsSafePath(rel))) {
            why = "it names \"" + displayName(rel) + "\" outside the folder";
            return;
        }
        // A file's own name may be a link (it is replaced, never followed); its folders not.
        const std::size_t slash = rel.rfind('/');
        if (folder)
            reached(rel, rel.size());
        else if (slash != std::string::npos)
            reached(rel, slash);
    });
    return why;
}

} // namespace unpack
