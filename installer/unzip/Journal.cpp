// The run journal; see Journal.h. Its text:
//   kvunzip-journal 1
//   run <id>
//   D <folder>               one line per folder the run creates, parents first
//   F <0|1> <file>           one line per file; 1: a file was at that name before
//   end                      the list is complete
//   commit | undo            appended as the run goes on
// Names hold no control characters (the policy refuses them), so a line is always one entry.
#include "unzip/Journal.h"

#include "unzip/OutputSink.h"
#include "unzip/archive/NamePolicy.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace unpack {

namespace {

const char kHeader[] = "kvunzip-journal 1\n";

std::string tempName(const std::string& run, const std::string& rel, std::size_t n)
{
    const std::size_t slash = rel.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : rel.substr(0, slash + 1);
    return folder + ".kvunzip-" + run + "-" + std::to_string(n);
}

std::string backupName(const std::string& run, const std::string& rel, std::size_t n)
{
    return tempName(run, rel, n) + ".old";
}

// Calls `line` for each line of the list part (between "run" and "end"); false when the text
// is not a whole journal.
bool forEachLine(const std::string& text, const std::function<void(std::string_view)>& line)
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

std::string runOf(const std::string& text)
{
    const std::size_t at = text.find("\nrun ");
    if (at == std::string::npos)
        return {};
    const std::size_t end = text.find('\n', at + 5);
    return end == std::string::npos ? std::string() : text.substr(at + 5, end - at - 5);
}

// The last marker after the list: "commit", "undo" or nothing.
std::string lastMarker(const std::string& text)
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

} // namespace

Journal::Journal(OutputSink& sink, std::string run) : m_sink(sink), m_run(std::move(run))
{
    m_text = std::string(kHeader) + "run " + m_run + "\n";
}

void Journal::reserve(std::size_t paths, std::size_t bytes)
{
    m_text.reserve(m_text.size() + bytes + paths * 5 + 8); // "F 1 " and the line's end
}

void Journal::addFolder(const std::string& rel)
{
    m_text += "D " + rel + "\n";
}

void Journal::addFile(const std::string& rel, bool existed)
{
    m_text += existed ? "F 1 " : "F 0 ";
    m_text += rel;
    m_text += '\n';
    ++m_files;
}

void Journal::begin(const std::string& output)
{
    m_text += "end\n";
    if (!m_sink.writeTextDurably(kName, m_text))
        failCreate(output + kName);
}

std::string Journal::temporary(const std::string& rel, std::size_t n) const
{
    return tempName(m_run, rel, n);
}

void Journal::commit(const std::string& output, const std::function<void(const char*)>& step)
{
    if (!m_sink.syncAll() || !m_sink.appendDurably(kName, "commit\n"))
        failCreate(output + kName);
    m_committed = true;
    if (step)
        step("commit");
    std::size_t n = 0;
    std::string failed;
    forEachLine(m_text, [&](std::string_view line) {
        if (line.substr(0, 2) != "F " || !failed.empty())
            return;
        const bool existed = line[2] == '1';
        const std::string rel(line.substr(4));
        if (!m_sink.replace(tempName(m_run, rel, n), rel,
                            existed ? backupName(m_run, rel, n) : std::string()))
            failed = rel;
        else if (step)
            step("replace");
        ++n;
    });
    if (!failed.empty())
        failCreate(output + failed);
    if (!m_sink.syncAll())
        failCreate(output + kName);
}

void Journal::finish(const std::function<void(const char*)>& step)
{
    std::size_t n = 0;
    forEachLine(m_text, [&](std::string_view line) {
        if (line.substr(0, 4) == "F 1 ")
            m_sink.remove(backupName(m_run, std::string(line.substr(4)), n));
        if (line.substr(0, 2) == "F ")
            ++n;
    });
    if (step)
        step("backups removed");
    m_sink.remove(kName);
}

void Journal::undo()
{
    if (m_committed)
        m_sink.appendDurably(kName, "undo\n");
    if (revert(m_sink, m_run, m_text, m_committed))
        m_sink.remove(kName);
}

void Journal::recover(OutputSink& sink, const std::string& output)
{
    std::string text;
    const TextRead read = sink.readText(kName, text);
    if (read == TextRead::Foreign)
        failJournal(output + kName, "it is not a plain file of this user's");
    if (read == TextRead::Read) {
        const std::string why = untrusted(sink, text);
        if (!why.empty())
            failJournal(output + kName, why);
    }
    sink.remove(std::string(kName) + ".new");
    sink.remove(".kvunzip-case");
    if (read != TextRead::Read)
        return;
    const std::string run = runOf(text);
    const std::string marker = lastMarker(text);
    if (marker == "commit")
        forward(sink, run, text);
    else
        revert(sink, run, text, marker == "undo");
    sink.remove(kName);
}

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
        const bool file = line.substr(0, 4) == "F 0 " || line.substr(0, 4) == "F 1 ";
        if (!folder && !file) {
            why = "it is damaged";
            return;
        }
        const std::string rel(line.substr(folder ? 2 : 4));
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

// Finishes a committed run: every file still under its temporary name goes into place, then the
// backups go.
void Journal::forward(OutputSink& sink, const std::string& run, const std::string& text)
{
    std::size_t n = 0;
    forEachLine(text, [&](std::string_view line) {
        if (line.substr(0, 2) != "F ")
            return;
        const std::string rel(line.substr(4));
        const std::string temp = tempName(run, rel, n);
        if (sink.kind(temp) == NodeKind::File)
            sink.replace(temp, rel, std::string());
        sink.remove(backupName(run, rel, n));
        ++n;
    });
    sink.syncAll();
}

// Undoes a run: temporary files removed, old files back from their backups, new files removed
// once the run had placed them, created folders removed (deepest first). True when all of it
// went through.
bool Journal::revert(OutputSink& sink, const std::string& run, const std::string& text,
                     bool committed)
{
    bool ok = true;
    std::size_t n = 0;
    std::vector<std::string> folders;
    forEachLine(text, [&](std::string_view line) {
        if (line.substr(0, 2) == "D ") {
            folders.emplace_back(line.substr(2));
            return;
        }
        if (line.substr(0, 2) != "F ")
            return;
        const bool existed = line[2] == '1';
        const std::string rel(line.substr(4));
        const std::string temp = tempName(run, rel, n);
        const std::string backup = backupName(run, rel, n);
        const bool placed = sink.kind(temp) == NodeKind::Missing;
        ok = sink.remove(temp) && ok;
        if (existed) {
            if (sink.kind(backup) != NodeKind::Missing)
                ok = sink.rename(backup, rel) && ok;
        } else if (committed && placed) {
            ok = sink.remove(rel) && ok;
        }
        ++n;
    });
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (sink.kind(*it) == NodeKind::Folder)
            ok = sink.removeFolder(*it) && ok;
    }
    sink.syncAll();
    return ok;
}

} // namespace unpack
