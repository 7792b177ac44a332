// Setup's own files, written through the output side; see OwnFiles.h.
#include "unzip/OwnFiles.h"

#include "unzip/OutputSink.h"
#include "unzip/Sha256.h"
#include "unzip/archive/NamePolicy.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace unpack {

namespace {

// Gives the path for error messages only; the sink gets the bare name. "/opt/app" and "setup" give
// "/opt/app/setup", "/opt/app/" gets no second slash, and an empty folder leaves the name alone.
std::string shown(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\')
        return folder + name;
    return folder + "/" + name;
}

// `fill` writes the content through the callback it gets; false when it could not read.
OwnFile write(OutputSink& sink, const std::string& folder, const std::string& name, unsigned mode,
              const std::function<bool(const std::function<bool(const char*, std::size_t)>&)>& fill)
{
    const std::string target = shown(folder, name);
    std::string normal;
    bool isFolder = false;
    // The name must come out of the policy unchanged: one that would be normalized is refused, so
    // the file written is the one asked for.
    if (!normalizeName(name, normal, isFolder) || normal != name || isFolder ||
        name.find('/') != std::string::npos)
        failCreate(target);
    const std::string temp = ownTemporary(name);
    if (sink.kind(name) == NodeKind::Folder)
        failCreate(target, "a folder of that name is in its place.");
    // createFile fails when anything is at the name, so a leftover must go first; with nothing
    // there, remove succeeds too.
    if (!sink.remove(temp))
        failCreate(target);
    std::unique_ptr<OutputFile> file = sink.createFile(temp, mode);
    if (!file)
        failCreate(target);
    Sha256 hash;
    OwnFile result;
    // Hash and size are taken from the pieces as they pass, so the file is not read again. They
    // count a piece before it is written, which is harmless because a failed write never returns
    // `result`.
    const bool written = fill([&](const char* data, std::size_t count) {
        hash.add(data, count);
        result.size += count;
        return file->write(data, count);
    });
    // Called even when `fill` failed, so the file is closed before it is renamed or removed.
    const bool finished = file->finish(kNoTime);
    file.reset();
    // The order matters: the content is durable before the name points to it, then the rename
    // itself is made durable. An earlier failure skips the replace.
    if (!written || !finished || !sink.syncAll() || !sink.replace(temp, name, std::string()) ||
        !sink.syncAll()) {
        sink.remove(temp);
        failCreate(target);
    }
    result.sha256 = Sha256::hex(hash.finish());
    return result;
}

} // namespace

// The same name gives the same temporary, so two writes of one name in a folder must not overlap.
std::string ownTemporary(const std::string& name)
{
    return std::string(kReservedPrefix) + "own-" + name;
}

OwnFile writeOwnFile(OutputSink& sink, const std::string& folder, const std::string& name,
                     const std::string& content, unsigned mode)
{
    return write(sink, folder, name, mode,
                 [&](const auto& out) { return out(content.data(), content.size()); });
}

OwnFile copyOwnFile(OutputSink& sink, const std::string& folder, const std::string& name,
                    const std::string& source, unsigned mode)
{
    return write(sink, folder, name, mode, [&](const auto& out) {
        // By its UTF-8 name: a narrow name on Windows would go through the ANSI code page.
        std::ifstream in(std::filesystem::u8path(source), std::ios::binary);
        if (!in)
            return false;
        std::unique_ptr<char[]> buffer(new char[1u << 20]);
        while (in) {
            // The last read is usually short and sets the fail bit, yet its bytes count: 1,500,000
            // bytes come as 1,048,576 and then 451,424.
            in.read(buffer.get(), 1u << 20);
            const auto got = static_cast<std::size_t>(in.gcount());
            if (got > 0 && !out(buffer.get(), got))
                return false;
        }
        // Only reaching the end counts as success; a read error also ends the loop.
        return in.eof();
    });
}

OwnFile writeOwnFile(const std::string& folder, const std::string& name, const std::string& content,
                     unsigned mode)
{
    const std::unique_ptr<OutputSink> sink = makeOutputSink();
    if (!sink->openRoot(folder))
        failCreate(shown(folder, name));
    return writeOwnFile(*sink, folder, name, content, mode);
}

OwnFile writeOwnFileFrom(const std::string& folder, const std::string& name,
                         const std::function<bool(const OwnFileOut& out)>& fill, unsigned mode)
{
    const std::unique_ptr<OutputSink> sink = makeOutputSink();
    if (!sink->openRoot(folder))
        failCreate(shown(folder, name));
    // `fill` must pass on a false from `out` and must not keep `out`, which refers to locals of
    // write().
    return write(*sink, folder, name, mode, fill);
}

OwnFile copyOwnFile(const std::string& folder, const std::string& name, const std::string& source,
                    unsigned mode)
{
    const std::unique_ptr<OutputSink> sink = makeOutputSink();
    if (!sink->openRoot(folder))
        failCreate(shown(folder, name));
    return copyOwnFile(*sink, folder, name, source, mode);
}

} // namespace unpack
