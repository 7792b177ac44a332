#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace unpack {
class OutputSink;
}

// Unpacks a ZIP archive (stored and deflated entries) into an output folder, all or nothing: a
// run that fails leaves the folder as it was, and a run that was killed is finished or undone by
// the next one (see unzip/Journal.h). Every error is a std::runtime_error with the user-facing
// text. UnZipAllFiles uses a second thread while it runs; the progress callback is always called
// on the calling thread.
class TUnZipper
{
public:
    TUnZipper();
    ~TUnZipper();

    void setFileName(const std::string& archivePath);
    // A separator is appended when the folder lacks one.
    void setOutputPath(const std::string& folder);
    // Called after each entry: (entries done, entry count).
    void setProgress(std::function<void(std::size_t, std::size_t)> progress);

    // Opens the archive and reads its central directory (dropped again once a run is done: the
    // central directory of 200,000 entries takes memory the installer needs afterwards).
    // Throws "Unable to open file \"<archive>\"" for a missing or unreadable archive.
    void Examine();
    // Extracts every entry; Examine() is run first when it has not been.
    void UnZipAllFiles();

    // Also computes each file's SHA-256 while writing it, for the list of installed files
    // (which then reads no file again). Off by default.
    void setHashing(bool on);

    // What the caller knows of the files already at the archive's names: per entry of the
    // archive's central directory, in its order, the SHA-256 of the file at its name now, for the
    // entries `known` marks. Such a file whose entry brings the same bytes, and would get the same
    // mode and time, is left as it is: an update that changes a few files writes only those. The
    // vector becomes the run's own list of digests (no second copy). Used by one run.
    void setPresentContent(std::vector<std::array<std::uint8_t, 32>> digests,
                           std::vector<bool> known);

    std::size_t entryCount() const;
    // The relative paths ("/"-separated, folders without a trailing "/") of every entry the last
    // UnzipAllFiles placed; none until a run has succeeded.
    std::size_t unpackedCount() const;
    std::string unpackedPath(std::size_t i) const;
    // With hashing, for unpackedPath(i): the file's SHA-256 (32 bytes) and size; an empty
    // digest for a folder or without hashing.
    std::string unpackedSha256(std::size_t i) const;
    std::uint64_t unpackedSize(std::size_t i) const;

    // What the last run placed, taken over whole (the unpacker holds none of it afterwards).
    struct Unpacked
    {
        std::string paths;               // one after another
        std::vector<std::uint32_t> ends; // where each path ends in `paths`
        // With hashing, per path: the file's SHA-256 and size (UINT64_MAX for a folder).
        std::vector<std::array<std::uint8_t, 32>> digests;
        std::vector<std::uint64_t> sizes;
        // With hashing, per path: the time the file was given (seconds since 1970), or INT64_MIN.
        std::vector<std::int64_t> mtimes;
    };
    Unpacked takeUnpacked();

    // Entries whose compressed and inflated bytes together exceed this many bytes are inflated
    // through a bounded stream instead of whole in memory. Tests lower it to reach that path.
    void setStreamThreshold(std::uint64_t bytes);

    // The file system side; the system's own when none is given. Tests stand in a full or
    // case-blind disk with it. Used by one UnZipAllFiles run.
    void setOutputSink(std::unique_ptr<unpack::OutputSink> sink);
    // With holding on, UnZipAllFiles returns once every file is in place but keeps the files it
    // replaced (and its journal, "commit" in it), so that a caller whose own steps after the
    // unpacking fail can put the folder back: finishHeld removes them, undoHeld restores the
    // folder as it was. A process killed in between is finished by the next run's recovery.
    // Off by default.
    void setHoldCommitted(bool on);
    bool holdsCommitted() const;
    void finishHeld();
    void undoHeld();

    // Called at each step of a run ("journal", "folder", "file", "commit", "replace",
    // "backups removed", "done"), from either worker thread: tests stop a run there.
    void setStepHook(std::function<void(const char*)> step);
    // Called on the calling thread once every file is written under its temporary name, just
    // before the files at the archive's names are replaced: the caller's last look at them.
    // What the hook moves away from a name is simply not there to replace; an exception it
    // throws undoes the run.
    struct Placing
    {
        std::size_t count = 0; // entries of the archive
        // Whether the file at an entry's name stays as it is (see setPresentContent).
        std::function<bool(std::size_t entry)> leftAlone;
        std::function<std::string(std::size_t entry)> path; // as placed
    };
    using BeforeCommit = std::function<void(const Placing&)>;
    void setBeforeCommit(BeforeCommit hook);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
