#include "Unzipper.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>
#include <zip.h>

namespace {

// Inflated plus compressed bytes held in memory at most, for all entries prepared ahead together;
// an entry that needs more streams. With libzip's directory and our own, the whole unpacker stays
// under 64 MiB for thousands of entries; every entry over 64 MiB always streams.
constexpr std::uint64_t kDefaultStreamThreshold = 40ull << 20;
constexpr std::size_t kStreamChunk = 1u << 20;

std::string displayName(const std::string& name)
{
    std::string s = name;
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return s;
}

[[noreturn]] void failOpen(const std::string& archive)
{
    throw std::runtime_error("Unable to open file \"" + archive + "\"");
}

[[noreturn]] void failCreate(const std::string& path)
{
    throw std::runtime_error("Unable to create file \"" + path + "\"");
}

// Damaged data of every kind (checksum, size, deflate stream, short read) reads as a checksum
// failure: the entry's bytes are not the ones the archive promised.
[[noreturn]] void failDamaged(const std::string& name)
{
    throw std::runtime_error("Invalid CRC checksum while unzipping " + displayName(name) + ".");
}

[[noreturn]] void failItem(const std::string& name, const char* why)
{
    throw std::runtime_error("Cannot unzip item \"" + displayName(name) + "\" : " + why);
}

std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(le16(p)) | (static_cast<std::uint32_t>(le16(p + 2)) << 16);
}

std::uint64_t le64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// The archive as libzip reads it: one descriptor, positioned reads and a few read-ahead windows,
// so that libzip's many small reads (headers, inflating in pieces) cost no system call each. A file
// that shrinks meanwhile gives short reads, which libzip reports as damage.
class ArchiveSource
{
public:
    static zip_source_t* open(const std::string& path, zip_error_t* error)
    {
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat st = {};
        // An empty file is no archive (libzip would take it for one without entries).
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
            return nullptr;
        auto* self = new ArchiveSource(fd.release(), static_cast<std::uint64_t>(st.st_size));
        zip_source_t* source = zip_source_function_create(&ArchiveSource::callback, self, error);
        if (!source)
            delete self;
        return source;
    }

private:
    static constexpr std::size_t kWindow = 128u << 10;

    ArchiveSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) { zip_error_init(&m_error); }
    ~ArchiveSource()
    {
        ::close(m_fd);
        zip_error_fini(&m_error);
    }

    static zip_int64_t callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto* self = static_cast<ArchiveSource*>(userdata);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_READ:
            return self->read(static_cast<std::uint8_t*>(data), len);
        case ZIP_SOURCE_STAT: {
            if (len < sizeof(zip_stat_t)) {
                zip_error_set(&self->m_error, ZIP_ER_INVAL, 0);
                return -1;
            }
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = self->m_size;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->m_error, data, len);
        case ZIP_SOURCE_FREE:
            delete self;
            return 0;
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t to = zip_source_seek_compute_offset(self->m_pos, self->m_size, data,
                                                                  len, &self->m_error);
            if (to < 0)
                return -1;
            self->m_pos = static_cast<std::uint64_t>(to);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(self->m_pos);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&self->m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    // Reads at `offset` as far as the file goes; -1 on a read error.
    zip_int64_t readAt(std::uint8_t* out, std::size_t count, std::uint64_t offset)
    {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n =
                ::pread(m_fd, out + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                zip_error_set(&m_error, ZIP_ER_READ, errno);
                return -1;
            }
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return static_cast<zip_int64_t>(done);
    }

    zip_int64_t read(std::uint8_t* out, zip_uint64_t len)
    {
        if (m_pos >= m_size)
            return 0;
        const auto count = static_cast<std::size_t>(std::min<zip_uint64_t>(len, m_size - m_pos));
        zip_int64_t n;
        if (count >= kWindow / 2) {
            n = readAt(out, count, m_pos); // large reads go straight to the caller
        } else {
            Window* hit = nullptr;
            for (Window& w : m_windows) {
                if (m_pos >= w.start && m_pos + count <= w.start + w.length)
                    hit = &w;
            }
            if (!hit) {
                // Refill the window used longest ago: a stream and the reads of other entries
                // each keep their own.
                hit = &*std::min_element(
                    m_windows.begin(), m_windows.end(),
                    [](const Window& a, const Window& b) { return a.used < b.used; });
                if (!hit->data)
                    hit->data.reset(new std::uint8_t[kWindow]);
                const zip_int64_t got = readAt(hit->data.get(), kWindow, m_pos);
                if (got < 0)
                    return -1;
                hit->start = m_pos;
                hit->length = static_cast<std::size_t>(got);
            }
            hit->used = ++m_clock;
            n = static_cast<zip_int64_t>(
                std::min<std::uint64_t>(count, hit->start + hit->length - m_pos));
            std::memcpy(out, hit->data.get() + (m_pos - hit->start), static_cast<std::size_t>(n));
        }
        if (n > 0)
            m_pos += static_cast<std::uint64_t>(n);
        return n;
    }

    struct Window
    {
        std::unique_ptr<std::uint8_t[]> data;
        std::uint64_t start = 0;
        std::size_t length = 0;
        std::uint64_t used = 0;
    };

    int m_fd;
    std::uint64_t m_size;
    std::uint64_t m_pos = 0;
    std::array<Window, 4> m_windows;
    std::uint64_t m_clock = 0;
    zip_error_t m_error;
};

