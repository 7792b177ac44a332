#include "Unzipper.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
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

// Compressed plus inflated bytes held in memory at most, for all entries under way together; an
// entry that needs more streams. With libzip's directory and our own, the whole unpacker stays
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

mode_t fileMode(const Entry& e)
{
    return e.hasMode ? e.mode : 0666;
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

// One allocation that is reused while it is large enough. Mapped straight from the system, so
// that releasing it gives the memory back at once (the heap would keep large freed blocks).
class Buffer
{
public:
    Buffer() = default;
    ~Buffer() { free(); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    std::uint8_t* reserve(std::size_t count)
    {
        if (count > m_capacity) {
            const std::size_t rounded = (count + 0xffff) & ~std::size_t(0xffff);
            // Growing keeps the pages already touched.
            void* p = m_data ? ::mremap(m_data, m_capacity, rounded, MREMAP_MAYMOVE)
                             : ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE,
                                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) {
                free();
                throw std::bad_alloc();
            }
            m_data = static_cast<std::uint8_t*>(p);
            m_capacity = rounded;
        }
        return m_data;
    }
    std::uint8_t* data() const { return m_data; }
    std::size_t capacity() const { return m_capacity; }

private:
    void free()
    {
        if (m_data)
            ::munmap(m_data, m_capacity);
        m_data = nullptr;
        m_capacity = 0;
    }

    std::uint8_t* m_data = nullptr;
    std::size_t m_capacity = 0;
};

struct ZipFileCloser
{
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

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

// One entry on the fast path: its compressed bytes, read by the unpacking thread, inflated by
// whichever thread claims it first, then written by the writer in archive order.
struct Job
{
    enum State { Read, Inflating, Inflated };

    const Entry* entry = nullptr;
    std::size_t position = 0;
    Buffer buffer;
    bool readOk = false;
    bool ok = false; // set by the thread that inflates, before `state` becomes Inflated
    std::atomic<int> state{Read};

    bool claim()
    {
        int expected = Read;
        return state.compare_exchange_strong(expected, Inflating);
    }
};

// Inflates with libdeflate in one call into exactly the declared size (data that would inflate
// to more fails) and checks size and CRC-32.
bool inflateAndCheck(libdeflate_decompressor* inflater, Job& job)
{
    const Entry& e = *job.entry;
    const auto size = static_cast<std::size_t>(e.size);
    std::uint8_t* out = job.buffer.data();
    if (e.method == ZIP_CM_DEFLATE) {
        std::size_t actual = 0;
        const libdeflate_result r = libdeflate_deflate_decompress(
            inflater, out + size, static_cast<std::size_t>(e.compSize), out, size, &actual);
        if (r != LIBDEFLATE_SUCCESS || actual != size)
            return false;
    }
    return libdeflate_crc32(0, out, size) == e.crc;
}

void inflateClaimed(libdeflate_decompressor* inflater, Job& job)
{
    job.ok = job.readOk && inflateAndCheck(inflater, job);
    job.state.store(Job::Inflated);
}

using Inflater = std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)>;

Inflater newInflater()
{
    Inflater inflater(libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater)
        throw std::bad_alloc();
    return inflater;
}

// Jobs and their buffers, reused from entry to entry. All buffers together stay within the
// budget, so memory is bounded however many jobs are under way.
class JobPool
{
public:
    explicit JobPool(std::uint64_t budget) : m_budget(budget) {}

    // A job with room for `need` bytes, or nothing while the jobs under way hold the budget.
    // Prefers the smallest idle buffer that fits, else grows the largest idle one (its pages
    // stay mapped), giving back other idle buffers only when the budget asks for it.
    Job* acquire(std::uint64_t need)
    {
        Job* best = nullptr;
        Job* largest = nullptr;
        for (Job* job : m_idle) {
            const std::size_t capacity = job->buffer.capacity();
            if (capacity >= need && (!best || capacity < best->buffer.capacity()))
                best = job;
            if (!largest || capacity > largest->buffer.capacity())
                largest = job;
        }
        if (best)
            return take(best);
        const auto heldAfter = [&] {
            return m_held - (largest ? largest->buffer.capacity() : 0) + need;
        };
        while (heldAfter() > m_budget && m_idle.size() > 1) {
            Job* victim = m_idle.front() == largest ? m_idle.back() : m_idle.front();
            take(victim);
            m_held -= victim->buffer.capacity();
            m_jobs.erase(std::find_if(m_jobs.begin(), m_jobs.end(),
                                      [victim](const auto& j) { return j.get() == victim; }));
        }
        if (heldAfter() > m_budget)
            return nullptr;
        if (largest)
            return take(largest);
        m_jobs.push_back(std::make_unique<Job>());
        return m_jobs.back().get();
    }

    // Room in the job's buffer for `need` bytes; acquire() has checked the budget.
    std::uint8_t* reserve(Job& job, std::size_t need)
    {
        const std::size_t before = job.buffer.capacity();
        std::uint8_t* p = job.buffer.reserve(need);
        m_held += job.buffer.capacity() - before;
        return p;
    }

    void release(Job* job)
    {
        job->entry = nullptr;
        job->readOk = job->ok = false;
        job->state.store(Job::Read);
        m_idle.push_back(job);
    }

private:
    Job* take(Job* job)
    {
        m_idle.erase(std::find(m_idle.begin(), m_idle.end(), job));
        return job;
    }

    std::uint64_t m_budget;
    std::uint64_t m_held = 0;
    std::vector<std::unique_ptr<Job>> m_jobs;
    std::vector<Job*> m_idle;
};

// Writes the entries handed over on a second thread, strictly in archive order, while the
// unpacking thread reads the next ones. Both threads inflate: the writer takes the oldest entry
// nobody has claimed whenever the next one to write is not ready. Stops at the first failure and
// keeps it. Without a second processor each entry is inflated and written at once on the
// caller's thread.
class Writer
{
public:
    Writer(FolderChain& chain, const std::string& output)
        : m_chain(chain), m_output(output), m_inflater(newInflater())
    {
        if (std::thread::hardware_concurrency() > 1)
            m_thread = std::thread([this] { run(); });
    }
    ~Writer()
    {
        if (m_thread.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_stop = true;
            }
            m_wake.notify_all();
            m_thread.join();
        }
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void push(Job* job)
    {
        if (!m_thread.joinable()) {
            if (job->claim())
                inflateClaimed(m_inflater.get(), *job);
            if (!m_error)
                writeOne(*job);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(job);
        }
        m_wake.notify_all();
    }

    // The unpacking thread has inflated a job the writer may be waiting for.
    void inflated()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
        }
        m_wake.notify_all();
    }

    // How many entries are written; with `wait`, first waits for one more than `known` (or a
    // failure, or nothing left to write).
    std::size_t written(std::size_t known, bool wait)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (wait) {
            m_done.wait(lock, [&] {
                return m_written != known || m_error || (m_queue.empty() && !m_busy);
            });
        }
        return m_written;
    }

    // Waits until every entry handed over is written, or writing has failed.
    void drain()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [&] { return m_error || (m_queue.empty() && !m_busy); });
    }

    std::exception_ptr error()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_error;
    }

