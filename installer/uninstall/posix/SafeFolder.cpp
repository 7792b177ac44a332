// The install folder reached through descriptors: openat/unlinkat relative to the folder
// descriptor that was checked, with O_NOFOLLOW on every part.
#include "uninstall/SafeFolder.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefolder {

namespace {

// Reaches files below one open root descriptor, walking each relative path part by part so that a
// link inside the folder is refused, not followed. parentOf() splits off the last name and
// folder() opens the rest; the methods of the folder class then act on that name relative to the
// descriptor they got. openFile() passes both on to the file object, whose remove() needs them
// again. Failures travel through errno, which kind() reads to tell a missing path from an unusable
// one. identity() also keeps the last folder open between calls, so two threads must not call it
// on one object at once.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The source is left at -1, so the descriptor is closed once, by its new owner.
    Fd(Fd&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    Fd& operator=(Fd&& o) noexcept
    {
        // The old descriptor moves into the source and is closed when that dies; for a temporary
        // this is the end of the statement.
        std::swap(m_fd, o.m_fd);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Gives up ownership without closing: from here on the caller, or whatever it passed the
    // number to, has to close it.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

QByteArray native(const QString& part)
{
    return QFile::encodeName(part);
}

Identity identityOf(const struct stat& st)
{
    Identity id;
    id.device = static_cast<quint64>(st.st_dev);
    id.inode = static_cast<quint64>(st.st_ino);
    id.size = static_cast<qint64>(st.st_size);
    // Nanoseconds since 1970: 1700000000 s and 5 ns give 1700000000000000005. identityTime() uses
    // the same unit, so the two can be compared.
    id.modified = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changed = static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

class PosixFile : public OpenedFile
{
public:
    PosixFile(Fd parent, QByteArray leaf, Fd file)
        : m_parent(std::move(parent)), m_leaf(std::move(leaf)), m_file(std::move(file))
    {
    }
    qint64 size() override
    {
        struct stat st
        {
        };
        return ::fstat(m_file.get(), &st) == 0 ? static_cast<qint64>(st.st_size) : -1;
    }
    // Asks the open descriptor, not the name, so the answer is about the file being read. With
    // effective user 1000, files of 1000 and of root pass; a file of 1001 or a failed fstat gives
    // false.
    bool ownedHere() override
    {
        struct stat st
        {
        };
        return ::fstat(m_file.get(), &st) == 0 && (st.st_uid == ::geteuid() || st.st_uid == 0);
    }
    Identity identity() override
    {
        struct stat st
        {
        };
        return ::fstat(m_file.get(), &st) == 0 ? identityOf(st) : Identity();
    }
    // Repeats a read that a signal interrupted. The result may be less than `count`; 0 is the end
    // of the file and -1 an error.
    qint64 read(char* data, qint64 count) override
    {
        for (;;) {
            const ssize_t n = ::read(m_file.get(), data, static_cast<size_t>(count));
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }
    bool remove() override
    {
        // The name must still hold the file that was read: another file put there meanwhile
        // stays.
        struct stat opened
        {
        }, named{};
        // unlinkat() takes a name, not a descriptor, so the name is tied to the open file by
        // device and inode; an inode number is unique only within its device. A link now under
        // that name is looked at itself, and so does not match.
        if (::fstat(m_file.get(), &opened) != 0 ||
            ::fstatat(m_parent.get(), m_leaf.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
            return false;
        return ::unlinkat(m_parent.get(), m_leaf.constData(), 0) == 0;
    }

private:
    Fd m_parent;
    QByteArray m_leaf;
    Fd m_file;
};

class PosixFolder : public Folder
{
public:
    explicit PosixFolder(Fd root) : m_root(std::move(root)) {}

    Kind kind(const QString& rel) override
    {
        QByteArray leaf;
        Fd parent = parentOf(rel, leaf);
        // errno comes from the failed openat() or is the EINVAL of a refused name. For "bin/app",
        // no "bin" gives Missing, while a link at "bin" gives Other.
        if (parent.get() < 0)
            return errno == ENOENT ? Kind::Missing : Kind::Other;
        struct stat st
        {
        };
        if (::fstatat(parent.get(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? Kind::Missing : Kind::Other;
        if (S_ISREG(st.st_mode))
            return Kind::File;
        return S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
    }

    Identity identity(const QString& rel) override
    {
        // Asked of many files in turn, mostly in the same folder: its handle is kept for the
        // next question (a run checks 200,000 files this way).
        const int slash = rel.lastIndexOf(u'/');
        const QString parent = slash < 0 ? QString() : rel.left(slash);
        const QString last = rel.mid(slash + 1);
        if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
            return Identity();
        // After "a/b/x", a question about "a/b/y" reuses the descriptor. A folder that failed to
        // open leaves it at -1, so the next question tries again.
        if (m_lastFolder.get() < 0 || parent != m_lastFolderPath) {
            m_lastFolder = parent.isEmpty() ? Fd(::dup(m_root.get())) : folder(parent.split(u'/'));
            m_lastFolderPath = parent;
        }
        struct stat st
        {
        };
        if (m_lastFolder.get() < 0 ||
            ::fstatat(m_lastFolder.get(), native(last).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return Identity();
        return identityOf(st);
    }

    std::unique_ptr<OpenedFile> openFile(const QString& rel) override
    {
        QByteArray leaf;
        Fd parent = parentOf(rel, leaf);
        if (parent.get() < 0)
            return nullptr;
        // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; the check
        // on the opened descriptor then turns down whatever is not a regular file.
        Fd file(::openat(parent.get(), leaf.constData(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st
        {
        };
        if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return nullptr;
        return std::make_unique<PosixFile>(std::move(parent), leaf, std::move(file));
    }

    bool removeFolder(const QString& rel) override
    {
        QByteArray leaf;
        Fd parent = parentOf(rel, leaf);
        if (parent.get() < 0 || leaf.isEmpty())
            return false;
        struct stat st
        {
        };
        if (::fstatat(parent.get(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode))
            return false;
        // AT_REMOVEDIR acts as rmdir does: a folder that still holds something stays and the
        // result is false. The root cannot go this way, as an empty path is refused by parentOf().
        return ::unlinkat(parent.get(), leaf.constData(), AT_REMOVEDIR) == 0;
    }

    bool rename(const QString& from, const QString& to) override
    {
        QByteArray fromLeaf, toLeaf;
        Fd parent = parentOf(from, fromLeaf);
        Fd target = parentOf(to, toLeaf);
        if (parent.get() < 0 || target.get() < 0)
            return false;
        struct stat st
        {
        };
        // renameat() would silently replace a file at the target, so the name must be proven
        // absent: an existing entry, even a dangling link, or an error other than ENOENT stops the
        // rename.
        if (::fstatat(target.get(), toLeaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
            errno != ENOENT)
            return false;
        return ::renameat(parent.get(), fromLeaf.constData(), target.get(), toLeaf.constData()) ==
               0;
    }

    // Folders come back with a trailing slash, as "bin/"; a link to a folder comes without one. An
    // empty list can also mean that the folder could not be opened.
    QStringList list(const QString& rel) override
    {
        Fd dir = rel.isEmpty() ? Fd(::dup(m_root.get())) : folder(rel.split(u'/'));
        QStringList names;
        if (dir.get() < 0)
            return names;
        DIR* d = ::fdopendir(dir.get());
        if (!d)
            return names;
        // The stream owns the descriptor from here and closedir() closes it. The rewind is needed
        // because a dup() of the root shares its read position, which an earlier listing left at
        // the end.
        dir.release();
        ::rewinddir(d);
        while (dirent* e = ::readdir(d)) {
            const QString name = QFile::decodeName(e->d_name);
            if (name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            struct stat st
            {
            };
            const bool isDir = ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                               S_ISDIR(st.st_mode);
            names << (isDir ? name + QLatin1Char('/') : name);
        }
        ::closedir(d);
        return names;
    }

private:
    // The folder the parts lead to, opened part by part without following links.
    Fd folder(const QStringList& parts)
    {
        // A duplicate, so that closing it on the way down leaves m_root open. With no parts, the
        // duplicate of the root is the result.
        Fd current(::dup(m_root.get()));
        for (const QString& part : parts) {
            if (current.get() < 0)
                break;
            // ".." would climb out of the root. An empty part comes from "a//b" or from a leading
            // slash, so an absolute path is refused as well.
            if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
                errno = EINVAL;
                return Fd();
            }
            current = Fd(::openat(current.get(), native(part).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        return current;
    }

    // "bin/lib/x.so" gives the descriptor of "bin/lib" and the leaf "x.so". A bad last name leaves
    // `leaf` unset and returns an invalid descriptor.
    Fd parentOf(const QString& rel, QByteArray& leaf)
    {
        QStringList parts = rel.split(u'/');
        const QString last = parts.takeLast();
        if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..")) {
            errno = EINVAL;
            return Fd();
        }
        leaf = native(last);
        return folder(parts);
    }

    Fd m_root;
    Fd m_lastFolder; // of identity(): the folder last asked about
    QString m_lastFolderPath;
};

} // namespace

qint64 identityTime(qint64 seconds)
{
    return seconds * 1000000000;
}

// Returns null when the path is missing or is no folder. Links in this path itself are followed;
// the refusal starts with the parts below it.
std::unique_ptr<Folder> Folder::open(const QString& path)
{
    Fd root(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0)
        return nullptr;
    return std::make_unique<PosixFolder>(std::move(root));
}

} // namespace safefolder