// Reads byte ranges of a file through one window, for the central directory walk below.
class RangeReader
{
public:
    explicit RangeReader(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}

    const std::uint8_t* at(std::uint64_t offset, std::size_t count)
    {
        if (offset > m_size || count > m_size - offset)
            return nullptr;
        if (offset >= m_start && offset - m_start + count <= m_buffer.size())
            return m_buffer.data() + (offset - m_start);
        std::size_t want = std::max<std::size_t>(count, 256u << 10);
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, m_size - offset));
        m_buffer.resize(want);
        std::size_t done = 0;
        while (done < want) {
            const ssize_t n = ::pread(m_fd, m_buffer.data() + done, want - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_buffer.clear();
                return nullptr;
            }
            done += static_cast<std::size_t>(n);
        }
        m_start = offset;
        return m_buffer.data();
    }

private:
    int m_fd;
    std::uint64_t m_size;
    std::uint64_t m_start = 0;
    std::vector<std::uint8_t> m_buffer;
};

// libzip replaces a NUL inside a stored name with a blank (or cuts a Unicode-path name short),
// so a name that holds one cannot be seen through its interface. Walk the central directory
// ourselves, only to flag those entries; libzip has already checked the structure. Returns one
// flag per entry, or nothing when the directory could not be followed.
std::vector<bool> entriesWithNulInName(const std::string& archive, std::uint64_t count)
{
    FileDescriptor fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st = {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || st.st_size < 22)
        return {};
    const auto size = static_cast<std::uint64_t>(st.st_size);
    RangeReader in(fd.get(), size);

    const std::uint64_t tailSize = std::min<std::uint64_t>(size, 22 + 0xffff);
    const std::uint8_t* tail = in.at(size - tailSize, static_cast<std::size_t>(tailSize));
    if (!tail)
        return {};
    std::uint64_t eocd = 0;
    bool found = false;
    for (std::uint64_t i = tailSize - 22 + 1; i-- > 0;) {
        if (le32(tail + i) == 0x06054b50 && i + 22 + le16(tail + i + 20) == tailSize) {
            eocd = size - tailSize + i;
            found = true;
            break;
        }
    }
    if (!found)
        return {};
    const std::uint8_t* e = in.at(eocd, 22);
    if (!e)
        return {};
    std::uint64_t records = le16(e + 10);
    std::uint64_t cdOffset = le32(e + 16);
    if (records == 0xffff || le32(e + 12) == 0xffffffff || cdOffset == 0xffffffff) {
        const std::uint8_t* locator = eocd >= 20 ? in.at(eocd - 20, 20) : nullptr;
        if (!locator || le32(locator) != 0x07064b50)
            return {};
        const std::uint8_t* e64 = in.at(le64(locator + 8), 56);
        if (!e64 || le32(e64) != 0x06064b50)
            return {};
        records = le64(e64 + 32);
        cdOffset = le64(e64 + 48);
    }
    if (records != count)
        return {};

    std::vector<bool> flagged(static_cast<std::size_t>(count), false);
    std::uint64_t offset = cdOffset;
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint8_t* h = in.at(offset, 46);
        if (!h || le32(h) != 0x02014b50)
            return {};
        const std::size_t nameLen = le16(h + 28);
        const std::size_t extraLen = le16(h + 30);
        const std::size_t commentLen = le16(h + 32);
        const std::uint8_t* v = in.at(offset + 46, nameLen + extraLen);
        if (!v)
            return {};
        bool nul = std::memchr(v, 0, nameLen) != nullptr;
        const std::uint8_t* x = v + nameLen;
        const std::uint8_t* end = x + extraLen;
        while (!nul && end - x >= 4) {
            const std::size_t len = le16(x + 2);
            if (len > static_cast<std::size_t>(end - x - 4))
                break;
            // Unicode path field: version, CRC-32 of the plain name, then the name.
            if (le16(x) == 0x7075 && len > 5)
                nul = std::memchr(x + 4 + 5, 0, len - 5) != nullptr;
            x += 4 + len;
        }
        flagged[static_cast<std::size_t>(k)] = nul;
        offset += 46 + nameLen + extraLen + commentLen;
    }
    return flagged;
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

