#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace safefolder {
class Folder;
class OpenedFile;
struct Identity;
} // namespace safefolder

// The list of what an install run put into the install folder, kept in that folder so that the
// uninstall removes exactly that and nothing else. Paths are relative to the install folder, with
// "/" between parts; "." stands for the install folder itself, listed when a run created it.
//
// The file is UTF-8 text, one entry per line: kind ("folder" or "file"), size in bytes, SHA-256 in
// hex, and the path, separated by tabs; a folder has "-" for size and hash. A file of the user's
// that the install replaced is listed as "saved", with its size and hash, its path and, in a fifth
// field, the name it is kept under until the uninstall puts it back. Lines that begin with ";"
// are comments. A line "parents", count, "-", "." says how many folders above the install folder
// the install created (they go too when empty). The list is read and written without following a
// link at its name.
namespace manifest {

extern const char kFileName[]; // "setup-manifest.txt"

// A SHA-256 as its 32 bytes: half the room of the hex text and no allocation of its own.
using Digest = std::array<char, 32>;

struct Entry
{
    bool folder = false;
    qint64 size = 0;
    Digest sha256{};
    QString path;
    bool saved = false; // a file of the user's, kept as `backup` until the uninstall
    QString backup;
    quint64 identity = 0; // of a file as placed; 0: not known
};

struct Manifest
{
    std::vector<Entry> entries; // folders before what they hold
    int createdParents = 0;     // folders above the install folder that the install created
};

// The most parent folders a list may name: deeper chains are not made by any install.
constexpr int kMaxCreatedParents = 64;

// True for a relative path that stays inside its folder: no empty, "." or ".." part (a "\" counts
// as a separator too), no leading separator or drive letter, no control character. "." alone is
// the folder itself.
bool isSafePath(const QString& path);

// A file's size and SHA-256 (32 bytes) as the run that wrote it computed them.
struct Known
{
    qint64 size = -1; // negative: not known
    Digest sha256{};
    qint64 mtime = INT64_MIN; // the time its writer gave it, whole seconds since 1970; or none
};

// Whether a file is still as its entry's run placed it, by the identity the list recorded (same
// size too): then it holds the listed bytes without being read again. False without an identity.
bool isAsPlaced(const Entry& entry, const safefolder::Identity& now);

// The SHA-256 of a file; false when it cannot be read.
bool fileHash(const QString& file, Digest& digest);
// The digest of what is read from `read` until it returns 0; false when it returns a negative
// count.
bool hashStream(const std::function<qint64(char*, qint64)>& read, Digest& digest);
// The digest in lower-case hex, as the list stores it.
QByteArray toHex(const Digest& digest);

// Adds the update's entries to the base, replacing entries of the same path and kind (a saved
// file of the base stays saved); time linear in the entries of both.
void merge(Manifest& base, Manifest&& update);

// Whether the folder holds a manifest (a plain file, not a link).
bool exists(const QString& folder);

// Reads the folder's manifest. Throws std::runtime_error for a missing or unreadable file, a line
// that is not an entry, and an entry whose path leads out of the folder.
Manifest read(const QString& folder);

// Reads the folder's manifest an entry at a time, with the errors of read(): a list of 200,000
// entries is never whole in memory.
class Reader
{
public:
    explicit Reader(const QString& folder);
    ~Reader();
    // The next entry; false at the end.
    bool next(Entry& entry);
    // The folders above the install folder the install created, once next() returned false.
    int createdParents() const { return m_parents; }

private:
    bool nextLine(std::string_view& line);
    bool fill();

    QString m_file;
    std::unique_ptr<safefolder::Folder> m_root;
    std::unique_ptr<safefolder::OpenedFile> m_in;
    std::string m_buffer;
    std::size_t m_start = 0;
    bool m_end = false;
    int m_number = 0;
    int m_parents = 0;
};
// Replaces the folder's manifest atomically, through the unpacker's output side (a link at its
// name is replaced, never written through). Throws std::runtime_error "Unable to create file ...".
// (ManifestList.cpp)
void write(const QString& folder, const Manifest& manifest);

// The bytes of the installed files the list holds (saved files are the user's).
qint64 installedBytes(const Manifest& manifest);

} // namespace manifest
