#pragma once

// The journal that makes a run all or nothing. Before anything is written it lists, in the output
// folder, the folders the run creates and the files it writes (each under a temporary name beside
// its target, and whether a file was there before). The line "commit" is added once every file
// is written and durable; the targets are then replaced, the old files kept as backups until the
// end. A run that fails undoes itself from the journal; a run that was killed is finished (after
// "commit") or undone (before it) by the next run. A file that holds the entry's bytes already
// and differs only in its time is not written again: it gets the entry's time after the commit.
// Undo and roll forward can be repeated any number of times: a run killed while recovering is
// recovered again.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace unpack {

class OutputSink;
struct FoundFile;

class Journal
{
public:
    static constexpr const char* kName = ".kvunzip-journal";

    Journal(OutputSink& sink, std::string run);

    // Finishes or undoes the run an earlier journal in the output folder tells of, and removes
    // every file it left. Best effort: what cannot be undone stays as it is. A journal that is
    // not a plain file of this user's (or the administrator's), or that names anything outside
    // the folder or through a link, is refused before anything is changed: the error names it.
    // `output` is the output folder as the user gave it, ending in a separator, for messages.
    static void recover(OutputSink& sink, const std::string& output);

    // Lists what the run does; call before writing. `reserve` makes room for the list at once
    // (`bytes`: the paths' lengths together), so that it never grows by doubling.
    void reserve(std::size_t paths, std::size_t bytes);
    void addFolder(const std::string& rel);
    void addFile(const std::string& rel, bool existed);
    // A file already in place that holds the entry's bytes and only gets its time, `mtime`,
    // once the run is committed (put back when it is undone).
    void addTime(const std::string& rel, const FoundFile& found, std::int64_t mtime);
    // Writes the list durably. Throws the "Unable to create file" error naming the journal.
    void begin(const std::string& output);

    // The temporary name of the `n`th file added, `rel`.
    std::string temporary(const std::string& rel, std::size_t n) const;

    // Commits: records "commit", replaces every target by its temporary file. Throws the error
    // for the target that could not be replaced (the caller then undoes).
    void commit(const std::string& output, const std::function<void(const char*)>& step);
    // Removes the backups and the journal once the run is complete.
    void finish(const std::function<void(const char*)>& step);
    // Puts the output folder back as it was; keeps the journal when something could not be
    // undone, so that the next run tries again.
    void undo();

private:
    static std::string untrusted(OutputSink& sink, const std::string& text);
    static void forward(OutputSink& sink, const std::string& run, const std::string& text);
    static void retime(OutputSink& sink, const std::string& text, bool back);
    static bool revert(OutputSink& sink, const std::string& run, const std::string& text,
                       bool committed);

    OutputSink& m_sink;
    std::string m_run;
    std::string m_text;
    std::size_t m_files = 0;
    bool m_committed = false;
};

} // namespace unpack