bool hasControlCharacter(const std::string& name)
{
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Splits a stored name into the parts of a relative path below the output folder. "\" counts as
// a separator too (archives made on Windows); empty and "." parts are dropped. Refuses names that
// could leave the folder or confuse a file system: "..", absolute paths, drive letters, control
// characters.
bool splitEntryName(const std::string& name, std::vector<std::string>& parts, bool& isFolder)
{
    parts.clear();
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return false;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return false;
    if (hasControlCharacter(name))
        return false;
    isFolder = name.back() == '/' || name.back() == '\\';
    std::size_t begin = 0;
    while (begin <= name.size()) {
        std::size_t end = name.find_first_of("/\\", begin);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(begin, end - begin);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        begin = end + 1;
    }
    return isFolder || !parts.empty();
}

struct Entry
{
    zip_uint64_t index = 0;
    std::string name;
    std::vector<std::string> parts;
    bool isFolder = false;
    zip_uint64_t size = 0;
    zip_uint64_t compSize = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    bool hasMtime = false;
    time_t mtime = 0;
    bool hasMode = false;
    mode_t mode = 0;
};

std::string joinParts(const std::vector<std::string>& parts, std::size_t count)
{
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            s += '/';
        s += parts[i];
    }
    return s;
}

// Holds the chain of open folders of the current entry, so that consecutive entries of one
// folder cost no lookups. Each level is opened with O_NOFOLLOW below the output folder: a link
// that already exists inside it is never followed.
class FolderChain
{
public:
    explicit FolderChain(int root) : m_root(root) {}
    ~FolderChain() { truncate(0); }
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;

    // Opens (creating when missing) the first `count` parts as folders; returns the last one.
    // A failure names `path`, the entry's own output path.
    int open(const std::vector<std::string>& parts, std::size_t count, const std::string& path)
    {
        std::size_t same = 0;
        while (same < count && same < m_names.size() && m_names[same] == parts[same])
            ++same;
        truncate(same);
        for (std::size_t i = same; i < count; ++i) {
            const int parent = i == 0 ? m_root : m_fds[i - 1];
            const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
            int fd = ::openat(parent, parts[i].c_str(), flags);
            if (fd < 0 && errno == ENOENT) {
                if (::mkdirat(parent, parts[i].c_str(), 0777) == 0 || errno == EEXIST)
                    fd = ::openat(parent, parts[i].c_str(), flags);
            }
            if (fd < 0)
                failCreate(path);
            m_names.push_back(parts[i]);
            m_fds.push_back(fd);
        }
        return count == 0 ? m_root : m_fds[count - 1];
    }

private:
    void truncate(std::size_t keep)
    {
        while (m_fds.size() > keep) {
            ::close(m_fds.back());
            m_fds.pop_back();
            m_names.pop_back();
        }
    }

    int m_root;
    std::vector<std::string> m_names;
    std::vector<int> m_fds;
};

void setTimes(int fd, const Entry& e)
{
    if (!e.hasMtime)
        return;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = e.mtime;
    times[1].tv_nsec = 0;
    // Best effort, as for a folder's mode: the content is what the install needs.
    (void)::futimens(fd, times);
}

mode_t fileMode(const Entry& e)
{
    return e.hasMode ? e.mode : 0666;
}

std::string temporaryName()
{
    static std::atomic<unsigned> counter{0};
    return ".kvunzip-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// One output file. A new name is created with O_EXCL and written in place; an existing one is
// written to a temporary file beside it and renamed over it at the end, so a failure leaves the
// old file as it was and an existing link at that name is replaced, never followed.
class OutputFile
{
public:
    // `mode` is the new file's mode before the umask.
    OutputFile(int folder, std::string leaf, std::string path, mode_t mode)
        : m_folder(folder), m_leaf(std::move(leaf)), m_path(std::move(path))
    {
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        m_fd = ::openat(m_folder, m_leaf.c_str(), flags, mode);
        if (m_fd >= 0)
            return;
        if (errno != EEXIST)
            failCreate(m_path);
        struct stat st = {};
        if (::fstatat(m_folder, m_leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISDIR(st.st_mode))
            failCreate(m_path);
        // A file the user made read-only stays untouched, as writing into it would.
        if (S_ISREG(st.st_mode) && ::faccessat(m_folder, m_leaf.c_str(), W_OK, AT_EACCESS) != 0)
            failCreate(m_path);
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_temp = temporaryName();
            m_fd = ::openat(m_folder, m_temp.c_str(), flags, mode);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
        if (m_fd < 0)
            failCreate(m_path);
    }

    ~OutputFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_done)
            ::unlinkat(m_folder, m_temp.empty() ? m_leaf.c_str() : m_temp.c_str(), 0);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const std::uint8_t* data, std::size_t count)
    {
        while (count > 0) {
            const ssize_t n = ::write(m_fd, data, std::min<std::size_t>(count, 1u << 30));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                failCreate(m_path);
            data += n;
            count -= static_cast<std::size_t>(n);
        }
    }

    void commit(const Entry& e)
    {
        setTimes(m_fd, e);
        const int rc = ::close(m_fd);
        m_fd = -1;
        if (rc != 0)
            failCreate(m_path);
        if (!m_temp.empty() && ::renameat(m_folder, m_temp.c_str(), m_folder, m_leaf.c_str()) != 0)
            failCreate(m_path);
        m_done = true;
    }

private:
    int m_folder;
    std::string m_leaf;
    std::string m_path;
    std::string m_temp;
    int m_fd = -1;
    bool m_done = false;
};

