// The run journal; see Journal.h. Its text:
//   kvunzip-journal 1
//   run <id>
//   D <folder>               one line per folder the run creates, parents first
//   F <0|1> <file>           one line per file; 1: a file was at that name before
//   T <id> <size> <old> <new> <file>
//                            a file in place that holds the entry's bytes already and only gets
//                            the entry's time (seconds) after the commit; id: its file number
//   end                      the list is complete
//   commit | undo            appended as the run goes on
// Names hold no control characters (the policy refuses them), so a line is always one entry.
#include "unzip/Journal.h"

#include "unzip/JournalText.h"

#include "unzip/OutputSink.h"
#include "unzip/archive/NamePolicy.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

namespace unpack {

using namespace journaltext;

namespace {

// Threads that replace files at the commit: the calls wait on the disk's journal, not on a
// processor.
constexpr std::size_t kCommitThreads = 4;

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

void Journal::addTime(const std::string& rel, const FoundFile& found, std::int64_t mtime)
{
    m_text += timeLine(rel, found, mtime);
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
    // Each file is replaced on its own, so several threads share the work (a kill leaves any set
    // of them placed, which the roll forward completes): renaming 200,000 files one after
    // another took a third of an update that replaced them all. The threads take the files a
    // chunk at a time (neighbours share a folder), found by where every kChunk-th file line
    // begins: the journal's lines are never copied.
    constexpr std::size_t kChunk = 64;
    std::vector<std::size_t> chunks;
    chunks.reserve(m_files / kChunk + 1);
    std::size_t count = 0;
    forEachLine(m_text, [&](std::string_view line) {
        if (line.substr(0, 2) != "F ")
            return;
        if (count++ % kChunk == 0)
            chunks.push_back(static_cast<std::size_t>(line.data() - m_text.data()));
    });
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> failedAt{SIZE_MAX};
    std::string failed; // by the one thread that set failedAt; read once all have joined
    const auto work = [&] {
        for (;;) {
            const std::size_t chunk = next.fetch_add(1);
            if (chunk >= chunks.size() || failedAt.load() != SIZE_MAX)
                return;
            std::string_view rest = std::string_view(m_text).substr(chunks[chunk]);
            for (std::size_t n = chunk * kChunk;
                 n < std::min((chunk + 1) * kChunk, count) && !rest.empty();) {
                const std::size_t end = rest.find('\n');
                if (end == std::string_view::npos)
                    break; // never: the list ends in "end"
                const std::string_view line = rest.substr(0, end);
                rest.remove_prefix(end + 1);
                if (line.substr(0, 2) != "F ")
                    continue; // a time line among the files
                const std::string rel(line.substr(4));
                const bool existed = line[2] == '1';
                if (!m_sink.replace(tempName(m_run, rel, n), rel,
                                    existed ? backupName(m_run, rel, n) : std::string())) {
                    std::size_t none = SIZE_MAX;
                    if (failedAt.compare_exchange_strong(none, n))
                        failed = rel;
                    return;
                }
                if (step)
                    step("replace");
                ++n;
            }
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t extra =
        count < 1024 ? 0 : std::min<std::size_t>(kCommitThreads - 1, count / 1024);
    try {
        for (std::size_t t = 0; t < extra; ++t)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer helpers: the calling thread does the rest.
    }
    work();
    for (std::thread& t : helpers)
        t.join();
    if (failedAt.load() != SIZE_MAX)
        failCreate(output + failed);
    retime(m_sink, m_text, false);
    if (step)
        step("times");
    if (!m_sink.syncAll())
        failCreate(output + kName);
}

// The files that only get the entry's time, forward (or back, when undoing). Best effort, as
// for the files written: their content is what the install needs, and a file changed since it
// was found keeps the time it has.
void Journal::retime(OutputSink& sink, const std::string& text, bool back)
{
    forEachLine(text, [&](std::string_view line) {
        TimeLine t;
        if (!parseTimeLine(line, t))
            return;
        if (back)
            std::swap(t.found.mtime, t.mtime);
        (void)sink.setFileTime(t.rel, t.found, t.mtime);
    });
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
    retime(sink, text, false);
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
    if (committed)
        retime(sink, text, true);
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (sink.kind(*it) == NodeKind::Folder)
            ok = sink.removeFolder(*it) && ok;
    }
    sink.syncAll();
    return ok;
}

} // namespace unpack
