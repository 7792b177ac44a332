// The output side on POSIX systems: folders opened one level at a time with O_NOFOLLOW below the
// output folder (a link already there is never followed), files created exclusively, commits by
// link and rename, durability through fsync and syncfs.
#include "unzip/posix/OutputSink.h"

#include "unzip/posix/PosixIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace unpack {

using namespace posixio;

namespace {

void setTime(int fd, std::int64_t mtime)
{
    if (mtime == kNoTime)
        return;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(mtime);
    times[1].tv_nsec = 0;
    (void)::futimens(fd, times); // best effort: the content is what the install needs
}

// The process's umask, read without changing it where the system tells it (other threads may be
// creating files meanwhile).
mode_t currentUmask()
{
    FILE* status = std::fopen("/proc/self/status", "re");
    if (status) {
        char line[256];
        unsigned value = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &value) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(value & 0777);
    }
    const mode_t value = ::umask(022);
    ::umask(value);
    return value;
}

// A new file. The run commits only once every file is on the disk (syncAll), so the disk is
// asked to start writing each file as soon as it is written, and a large file every few MiB:
// by the time of the commit little is left to wait for.
class PosixFile : public OutputFile
{
public:
    explicit PosixFile(int fd) : m_fd(fd) {}
    ~PosixFile() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool write(const void* data, std::size_t count) override
    {
        if (!writeAll(m_fd, data, count))
            return false;
        m_written += count;
        if (m_written - m_started >= kWriteBack)
            startWriteBack();
        return true;
    }
    bool finish(std::int64_t mtime) override
    {
        startWriteBack();
        setTime(m_fd, mtime);
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc == 0;
    }

private:
    static constexpr std::uint64_t kWriteBack = 8u << 20;

    void startWriteBack()
    {
        if (m_written == m_started)
            return;
        // Only a hint: the commit's syncAll waits for the disk in any case.
        (void)::sync_file_range(m_fd, static_cast<off_t>(m_started),
                                static_cast<off_t>(m_written - m_started), SYNC_FILE_RANGE_WRITE);
        m_started = m_written;
    }

    int m_fd;
    std::uint64_t m_written = 0;
    std::uint64_t m_started = 0;
};

} // namespace

PosixOutputSink::~PosixOutputSink()
{
    for (Cached& c : m_cache)
        c.fd.reset();
    if (m_root >= 0)
        ::close(m_root);
}

bool PosixOutputSink::openRoot(const std::string& folder)
{
    const std::string root = folder.empty() ? std::string(".") : folder;
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    m_root = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return m_root >= 0;
}

// A descriptor of the folder `rel` (the output folder for ""), opened level by level without
// following links; none (errno set) when that fails. The last few stay open and are shared:
// consecutive entries mostly use the same folder.
PosixOutputSink::Dir PosixOutputSink::folder(const std::string& rel)
{
    if (rel.empty())
        return Dir(Dir(), &m_root); // not owned
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Cached& c : m_cache) {
            if (c.fd && c.path == rel) {
                c.used = ++m_clock;
                return c.fd;
            }
        }
    }
    int current = m_root;
    std::size_t begin = 0;
    while (current >= 0 && begin <= rel.size()) {
        std::size_t end = rel.find('/', begin);
        if (end == std::string::npos)
            end = rel.size();
        const std::string part = rel.substr(begin, end - begin);
        const int next =
            ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int saved = errno;
        if (current != m_root)
            ::close(current);
        current = next;
        errno = saved;
        begin = end + 1;
    }
    if (current < 0)
        return nullptr;
    Dir dir(new int(current), [](const int* fd) {
        ::close(*fd);
        delete fd;
    });
    std::lock_guard<std::mutex> lock(m_mutex);
    Cached* slot =
        &*std::min_element(m_cache.begin(), m_cache.end(),
                           [](const Cached& a, const Cached& b) { return a.used < b.used; });
    slot->path = rel;
    slot->fd = dir;
    slot->used = ++m_clock;
    return dir;
}

void PosixOutputSink::forget(const std::string& rel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Cached& c : m_cache) {
        if (c.fd && (c.path == rel || c.path.compare(0, rel.size() + 1, rel + "/") == 0)) {
            c.fd.reset();
            c.path.clear();
        }
    }
}

NodeKind PosixOutputSink::kind(const std::string& rel)
{
    const auto [parent, leaf] = splitLeaf(rel);
    const Handle dir(folder(parent));
    struct stat st = {};
    if (dir.get() < 0 || ::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // A parent that is not a folder (or a link) blocks the name as much as a file would.
        if (dir.get() < 0 && errno != ENOENT)
            return NodeKind::Other;
        return NodeKind::Missing;
    }
    if (S_ISREG(st.st_mode))
        return NodeKind::File;
    if (S_ISDIR(st.st_mode))
        return NodeKind::Folder;
    return NodeKind::Other;
}