// The memory of the fast path: one mapping of the whole budget, touched only as far as it is
// used and reused from entry to entry, handed out first-fit in whole pages.
class Arena
{
public:
    explicit Arena(std::uint64_t size) : m_size(static_cast<std::size_t>(size) & ~(kPage - 1))
    {
        void* p = ::mmap(nullptr, std::max(m_size, kPage), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        m_data = static_cast<std::uint8_t*>(p);
        if (m_size)
            m_free.emplace(0, m_size);
    }
    ~Arena() { ::munmap(m_data, std::max(m_size, kPage)); }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    static std::size_t rounded(std::size_t count) { return (count + kPage - 1) & ~(kPage - 1); }

    // Room for `count` bytes (rounded() of them are taken), or nothing while it is all in use.
    std::uint8_t* take(std::size_t count)
    {
        const std::size_t size = std::max(rounded(count), kPage);
        for (auto it = m_free.begin(); it != m_free.end(); ++it) {
            if (it->second < size)
                continue;
            const std::size_t at = it->first;
            const std::size_t left = it->second - size;
            m_free.erase(it);
            if (left)
                m_free.emplace(at + size, left);
            return m_data + at;
        }
        return nullptr;
    }

    void give(std::uint8_t* p, std::size_t count)
    {
        std::size_t at = static_cast<std::size_t>(p - m_data);
        std::size_t size = std::max(rounded(count), kPage);
        auto next = m_free.lower_bound(at);
        if (next != m_free.end() && at + size == next->first) {
            size += next->second;
            next = m_free.erase(next);
        }
        if (next != m_free.begin()) {
            auto before = std::prev(next);
            if (before->first + before->second == at) {
                at = before->first;
                size += before->second;
                m_free.erase(before);
            }
        }
        m_free.emplace(at, size);
    }

private:
    static constexpr std::size_t kPage = 4096;
    std::size_t m_size;
    std::uint8_t* m_data;
    std::map<std::size_t, std::size_t> m_free; // offset -> length
};

// Whether an entry takes the fast path: its inflated bytes, and for a deflated entry its
// compressed bytes after them, held in memory together within the budget.
bool fitsInMemory(const Entry& e, std::uint64_t budget)
{
    if (e.method == ZIP_CM_STORE)
        return e.size <= budget;
    return e.compSize <= budget && e.size <= budget - e.compSize;
}

std::uint64_t memoryNeed(const Entry& e)
{
    return e.method == ZIP_CM_STORE ? e.size : e.size + e.compSize;
}

// Inflates with libdeflate in one call into exactly the declared size (data that would inflate
// to more fails) and checks size and CRC-32. `buffer` holds the inflated bytes, followed by the
// compressed ones for a deflated entry.
bool inflateAndCheck(libdeflate_decompressor* inflater, const Entry& e, std::uint8_t* buffer)
{
    const auto size = static_cast<std::size_t>(e.size);
    if (e.method == ZIP_CM_DEFLATE) {
        std::size_t actual = 0;
        const libdeflate_result r = libdeflate_deflate_decompress(
            inflater, buffer + size, static_cast<std::size_t>(e.compSize), buffer, size, &actual);
        if (r != LIBDEFLATE_SUCCESS || actual != size)
            return false;
    }
    return libdeflate_crc32(0, buffer, size) == e.crc;
}

using Inflater = std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)>;

Inflater newInflater()
{
    Inflater inflater(libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater)
        throw std::bad_alloc();
    return inflater;
}

} // namespace

struct TUnZipper::Impl
{
    std::string archive;
    std::string output;
    std::function<void(std::size_t, std::size_t)> progress;
    std::uint64_t streamThreshold = kDefaultStreamThreshold;

    zip_t* za = nullptr;
    std::size_t count = 0;
    std::vector<bool> nulNames;

    ~Impl() { close(); }

    void close()
    {
        if (za)
            zip_discard(za);
        za = nullptr;
        count = 0;
        nulNames.clear();
    }

