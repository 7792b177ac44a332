#include "Unzipper.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>
#include <zip.h>

namespace {

// Compressed plus inflated bytes of one entry held in memory at most; larger entries stream.
// Keeps the unpacker's peak memory well under 64 MiB; every entry over 64 MiB always streams.
constexpr std::uint64_t kDefaultStreamThreshold = 48ull << 20;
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
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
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
    struct stat st
    {
    };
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
    // Best effort, as for the mode: the content is what the install needs.
    (void)::futimens(fd, times);
}

// One output file. A new name is created with O_EXCL and written in place; an existing one is
// written to a temporary file beside it and renamed over it at the end, so a failure leaves the
// old file as it was and an existing link at that name is replaced, never followed.
class OutputFile
{
public:
    OutputFile(int folder, std::string leaf, std::string path)
        : m_folder(folder), m_leaf(std::move(leaf)), m_path(std::move(path))
    {
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        m_fd = ::openat(m_folder, m_leaf.c_str(), flags, 0666);
        if (m_fd >= 0)
            return;
        if (errno != EEXIST)
            failCreate(m_path);
        struct stat st
        {
        };
        if (::fstatat(m_folder, m_leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISDIR(st.st_mode))
            failCreate(m_path);
        // A file the user made read-only stays untouched, as writing into it would.
        if (S_ISREG(st.st_mode) && ::faccessat(m_folder, m_leaf.c_str(), W_OK, AT_EACCESS) != 0)
            failCreate(m_path);
        static unsigned counter = 0;
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_temp = ".kvunzip-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
            m_fd = ::openat(m_folder, m_temp.c_str(), flags, 0666);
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
        if (e.hasMode)
            (void)::fchmod(m_fd, e.mode);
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

// A buffer that only grows, so that consecutive entries reuse the same pages.
class Buffer
{
public:
    std::uint8_t* reserve(std::size_t count)
    {
        if (count > m_capacity) {
            const std::size_t grown = std::max<std::size_t>(count, m_capacity + m_capacity / 2);
            m_data.reset(new std::uint8_t[std::max<std::size_t>(grown, 64u << 10)]);
            m_capacity = std::max<std::size_t>(grown, 64u << 10);
        }
        return m_data.get();
    }
    void release()
    {
        m_data.reset();
        m_capacity = 0;
    }

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_capacity = 0;
};

struct ZipFileCloser
{
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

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

    libdeflate_decompressor* inflater = nullptr;
    Buffer packed;
    Buffer plain;

    ~Impl()
    {
        close();
        if (inflater)
            libdeflate_free_decompressor(inflater);
    }

    void close()
    {
        if (za)
            zip_discard(za);
        za = nullptr;
        count = 0;
        nulNames.clear();
    }

    std::vector<Entry> plan();
    void extractFile(const Entry& e, int folder, const std::string& path);
    void extractInMemory(const Entry& e, int folder, const std::string& path);
    void extractStreaming(const Entry& e, int folder, const std::string& path);
};

// Reads and checks every entry of the central directory before anything is written, so that an
// archive with a refused entry or one of an unsupported kind leaves the output folder untouched.
std::vector<Entry> TUnZipper::Impl::plan()
{
    const mode_t umaskBits = ::umask(022);
    ::umask(umaskBits);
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

void TUnZipper::Impl::extractFile(const Entry& e, int folder, const std::string& path)
{
    const bool inMemory = e.method == ZIP_CM_STORE ? e.size <= streamThreshold
                                                   : e.compSize <= streamThreshold &&
                                                         e.size <= streamThreshold - e.compSize;
    if (inMemory)
        extractInMemory(e, folder, path);
    else
        extractStreaming(e, folder, path);
}

// The fast path: the compressed bytes in one buffer, inflated by libdeflate in one call and
// checked (size and CRC-32) before the output file is touched.
void TUnZipper::Impl::extractInMemory(const Entry& e, int folder, const std::string& path)
{
    if (e.method == ZIP_CM_STORE && e.compSize != e.size)
        failDamaged(e.name);
    std::uint8_t* in = packed.reserve(static_cast<std::size_t>(e.compSize));
    {
        ZipFile zf(zip_fopen_index(za, e.index, ZIP_FL_COMPRESSED));
        if (!zf)
            failDamaged(e.name);
        zip_uint64_t done = 0;
        while (done < e.compSize) {
            const zip_int64_t n = zip_fread(zf.get(), in + done, e.compSize - done);
            if (n <= 0)
                failDamaged(e.name);
            done += static_cast<zip_uint64_t>(n);
        }
    }
    const std::uint8_t* data = in;
    if (e.method == ZIP_CM_DEFLATE) {
        if (!inflater && !(inflater = libdeflate_alloc_decompressor()))
            throw std::bad_alloc();
        std::uint8_t* out = plain.reserve(static_cast<std::size_t>(e.size));
        std::size_t actual = 0;
        // Output space is exactly the declared size: data that would inflate to more fails.
        const libdeflate_result r =
            libdeflate_deflate_decompress(inflater, in, static_cast<std::size_t>(e.compSize), out,
                                          static_cast<std::size_t>(e.size), &actual);
        if (r != LIBDEFLATE_SUCCESS || actual != e.size)
            failDamaged(e.name);
        data = out;
    }
    const auto size = static_cast<std::size_t>(e.size);
    if (libdeflate_crc32(0, data, size) != e.crc)
        failDamaged(e.name);
    OutputFile file(folder, e.parts.back(), path);
    file.write(data, size);
    file.commit(e);
}

// Large entries: libzip's own inflating stream in chunks, read to its end so that libzip checks
// size and CRC-32 itself; we count and check both as well, and stop as soon as the data runs past
// the declared size. The unfinished output is removed on failure.
void TUnZipper::Impl::extractStreaming(const Entry& e, int folder, const std::string& path)
{
    ZipFile zf(zip_fopen_index(za, e.index, 0));
    if (!zf)
        failDamaged(e.name);
    std::uint8_t* chunk = plain.reserve(kStreamChunk);
    OutputFile file(folder, e.parts.back(), path);
    zip_uint64_t total = 0;
    std::uint32_t crc = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(zf.get(), chunk, kStreamChunk);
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
}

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
    int error = 0;
    d->za = zip_open(d->archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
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

    std::vector<const Entry*> folders;
    try {
        FolderChain chain(rootFd.get());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            const std::string path = d->output + joinParts(e.parts, e.parts.size());
            if (e.isFolder) {
                chain.open(e.parts, e.parts.size(), path);
                if (!e.parts.empty())
                    folders.push_back(&e);
            } else {
                d->extractFile(e, chain.open(e.parts, e.parts.size() - 1, path), path);
            }
            if (d->progress)
                d->progress(i + 1, entries.size());
        }
        // Folder times and modes last, deepest first: writing into a folder changes its time,
        // and a folder without write permission must not stop its own content.
        std::stable_sort(folders.begin(), folders.end(), [](const Entry* a, const Entry* b) {
            return a->parts.size() > b->parts.size();
        });
        for (const Entry* e : folders) {
            const int fd = chain.open(e->parts, e->parts.size(),
                                      d->output + joinParts(e->parts, e->parts.size()));
            if (e->hasMode)
                (void)::fchmod(fd, e->mode);
            setTimes(fd, *e);
        }
    } catch (...) {
        d->packed.release();
        d->plain.release();
        throw;
    }
    d->packed.release();
    d->plain.release();
}

std::size_t TUnZipper::entryCount() const
{
    return d->count;
}
