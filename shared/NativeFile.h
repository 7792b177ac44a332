#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The few file calls the text-file and INI code make below Qt, with UTF-8 paths. On Windows each
// path becomes UTF-16 at the call (the narrow C runtime would read it in the ANSI code page and
// lose every letter outside it); elsewhere the bytes go as they are. One implementation per OS.
namespace nativefile {

struct Status
{
    bool isDirectory = false;
    bool isRegular = false;
    std::uint64_t size = 0;
    unsigned mode = 0;   // permission bits where the system has them
    bool isLink = false; // only from status(path, out, false): the name is a symbolic link
};

// Status of the file the path names, links followed unless followLinks is false (then a link is
// described itself). 0, or an errno value (ENOENT: none).
int status(const std::string& path, Status& out, bool followLinks = true);
// Status of an open file. 0, or an errno value.
int status(std::FILE* file, Status& out);

// Opens the file for reading in binary mode; null with errno set on failure. Without
// followLinks a link at the name is refused (ELOOP).
std::FILE* openForReading(const std::string& path, bool followLinks = true);

// 0 when the existing file may be written, else an errno value.
int writeAccess(const std::string& path);

// Replaces the file at path (a link there is replaced itself) with bytes: a temporary file
// beside it renamed over it, with flush after the data reached the disk; old (the replaced
// file's status, null for a new file) gives the permission bits. 0, an errno value, or ENOSYS
// where the system has no such way (the caller then writes another way).
int replace(const std::string& path, const std::string& bytes, const Status* old, bool flush);

} // namespace nativefile