    std::vector<Entry> plan();
};

// Reads and checks every entry of the central directory before anything is written, so that an
// archive with a refused entry or one of an unsupported kind leaves the output folder untouched.
std::vector<Entry> TUnZipper::Impl::plan()
{
    const mode_t umaskBits = currentUmask();
    std::vector<Entry> entries;
    entries.reserve(count);
    std::unordered_set<std::string> seen;
    seen.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            failOpen(archive);
        Entry e;
        e.index = i;
        e.name = st.name;
        // The stored bytes are checked for control characters too: libzip shows a name that is
        // not marked UTF-8 through code page 437, which turns them into symbols.
        const char* raw = zip_get_name(za, i, ZIP_FL_ENC_RAW);
        if ((i < nulNames.size() && nulNames[i]) || !raw || hasControlCharacter(raw) ||
            !splitEntryName(e.name, e.parts, e.isFolder))
            failItem(e.name, "unsafe path.");

        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(za, i, 0, &opsys, &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX) {
            const auto unixMode = static_cast<mode_t>(attributes >> 16);
            if (S_ISLNK(unixMode))
                failItem(e.name, "symbolic links are not supported.");
            // Set-user-id, set-group-id and sticky are never taken from an archive; the user's
            // umask applies as for any new file (archive writers often store 0666 by default).
            e.mode = unixMode & 0777 & ~umaskBits;
            e.hasMode = (unixMode & 0777) != 0;
        }
        if (!seen.insert(joinParts(e.parts, e.parts.size())).second)
            failItem(e.name, "duplicate name.");

        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            failItem(e.name, "encryption is not supported.");
        if (!(st.valid & ZIP_STAT_COMP_METHOD) || !(st.valid & ZIP_STAT_SIZE) ||
            !(st.valid & ZIP_STAT_COMP_SIZE) || !(st.valid & ZIP_STAT_CRC))
            failDamaged(e.name);
        e.method = st.comp_method;
        if (!e.isFolder && e.method != ZIP_CM_STORE && e.method != ZIP_CM_DEFLATE)
            throw std::runtime_error("Unsupported compression format " + std::to_string(e.method));
        e.size = st.size;
        e.compSize = st.comp_size;
        e.crc = st.crc;
        e.hasMtime = (st.valid & ZIP_STAT_MTIME) != 0;
        e.mtime = st.mtime;
        entries.push_back(std::move(e));
    }
    return entries;
}

namespace {

// Extracts the entries with two workers: the calling thread and one more (only the caller
// without a second processor). Each worker takes the next entries in archive order, as memory
// allows, and prepares them: reads the compressed bytes under the archive lock (libzip is not
// thread-safe), inflates and checks them. It creates an entry's file once every earlier entry has
// been checked and has its file; the bulk of the writing then overlaps with the other worker's.
// A damaged entry is never written, and a damaged entry or a file that cannot be created stops
// the run with the same files written as a one-by-one run would leave. Only when writing into a
// created file fails (a full disk) may an entry the other worker writes at that moment still be
// completed. Large entries stream when their turn comes. Progress is reported on the calling
// thread only.
class Extraction
{
public:
    Extraction(zip_t* za, const std::vector<Entry>& entries, int root, const std::string& output,
               std::uint64_t budget)
        : m_za(za), m_entries(entries), m_root(root), m_output(output), m_budget(budget),
          m_arena(arenaSize(entries, budget)), m_steps(entries.size(), 0)
    {
    }

