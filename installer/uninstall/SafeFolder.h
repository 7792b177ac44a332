#pragma once

#include <QString>
#include <QStringList>
#include <memory>

// The install folder as uninstall and recovery see it: every path below it is reached part by
// part through handles, never following a link (POSIX openat with O_NOFOLLOW; Windows: handles
// opened without following reparse points, held so the folders cannot be moved meanwhile). A
// folder swapped for a link after it was checked therefore leads nowhere outside. One
// implementation per OS (posix/, windows/).
namespace safefolder {

enum class Kind { Missing, File, Folder, Other };

// Which file a name holds and whether it changed: device and file number, size, and the times
// of its last write and last change (the change time moves on every write, rename or change
// of attributes and cannot be put back by the user). Equal identities: nothing was written.
struct Identity
{
    quint64 device = 0, inode = 0;
    qint64 size = -1;
    qint64 modified = 0, changed = 0; // nanoseconds (Windows: 100 ns units)
    bool known() const { return size >= 0; }
    bool operator==(const Identity& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified == o.modified &&
               changed == o.changed;
    }
    bool operator!=(const Identity& o) const { return !(*this == o); }
    // All of it in 64 bits, for keeping the identities of 200,000 files: another identity gives
    // the same value by chance once in 2^64.
    quint64 fingerprint() const
    {
        quint64 h = 14695981039346656037ull;
        for (const quint64 v :
             {device, inode, quint64(size), quint64(modified), quint64(changed)}) {
            h = (h ^ v) * 1099511628211ull;
            h ^= h >> 29;
        }
        return h;
    }
};

// A time in whole seconds since 1970 as Identity::modified counts it.
qint64 identityTime(qint64 seconds);

// A plain file opened below the folder, for reading and then removing the very same file.
class OpenedFile
{
public:
    virtual ~OpenedFile() = default;
    virtual qint64 size() = 0;
    // Whether the file is the user's or the administrator's (POSIX: its owner is the user or
    // root; Windows: true, the profile's rights stand for that), so that it may be trusted.
    virtual bool ownedHere() = 0;
    // Of the opened file itself, whatever its name holds by now.
    virtual Identity identity() = 0;
    // Reads up to `count` bytes; 0 at the end, -1 on an error.
    virtual qint64 read(char* data, qint64 count) = 0;
    // Removes the opened file through the folder it was found in. False when the name no longer
    // holds that file or the system refuses.
    virtual bool remove() = 0;
};

class Folder
{
public:
    virtual ~Folder() = default;
    // The folder itself may be reached through a link; nothing below it is. Null when it is not
    // a folder.
    static std::unique_ptr<Folder> open(const QString& path);

    virtual Kind kind(const QString& rel) = 0;
    // Of whatever the name holds (a link itself, never its target); unknown when missing.
    virtual Identity identity(const QString& rel) = 0;
    // Null when the path is missing, not a plain file, or any part of it is a link.
    virtual std::unique_ptr<OpenedFile> openFile(const QString& rel) = 0;
    // Removes an empty folder below this one (never the folder itself).
    virtual bool removeFolder(const QString& rel) = 0;
    // Renames a file within its folder (no replacing); false when anything is at `to`.
    virtual bool rename(const QString& from, const QString& to) = 0;
    // The names in a folder below this one ("" for itself); folders end in "/".
    virtual QStringList list(const QString& rel) = 0;
};

} // namespace safefolder
