#pragma once

// The text of the unpacker's journal (see Journal.cpp for its lines), shared by the run and by
// the check of a journal found in the folder.
#include "unzip/OutputSink.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace unpack::journaltext {

inline constexpr char kHeader[] = "kvunzip-journal 1\n";

inline std::string tempName(const std::string& run, const std::string& rel, std::size_t n)
{
    const std::size_t slash = rel.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : rel.substr(0, slash + 1);
    return folder + ".kvunzip-" + run + "-" + std::to_string(n);
}

inline std::string backupName(const std::string& run, const std::string& rel, std::size_t n)
{
    return tempName(run, rel, n) + ".old";
}

// Calls `line` for each line of the list part (between "run" and "end"); false when the text
// is not a whole journal.
inline bool forEachLine(const std::string& text, const std::function<void(std::string_view)>& line)
{
    std::string_view rest(text);
    if (rest.substr(0, sizeof kHeader - 1) != kHeader)
        return false;
    rest.remove_prefix(sizeof kHeader - 1);
    bool inList = false;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos)
            return false;
        const std::string_view l = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (!inList) {
            inList = l.substr(0, 4) == "run ";
            continue;
        }
        if (l == "end")
            return true;
        line(l);
    }
    return false;
}

inline std::string runOf(const std::string& text)
{
    const std::size_t at = text.find("\nrun ");
    if (at == std::string::npos)
        return {};
    const std::size_t end = text.find('\n', at + 5);
    return end == std::string::npos ? std::string() : text.substr(at + 5, end - at - 5);
}

// The last marker after the list: "commit", "undo" or nothing.
inline std::string lastMarker(const std::string& text)
{
    const std::size_t end = text.rfind("\nend\n");
    if (end == std::string::npos)
        return {};
    std::string marker;
    std::size_t at = end + 5;
    while (at < text.size()) {
        const std::size_t next = text.find('\n', at);
        if (next == std::string::npos)
            break; // a marker written only in part does not count
        marker = text.substr(at, next - at);
        at = next + 1;
    }
    return marker;
}

// A "T" line: a file in place that only gets a new time.
struct TimeLine
{
    FoundFile found; // as the run found it, its old time
    std::int64_t mtime = kNoTime;
    std::string rel;
};

inline std::string timeLine(const std::string& rel, const FoundFile& found, std::int64_t mtime)
{
    return "T " + std::to_string(found.id) + " " + std::to_string(found.size) + " " +
           std::to_string(found.mtime) + " " + std::to_string(mtime) + " " + rel + "\n";
}

// Reads "T <id> <size> <old> <new> <file>"; false when the line is not one.
inline bool parseTimeLine(std::string_view line, TimeLine& t)
{
    if (line.substr(0, 2) != "T ")
        return false;
    line.remove_prefix(2);
    const auto number = [&line](auto& value) {
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (error != std::errc() || end == line.data() + line.size() || *end != ' ')
            return false;
        line.remove_prefix(static_cast<std::size_t>(end - line.data()) + 1);
        return true;
    };
    if (!number(t.found.id) || !number(t.found.size) || !number(t.found.mtime) ||
        !number(t.mtime) || t.found.mtime == kNoTime || t.mtime == kNoTime || line.empty())
        return false;
    t.rel = std::string(line);
    return true;
}

} // namespace unpack::journaltext