    void run(const std::function<void(std::size_t, std::size_t)>& progress)
    {
        m_progress = &progress;
        Worker first(m_root);
        std::unique_ptr<Worker> second;
        std::thread thread;
        if (std::thread::hardware_concurrency() > 1 && m_entries.size() > 1) {
            try {
                second = std::make_unique<Worker>(m_root);
                thread = std::thread([this, &second] { work(*second, false); });
            } catch (...) {
                second.reset(); // one worker does it all
            }
        }
        work(first, true);
        if (thread.joinable())
            thread.join();
        report();
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    // A large entry streamed ahead of its turn into a temporary file in the output folder,
    // moved into place when its turn comes, removed otherwise.
    struct Staged
    {
        Staged(int root, std::string name) : root(root), name(std::move(name)) {}
        ~Staged()
        {
            if (!placed)
                ::unlinkat(root, name.c_str(), 0);
        }
        Staged(const Staged&) = delete;
        Staged& operator=(const Staged&) = delete;
        int root;
        std::string name;
        bool placed = false;
    };

    // An entry a worker has taken: for the fast path with its room in the arena, inflated and
    // checked (`ok`) before its turn comes; a large one possibly streamed ahead.
    struct Taken
    {
        std::size_t index;
        std::uint8_t* room;
        bool ok;
        std::shared_ptr<Staged> staged;
    };

    struct Worker
    {
        explicit Worker(int root) : chain(root), inflater(newInflater()) {}
        FolderChain chain;
        Inflater inflater;
        std::deque<Taken> taken;
        std::unique_ptr<std::uint8_t[]> chunk;
    };

    // Entries one worker prepares ahead of its turn, at most.
    static constexpr std::size_t kAhead = 4096;

    // The budget, or less when the entries of the fast path need less together; never less than
    // the largest of them.
    static std::uint64_t arenaSize(const std::vector<Entry>& entries, std::uint64_t budget)
    {
        std::uint64_t total = 0;
        std::uint64_t largest = 0;
        for (const Entry& e : entries) {
            if (e.isFolder || !fitsInMemory(e, budget))
                continue;
            const std::uint64_t room = Arena::rounded(static_cast<std::size_t>(memoryNeed(e)));
            largest = std::max(largest, room);
            total = std::min(budget, total + room + 4096);
        }
        return std::max(total, largest);
    }

    bool inMemory(const Entry& e) const { return !e.isFolder && fitsInMemory(e, m_budget); }

    void work(Worker& w, bool reporting)
    {
        std::size_t current = 0; // the entry a failure belongs to
        try {
            std::unique_lock<std::mutex> lock(m_mutex);
            for (;;) {
                // Write (or stream, or make) the oldest entry taken once its turn has come.
                if (!w.taken.empty()) {
                    const Taken head = w.taken.front();
                    current = head.index;
                    if (m_failedAt < head.index || !head.ok)
                        break; // this and all later ones stay unwritten
                    if (m_ready >= head.index) {
                        lock.unlock();
                        const bool done = extract(w, head);
                        lock.lock();
                        if (!done)
                            continue; // an earlier entry failed meanwhile
                        w.taken.pop_front();
                        if (head.room)
                            giveBack(head);
                        ++m_completed;
                        m_changed.notify_all();
                        if (reporting) {
                            lock.unlock();
                            report();
                            lock.lock();
                        }
                        continue;
                    }
                    // A large entry whose turn has not come: stream it ahead meanwhile.
                    if (!head.room && !head.staged && !m_entries[head.index].isFolder) {
                        lock.unlock();
                        std::shared_ptr<Staged> staged;
                        try {
                            staged = stage(w, head.index);
                        } catch (...) {
                            fail(head.index, std::current_exception());
                        }
                        if (staged)
                            mark(head.index, Checked);
                        lock.lock();
                        w.taken.front().staged = staged;
                        w.taken.front().ok = staged != nullptr;
                        continue;
                    }
                }
                // Otherwise take and prepare the next entry, when memory and the limit allow.
                const bool more = m_next < m_entries.size() && m_next < m_failedAt;
                if (!more && w.taken.empty())
                    break;
                if (more && w.taken.size() < kAhead) {
                    const std::size_t index = m_next;
                    const Entry& e = m_entries[index];
                    // A large entry is taken only by a worker free to start on it at once, so
                    // that two of them in a row stream side by side.
                    const bool large = !e.isFolder && !inMemory(e);
                    std::uint8_t* room = nullptr;
                    if ((large && w.taken.empty()) || e.isFolder ||
                        (!large && (room = m_arena.take(roomNeed(index))))) {
                        if (room)
                            ++m_rooms;
                        ++m_next;
                        current = index;
                        w.taken.push_back({index, room, true, nullptr});
                        if (room) {
                            lock.unlock();
                            const bool ok = prepare(w, e, room);
                            if (ok)
                                mark(index, Checked);
                            else
                                fail(index, damaged(e));
                            lock.lock();
                            w.taken.back().ok = ok;
                        }
                        continue;
                    }
                    if (!large && m_rooms == 0)
                        throw std::bad_alloc(); // cannot be: an empty arena holds any entry
                }
                m_changed.wait(lock);
            }
            // Give back what is left: entries after a failure.
            for (const Taken& t : w.taken) {
                if (t.room)
                    giveBack(t);
            }
            w.taken.clear();
            m_changed.notify_all();
        } catch (...) {
            fail(current, std::current_exception());
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const Taken& t : w.taken) {
                if (t.room)
                    giveBack(t);
            }
            w.taken.clear();
            m_changed.notify_all();
        }
    }

    void giveBack(const Taken& t)
    {
        m_arena.give(t.room, roomNeed(t.index));
        --m_rooms;
    }

    std::size_t roomNeed(std::size_t index) const
    {
        return static_cast<std::size_t>(memoryNeed(m_entries[index]));
    }

    static std::exception_ptr damaged(const Entry& e)
    {
        try {
            failDamaged(e.name);
        } catch (...) {
            return std::current_exception();
        }
    }

