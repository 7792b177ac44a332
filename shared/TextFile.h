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

// Throws std::runtime_error "Unable to open file \"<path>\": <reason>".
std::string readBytes(const std::string& path);
Lines readLines(const std::string& path);

// Splits text into lines as a string list does: a break at the very end opens no line.
std::vector<std::string> splitLines(const std::string& text);

// Replaces the file atomically (temporary file in the same folder, flushed, renamed).
// Throws std::runtime_error "Unable to create file \"<path>\": <reason>"; the old file stays.
void writeBytes(const std::string& path, const std::string& bytes);
void writeLines(const std::string& path, const std::vector<std::string>& lines, bool bom = false);

} // namespace textfile
