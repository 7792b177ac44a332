#pragma once

#include <string>
#include <vector>

// Plain text files as a list of lines, the way the launcher's log, memos and INI files use them.
// Reading accepts CR, LF and CR LF; writing ends every line with CR LF.
namespace textfile {

struct Lines
{
    std::vector<std::string> lines;
    bool bom = false; // the file began with a UTF-8 byte-order mark; written back when set
};

// Whether a link at the file's name is followed. NotFollowed, for files in a folder whose links
// nobody vouches for: a link is no file to read, and a write replaces the link itself.
enum class Links { Followed, NotFollowed };

// Throws std::runtime_error "Unable to open file \"<path>\": <reason>".
std::string readBytes(const std::string& path, Links links = Links::Followed);
Lines readLines(const std::string& path, Links links = Links::Followed);

// Splits text into lines as a string list does: a break at the very end opens no line.
std::vector<std::string> splitLines(const std::string& text);

// How a rewrite reaches the disk. Durable: the data is flushed to the disk before the rename.
// Atomic: the rename alone, for files rewritten on every event (the activity log), which would
// otherwise wait for the disk each time; a crash still leaves the old or the new file whole.
enum class Flush { Durable, Atomic };

// Replaces the file atomically (temporary file in the same folder, flushed, renamed).
// Throws std::runtime_error "Unable to create file \"<path>\": <reason>"; the old file stays.
void writeBytes(const std::string& path, const std::string& bytes, Flush flush = Flush::Durable,
                Links links = Links::Followed);
void writeLines(const std::string& path, const std::vector<std::string>& lines, bool bom = false,
                Flush flush = Flush::Durable, Links links = Links::Followed);

} // namespace textfile