    // Reads the compressed bytes into `room` after the space for the inflated ones, inflates and
    // checks them.
    bool prepare(Worker& w, const Entry& e, std::uint8_t* room)
    {
        if (e.method == ZIP_CM_STORE && e.compSize != e.size)
            return false;
        std::uint8_t* in =
            e.method == ZIP_CM_STORE ? room : room + static_cast<std::size_t>(e.size);
        zip_uint64_t done = 0;
        {
            std::lock_guard<std::mutex> archive(m_archive);
            zip_file_t* zf = zip_fopen_index(m_za, e.index, ZIP_FL_COMPRESSED);
            if (!zf)
                return false;
            while (done < e.compSize) {
                const zip_int64_t n = zip_fread(zf, in + done, e.compSize - done);
                if (n <= 0)
                    break;
                done += static_cast<zip_uint64_t>(n);
            }
            zip_fclose(zf);
        }
        return done == e.compSize && inflateAndCheck(w.inflater.get(), e, room);
    }

    // The entry's turn has come: its folder, its file from the checked bytes, its stream, or the
    // file streamed ahead moved into place. False when an earlier entry failed meanwhile.
    bool extract(Worker& w, const Taken& t)
    {
        const Entry& e = m_entries[t.index];
        const std::string path = m_output + joinParts(e.parts, e.parts.size());
        if (e.isFolder) {
            w.chain.open(e.parts, e.parts.size(), path);
            mark(t.index, Checked | Created);
        } else if (t.room) {
            OutputFile file(w.chain.open(e.parts, e.parts.size() - 1, path), e.parts.back(), path,
                            fileMode(e));
            mark(t.index, Created); // later entries need not wait for the writing
            file.write(t.room, static_cast<std::size_t>(e.size));
            file.commit(e);
        } else if (t.staged) {
            const int folder = w.chain.open(e.parts, e.parts.size() - 1, path);
            const char* leaf = e.parts.back().c_str();
            struct stat st = {};
            if (::fstatat(folder, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                (S_ISDIR(st.st_mode) ||
                 (S_ISREG(st.st_mode) && ::faccessat(folder, leaf, W_OK, AT_EACCESS) != 0)))
                failCreate(path); // as OutputFile would
            if (::renameat(m_root, t.staged->name.c_str(), folder, leaf) != 0)
                failCreate(path);
            t.staged->placed = true;
            mark(t.index, Created);
        } else {
            OutputFile file(w.chain.open(e.parts, e.parts.size() - 1, path), e.parts.back(), path,
                            fileMode(e));
            mark(t.index, Created);
            if (!streamInto(w, t.index, file))
                return false;
            mark(t.index, Checked);
        }
        return true;
    }

    // Streams a large entry into a temporary file in the output folder before its turn; nothing
    // when an earlier entry fails meanwhile.
    std::shared_ptr<Staged> stage(Worker& w, std::size_t index)
    {
        const Entry& e = m_entries[index];
        const std::string path = m_output + joinParts(e.parts, e.parts.size());
        std::string name;
        for (int attempt = 0; attempt < 100; ++attempt) {
            name = temporaryName();
            struct stat st = {};
            if (::fstatat(m_root, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                break;
        }
        OutputFile file(m_root, name, path, fileMode(e)); // fails if the name was taken meanwhile
        if (!streamInto(w, index, file))
            return nullptr;
        return std::make_shared<Staged>(m_root, name);
    }

    enum Step : char { Checked = 1, Created = 2 };

    // An entry's turn comes when every entry before it is checked and has its file or folder.
    void mark(std::size_t index, char step)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_steps[index] = static_cast<char>(m_steps[index] | step);
        while (m_ready < m_entries.size() && m_steps[m_ready] == (Checked | Created))
            ++m_ready;
        m_changed.notify_all();
    }

    // Keeps the failure of the earliest entry.
    void fail(std::size_t index, std::exception_ptr error)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (index < m_failedAt) {
            m_failedAt = index;
            m_error = error;
        }
        m_changed.notify_all();
    }

    void report()
    {
        std::size_t completed;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            completed = m_completed;
        }
        for (; m_reported < completed; ++m_reported) {
            if (*m_progress)
                (*m_progress)(m_reported + 1, m_entries.size());
        }
    }