bool PosixOutputSink::mayReplace(const std::string& rel)
{
    const auto [parent, leaf] = splitLeaf(rel);
    const Handle dir(folder(parent));
    struct stat st = {};
    if (dir.get() < 0 || ::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return !S_ISREG(st.st_mode) || ::faccessat(dir.get(), leaf.c_str(), W_OK, AT_EACCESS) == 0;
}

bool PosixOutputSink::isAsWritten(const std::string& rel, std::uint64_t size, unsigned mode,
                                  FoundFile& found)
{
    const auto [parent, leaf] = splitLeaf(rel);
    const Handle dir(folder(parent));
    struct stat st = {};
    if (dir.get() < 0 || ::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // createFile's mode goes through the umask; the owner would be whoever runs the unpacker.
    std::call_once(m_umaskRead, [this] { m_umask = currentUmask(); });
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != size ||
        (st.st_mode & 07777) != (mode & 0777 & ~m_umask) || st.st_uid != ::geteuid() ||
        st.st_mtim.tv_nsec != 0)
        return false;
    found.id = static_cast<std::uint64_t>(st.st_ino);
    found.size = size;
    found.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    return true;
}

bool PosixOutputSink::setFileTime(const std::string& rel, const FoundFile& found,
                                  std::int64_t mtime)
{
    if (mtime == kNoTime)
        return false;
    const auto [parent, leaf] = splitLeaf(rel);
    const Handle dir(folder(parent));
    // Through a handle of the file itself: what is checked is what gets the time.
    const Fd file(dir.get() < 0 ? -1
                                : ::openat(dir.get(), leaf.c_str(),
                                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st = {};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const bool whole = st.st_mtim.tv_nsec == 0;
    if (whole && st.st_mtim.tv_sec == mtime)
        return true;
    if (!whole || st.st_mtim.tv_sec != found.mtime ||
        static_cast<std::uint64_t>(st.st_size) != found.size ||
        (found.id != 0 && static_cast<std::uint64_t>(st.st_ino) != found.id))
        return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(mtime);
    times[1].tv_nsec = 0;
    return ::futimens(file.get(), times) == 0;
}

bool PosixOutputSink::makeFolder(const std::string& rel)
{
    const auto [parent, leaf] = splitLeaf(rel);
    const Handle dir(folder(parent));
    return dir.get() >= 0 && ::mkdirat(dir.get(), leaf.c_str(), 0777) == 0;
}

bool PosixOutputSink::removeFolder(const std::string& rel)
{
    forget(rel);
    const auto [parent, leaf] = splitLeaf(rel);
    const Handle dir(folder(parent));
    return dir.get() >= 0 && ::unlinkat(dir.get(), leaf.c_str(), AT_REMOVEDIR) == 0;
}

std::unique_ptr<OutputFile> PosixOutputSink::createFile(const std::string& rel, unsigned mode)
{
    const auto [parent, leaf] = splitLeaf(rel);
    const Handle dir(folder(parent));
    if (dir.get() < 0)
        return nullptr;
    const int fd = ::openat(dir.get(), leaf.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return nullptr;
    return std::make_unique<PosixFile>(fd);
}

bool PosixOutputSink::replace(const std::string& from, const std::string& to,
                              const std::string& backup)
{
    const auto [parent, leaf] = splitLeaf(to);
    const std::string fromLeaf = splitLeaf(from).second;
    const Handle dir(folder(parent));
    if (dir.get() < 0)
        return false;
    if (!backup.empty()) {
        const std::string backupLeaf = splitLeaf(backup).second;
        if (::linkat(dir.get(), leaf.c_str(), dir.get(), backupLeaf.c_str(), 0) != 0 &&
            errno != ENOENT) {
            // A file system without hard links: the old file moves aside, for a moment leaving
            // no file at the name (the journal's roll forward mends that after a crash).
            if (::renameat(dir.get(), leaf.c_str(), dir.get(), backupLeaf.c_str()) != 0)
                return false;
        }
    }
    return ::renameat(dir.get(), fromLeaf.c_str(), dir.get(), leaf.c_str()) == 0;
}

bool PosixOutputSink::rename(const std::string& from, const std::string& to)
{
    const auto [parent, leaf] = splitLeaf(to);
    const Handle dir(folder(parent));
    return dir.get() >= 0 &&
           ::renameat(dir.get(), splitLeaf(from).second.c_str(), dir.get(), leaf.c_str()) == 0;
}

bool PosixOutputSink::remove(const std::string& rel)
{
    const auto [parent, leaf] = splitLeaf(rel);
    const Handle dir(folder(parent));
    if (dir.get() < 0)
        return errno == ENOENT;
    // Held across the unlink, so that freeing the file's blocks happens at the last close, on
    // another thread.
    const int held = ::openat(dir.get(), leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    const bool removed = ::unlinkat(dir.get(), leaf.c_str(), 0) == 0 || errno == ENOENT;
    if (held >= 0)
        m_lastClose.add(held);
    return removed;
}

void PosixOutputSink::setFolderAttributes(const std::string& rel, int mode, std::int64_t mtime)
{
    const Handle dir(folder(rel));
    if (dir.get() < 0)
        return;
    // A folder's mode is set after the fact, so the umask is applied here as mkdir would.
    if (mode >= 0)
        (void)::fchmod(dir.get(), static_cast<mode_t>(mode) & ~currentUmask());
    setTime(dir.get(), mtime);
}

bool PosixOutputSink::syncAll()
{
    return ::syncfs(m_root) == 0;
}

std::unique_ptr<OutputSink> makeOutputSink()
{
    return std::make_unique<PosixOutputSink>();
}

} // namespace unpack
