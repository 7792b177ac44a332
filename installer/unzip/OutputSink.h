#pragma once

// The unpacker's only door to the file system it writes into: one implementation per OS
// (posix/OutputSink.cpp, windows/OutputSink.cpp), chosen by the build. Everything else of the
// unpacker (archive reader, name policy, plan, journal logic, scheduler) is plain C++ on top.
//
// What every implementation must provide:
// - Paths given to it are relative to the output folder, '/'-separated, made only of parts the
//   name policy allowed (no "..", no empty parts, no drive letters, no control characters).
//   The implementation maps them onto the native form itself (for Windows: "\", long paths).
// - Nothing below the output folder is ever followed through a link (symbolic link, junction,
//   any reparse point): a link where a folder of a path is expected fails the call; a link at a
//   file's own name is what `kind` reports as Other and what `replace` replaces, never writes
//   through. The output folder itself may be a link.
// - Every call may come from several threads at once.
// - Calls return false (or nothing) on failure and never throw, except std::bad_alloc.
// - `replace` is the commit of one file: afterwards `to` is the new file and `backup`, when
//   given and `to` existed, holds the old one; at no moment may `to` be missing or half-written
//   when it existed before (POSIX: link, then rename; Windows: ReplaceFileW or MoveFileExW with
//   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).
// - `syncAll` makes everything written and renamed so far durable (POSIX: syncfs; Windows:
//   FlushFileBuffers on the files and folders written, or on the volume).
// - `freeSpace` is what the current user may still write on the output folder's file system;
//   `ignoresCase` tells whether that file system takes "A" and "a" for the same name there; it
//   may probe with a file ".kvunzip-case" in the output folder (removed again; the recovery of
//   a killed run removes one left behind). `freeEntries` and `windowsNames` say what else the
//   disk allows (see below). Archive entries never use names beginning with
//   ".kvunzip-": they are the unpacker's own (journal, temporary files, backups).
// - A file that can be renamed but neither removed nor replaced (Windows: a running program's
//   file) is renamed to a free name beginning with kSetAsidePrefix in the output folder, so that
//   `remove` and `replace` (and `rename` over it) still succeed; the next run of setup or of the
//   program removes such files once they no longer run. Between setting it aside and the new
//   file's rename the name is empty for a moment (the journal's roll forward mends that).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace unpack {

// Files set aside because they ran (see the top comment); shared/SetAsideFiles.h names the same.
constexpr const char kSetAsidePrefix[] = ".kvunzip-aside-";

// A time stored for an entry, in seconds since 1970 (UTC), or none.
constexpr std::int64_t kNoTime = INT64_MIN;

// A file already in place as a look found it, so that a later change of its time can tell it is
// still the same file.
struct FoundFile
{
    std::uint64_t id = 0; // its number on its disk (POSIX: inode, Windows: file index); 0: any
    std::uint64_t size = 0;
    std::int64_t mtime = kNoTime; // whole seconds
};

enum class NodeKind { Missing, File, Folder, Other };

enum class TextRead { Read, Missing, Foreign };

// A file being written. Destroying it without finish() closes it and leaves it for the caller to
// remove.
class OutputFile
{
public:
    virtual ~OutputFile() = default;
    virtual bool write(const void* data, std::size_t count) = 0;
    // Sets the modification time (unless kNoTime) and closes the file.
    virtual bool finish(std::int64_t mtime) = 0;
};

class OutputSink
{
public:
    virtual ~OutputSink() = default;

    // Opens the output folder (creating it and its missing parents); all paths are relative
    // to it from then on.
    virtual bool openRoot(const std::string& folder) = 0;

    virtual NodeKind kind(const std::string& rel) = 0;
    // Whether the current user may replace the file: a file the user made read-only stays.
    virtual bool mayReplace(const std::string& rel) = 0;
    // Whether the plain file at `rel` is, apart from its content and modification time, what
    // createFile(rel, mode) and `size` bytes written would make: same size, mode and owner, and a
    // time of whole seconds; `found` learns the file. Then a file known to hold the entry's bytes
    // need not be written again: at most its time changes (setFileTime). False whenever in doubt
    // (a link, a time between seconds).
    virtual bool isAsWritten(const std::string& rel, std::uint64_t size, unsigned mode,
                             FoundFile& found) = 0;
    // Sets the modification time of the plain file at `rel` (never through a link) to `mtime`
    // when it is still the file `found`: same number (unless that is 0), size and time. True when
    // the file has that time afterwards, also when it had it already.
    virtual bool setFileTime(const std::string& rel, const FoundFile& found,
                             std::int64_t mtime) = 0;

    // One folder whose parent exists; fails when anything is at that name.
    virtual bool makeFolder(const std::string& rel) = 0;
    // Removes an empty folder.
    virtual bool removeFolder(const std::string& rel) = 0;
    // A new file; fails when anything is at that name. `mode` is the POSIX mode before the umask
    // (an implementation without modes ignores it).
    virtual std::unique_ptr<OutputFile> createFile(const std::string& rel, unsigned mode) = 0;
    // Puts the file `from` at `to` (same folder) in one step; see the top comment.
    virtual bool replace(const std::string& from, const std::string& to,
                         const std::string& backup) = 0;
    // Renames a file within its folder, replacing a file at `to`.
    virtual bool rename(const std::string& from, const std::string& to) = 0;
    // Removes a file (or a link); true when nothing is at that name afterwards.
    virtual bool remove(const std::string& rel) = 0;
    // Mode (before the umask; negative: keep) and time (kNoTime: keep) of a folder, best effort.
    virtual void setFolderAttributes(const std::string& rel, int mode, std::int64_t mtime) = 0;

    virtual bool syncAll() = 0;

    // Small text files of the journal: read whole; written to a temporary name, made durable and
    // renamed into place; appended to durably. A file is read only when it is a plain file (not
    // a link) owned by the current user or the system's administrator: anything else may have
    // been planted by someone else and reads as Foreign.
    virtual TextRead readText(const std::string& rel, std::string& text) = 0;
    virtual bool writeTextDurably(const std::string& rel, const std::string& text) = 0;
    virtual bool appendDurably(const std::string& rel, const std::string& text) = 0;

    virtual std::uint64_t freeSpace() = 0;
    // How many more files and folders the output folder's file system takes (POSIX: free
    // inodes); UINT64_MAX where it does not count them.
    virtual std::uint64_t freeEntries() = 0;
    virtual bool ignoresCase() = 0;
    // Whether names there follow Windows' rules: on Windows, and on a disk of Windows' kinds
    // (FAT, exFAT, NTFS, SMB shares) elsewhere.
    virtual bool windowsNames() = 0;
};

// The sink of the system the program was built for.
std::unique_ptr<OutputSink> makeOutputSink();

} // namespace unpack