private:
    Job* unclaimed() const
    {
        for (Job* job : m_queue) {
            if (job->state.load() == Job::Read)
                return job;
        }
        return nullptr;
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] {
                return m_stop || (!m_error && !m_queue.empty() &&
                                  (m_queue.front()->state.load() == Job::Inflated || unclaimed()));
            });
            if (m_stop)
                return;
            Job* job = m_queue.front();
            if (job->state.load() == Job::Inflated) {
                m_queue.pop_front();
                m_busy = true;
                lock.unlock();
                writeOne(*job);
                lock.lock();
                m_busy = false;
                m_done.notify_all();
                continue;
            }
            job = unclaimed();
            if (job && job->claim()) {
                lock.unlock();
                inflateClaimed(m_inflater.get(), *job);
                lock.lock();
            }
        }
    }

    // The entry's file, or the failure kept. Counted under the lock when threaded.
    void writeOne(const Job& job)
    {
        std::exception_ptr error;
        try {
            const Entry& e = *job.entry;
            if (!job.ok)
                failDamaged(e.name);
            const std::string path = m_output + joinParts(e.parts, e.parts.size());
            OutputFile file(m_chain.open(e.parts, e.parts.size() - 1, path), e.parts.back(), path,
                            fileMode(e));
            file.write(job.buffer.data(), static_cast<std::size_t>(e.size));
            file.commit(e);
        } catch (...) {
            error = std::current_exception();
        }
        std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
        if (m_thread.joinable())
            lock.lock();
        if (error)
            m_error = error;
        else
            ++m_written;
    }

    FolderChain& m_chain;
    const std::string& m_output;
    Inflater m_inflater;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Job*> m_queue;
    std::size_t m_written = 0;
    std::exception_ptr m_error;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

// Fast-path entries read ahead of the one being written, at most.
constexpr std::size_t kMaxPending = 64;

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
    void extractAll(const std::vector<Entry>& entries, FolderChain& chain);
    void readCompressed(Job& job, JobPool& pool);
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

