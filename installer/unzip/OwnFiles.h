#pragma once

// Setup's own files in the install folder (its copy, the copy of Setup.info, the list of
// installed files) are written the way unpacked files are: through the output side (OutputSink),
// with the install folder opened once and nothing below it followed through a link. The file is
// written under a temporary name in the folder, made durable, and renamed over its name in one
// step: a link at the name is replaced, never written through, and the old file stays whole
// until the new one is complete. A folder at the name, or a failure, leaves the old file.
//
//   unpack::OwnFile written = unpack::copyOwnFile(installFolder, "setup", "/media/dist/setup",
//   0755); unpack::writeOwnFile(installFolder, "setup-manifest.txt", text);
//
// Every error is a std::runtime_error "Unable to create file "<folder>/<name>"".
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace unpack {

class OutputSink;

// What was written: its size and SHA-256 (64 lower-case hex digits), for the manifest.
struct OwnFile
{
    std::uint64_t size = 0;
    std::string sha256;
};

// The temporary name a write of `name` uses in the folder: ".kvunzip-own-<name>". A kill leaves
// it behind; the next write of the same name removes it first, and so may an uninstall.
std::string ownTemporary(const std::string& name);

// Writes `content` as the file `name` (one plain name: no separator, not "." or "..") in
// `folder` (the install folder as the user gave it; made when missing). `mode` is the POSIX mode
// before the umask (0755 for a program; Windows ignores it).
OwnFile writeOwnFile(const std::string& folder, const std::string& name, const std::string& content,
                     unsigned mode = 0644);
// The same with the bytes of the file `source`, read in pieces.
OwnFile copyOwnFile(const std::string& folder, const std::string& name, const std::string& source,
                    unsigned mode = 0644);

// The same with content made in pieces: `fill` calls `out` with each piece and returns false
// when it could not make the content (`out` returns false when the write failed).
using OwnFileOut = std::function<bool(const char* data, std::size_t count)>;
OwnFile writeOwnFileFrom(const std::string& folder, const std::string& name,
                         const std::function<bool(const OwnFileOut& out)>& fill,
                         unsigned mode = 0644);

// The same through an output side whose root is open already (tests stand in their own).
OwnFile writeOwnFile(OutputSink& sink, const std::string& folder, const std::string& name,
                     const std::string& content, unsigned mode = 0644);
OwnFile copyOwnFile(OutputSink& sink, const std::string& folder, const std::string& name,
                    const std::string& source, unsigned mode = 0644);

} // namespace unpack