    // Large entries: libzip's own inflating stream in chunks, read to its end so that libzip
    // checks size and CRC-32 itself; we count and check both as well, and stop as soon as the
    // data runs past the declared size. The archive is locked for each libzip call only, so the
    // other worker goes on meanwhile. Commits the file; false (file left unfinished, so removed)
    // when an earlier entry fails meanwhile.
    bool streamInto(Worker& w, std::size_t index, OutputFile& file)
    {
        const Entry& e = m_entries[index];
        if (!w.chunk)
            w.chunk.reset(new std::uint8_t[kStreamChunk]);
        std::uint8_t* chunk = w.chunk.get();
        const auto closer = [this](zip_file_t* f) {
            std::lock_guard<std::mutex> archive(m_archive);
            zip_fclose(f);
        };
        std::unique_ptr<zip_file_t, decltype(closer)> zf(nullptr, closer);
        {
            std::lock_guard<std::mutex> archive(m_archive);
            zf.reset(zip_fopen_index(m_za, e.index, 0));
        }
        if (!zf)
            failDamaged(e.name);
        zip_uint64_t total = 0;
        std::uint32_t crc = 0;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_failedAt < index)
                    return false;
            }
            zip_int64_t n;
            {
                std::lock_guard<std::mutex> archive(m_archive);
                n = zip_fread(zf.get(), chunk, kStreamChunk);
            }
            if (n < 0)
                failDamaged(e.name);
            if (n == 0)
                break;
            total += static_cast<zip_uint64_t>(n);
            if (total > e.size)
                failDamaged(e.name);
            crc = libdeflate_crc32(crc, chunk, static_cast<std::size_t>(n));
            file.write(chunk, static_cast<std::size_t>(n));
        }
        if (total != e.size || crc != e.crc)
            failDamaged(e.name);
        file.commit(e);
        return true;
    }

    zip_t* m_za;
    const std::vector<Entry>& m_entries;
    int m_root;
    const std::string& m_output;
    std::uint64_t m_budget;
    Arena m_arena; // guarded by m_mutex
    const std::function<void(std::size_t, std::size_t)>* m_progress = nullptr;
    std::size_t m_reported = 0; // calling thread only

    std::mutex m_archive; // every libzip call
    std::mutex m_mutex;   // everything below
    std::condition_variable m_changed;
    std::size_t m_next = 0;  // the next entry to take
    std::size_t m_ready = 0; // every entry before it is checked and created
    std::vector<char> m_steps;
    std::size_t m_failedAt = std::numeric_limits<std::size_t>::max();
    std::exception_ptr m_error;
    std::size_t m_completed = 0;
    std::size_t m_rooms = 0; // entries holding room in the arena
};

} // namespace

TUnZipper::TUnZipper() : d(new Impl) {}

TUnZipper::~TUnZipper() = default;

void TUnZipper::setFileName(const std::string& archivePath)
{
    d->close();
    d->archive = archivePath;
}

void TUnZipper::setOutputPath(const std::string& folder)
{
    // An empty folder stays empty (the current folder): a separator alone would be the root.
    d->output = folder;
    if (!folder.empty() && folder.back() != '/')
        d->output += '/';
}

void TUnZipper::setProgress(std::function<void(std::size_t, std::size_t)> progress)
{
    d->progress = std::move(progress);
}

void TUnZipper::setStreamThreshold(std::uint64_t bytes)
{
    d->streamThreshold = bytes;
}

void TUnZipper::Examine()
{
    d->close();
    zip_error_t error;
    zip_error_init(&error);
    if (zip_source_t* source = ArchiveSource::open(d->archive, &error)) {
        d->za = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!d->za)
            zip_source_free(source);
    }
    zip_error_fini(&error);
    if (!d->za)
        failOpen(d->archive);
    const zip_int64_t n = zip_get_num_entries(d->za, 0);
    if (n < 0) {
        d->close();
        failOpen(d->archive);
    }
    d->count = static_cast<std::size_t>(n);
    d->nulNames = entriesWithNulInName(d->archive, d->count);
}

void TUnZipper::UnZipAllFiles()
{
    if (!d->za)
        Examine();
    const std::vector<Entry> entries = d->plan();

    const std::string root = d->output.empty() ? std::string(".") : d->output;
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    // The output folder itself may be a link: that is the user's choice.
    FileDescriptor rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (rootFd.get() < 0)
        failCreate(d->output);

    Extraction(d->za, entries, rootFd.get(), d->output, d->streamThreshold).run(d->progress);

    // Folder times and modes last, deepest first: writing into a folder changes its time, and a
    // folder without write permission must not stop its own content.
    std::vector<const Entry*> folders;
    for (const Entry& e : entries) {
        if (e.isFolder && !e.parts.empty())
            folders.push_back(&e);
    }
    std::stable_sort(folders.begin(), folders.end(), [](const Entry* a, const Entry* b) {
        return a->parts.size() > b->parts.size();
    });
    FolderChain chain(rootFd.get());
    for (const Entry* e : folders) {
        const int fd =
            chain.open(e->parts, e->parts.size(), d->output + joinParts(e->parts, e->parts.size()));
        if (e->hasMode)
            (void)::fchmod(fd, e->mode);
        setTimes(fd, *e);
    }
}

std::size_t TUnZipper::entryCount() const
{
    return d->count;
}