// Extracts the entries in archive order. Fast-path entries go through a small pipeline: this
// thread reads the compressed bytes of the next entries as far as the memory budget allows and
// inflates when it cannot read on; the writer writes them strictly in order and inflates too when
// it would wait. An error therefore stops at the same entry, with the same files written, as a
// one-by-one run; a damaged entry is never written at all. Progress is reported on this thread.
void TUnZipper::Impl::extractAll(const std::vector<Entry>& entries, FolderChain& chain)
{
    const Inflater inflater = newInflater();
    JobPool pool(streamThreshold);
    Writer writer(chain, output); // declared after the pool: its thread stops before the buffers go
    std::deque<Job*> handedOver;  // to the writer, in order, until written
    std::size_t writtenSeen = 0;

    const auto report = [&](std::size_t position) {
        if (progress)
            progress(position + 1, entries.size());
    };
    // Takes back the buffers of written entries and reports them, in order.
    const auto reclaim = [&](bool wait) {
        const std::size_t written = writer.written(writtenSeen, wait);
        for (; writtenSeen < written; ++writtenSeen) {
            Job* job = handedOver.front();
            handedOver.pop_front();
            report(job->position);
            pool.release(job);
        }
    };
    // Inflates the oldest entry nobody has claimed; false when there is none.
    const auto inflateOne = [&] {
        for (Job* job : handedOver) {
            if (job->claim()) {
                inflateClaimed(inflater.get(), *job);
                writer.inflated();
                return true;
            }
        }
        return false;
    };
    // Everything handed over is written, or the first failure is thrown.
    const auto finish = [&] {
        while (!writer.error() && inflateOne())
            reclaim(false);
        writer.drain();
        reclaim(false);
        if (const std::exception_ptr error = writer.error())
            std::rethrow_exception(error);
    };

    for (std::size_t i = 0; i < entries.size() && !writer.error(); ++i) {
        const Entry& e = entries[i];
        if (e.isFolder || !fitsInMemory(e, streamThreshold)) {
            finish(); // the writer is idle from here: the folder chain is ours
            const std::string path = output + joinParts(e.parts, e.parts.size());
            if (e.isFolder)
                chain.open(e.parts, e.parts.size(), path);
            else
                extractStreaming(e, chain.open(e.parts, e.parts.size() - 1, path), path);
            report(i);
            continue;
        }
        Job* job = nullptr;
        while (!writer.error() && !(job = pool.acquire(memoryNeed(e)))) {
            if (handedOver.empty())
                throw std::bad_alloc(); // cannot happen: an idle pool frees all it holds
            reclaim(!inflateOne());
        }
        if (!job)
            break;
        job->entry = &e;
        job->position = i;
        readCompressed(*job, pool);
        handedOver.push_back(job);
        writer.push(job);
        if (handedOver.size() > kMaxPending)
            reclaim(!inflateOne());
        else
            reclaim(false);
    }
    finish();
}

// The compressed bytes exactly as stored, in one read into the job's buffer, after the room for
// the inflated bytes. A failure is kept in the job and reported when its turn comes.
void TUnZipper::Impl::readCompressed(Job& job, JobPool& pool)
{
    const Entry& e = *job.entry;
    job.readOk = false;
    if (e.method == ZIP_CM_STORE && e.compSize != e.size)
        return;
    std::uint8_t* out = pool.reserve(job, static_cast<std::size_t>(memoryNeed(e)));
    std::uint8_t* in = e.method == ZIP_CM_STORE ? out : out + static_cast<std::size_t>(e.size);
    ZipFile zf(zip_fopen_index(za, e.index, ZIP_FL_COMPRESSED));
    if (!zf)
        return;
    zip_uint64_t done = 0;
    while (done < e.compSize) {
        const zip_int64_t n = zip_fread(zf.get(), in + done, e.compSize - done);
        if (n <= 0)
            return;
        done += static_cast<zip_uint64_t>(n);
    }
    job.readOk = true;
}

// Large entries: libzip's own inflating stream in chunks, read to its end so that libzip checks
// size and CRC-32 itself; we count and check both as well, and stop as soon as the data runs past
// the declared size. The unfinished output is removed on failure.
void TUnZipper::Impl::extractStreaming(const Entry& e, int folder, const std::string& path)
{
    ZipFile zf(zip_fopen_index(za, e.index, 0));
    if (!zf)
        failDamaged(e.name);
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kStreamChunk]);
    std::uint8_t* chunk = buffer.get();
    OutputFile file(folder, e.parts.back(), path, fileMode(e));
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

    FolderChain chain(rootFd.get());
    d->extractAll(entries, chain);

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
