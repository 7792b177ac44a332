// The POSIX output side's journal files (small, written durably) and what it knows of the disk:
// the free space and whether names differ by letter case there.
#include "unzip/posix/OutputSink.h"

#include "unzip/posix/PosixIo.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace unpack {

using namespace posixio;

TextRead PosixOutputSink::readText(const std::string& rel, std::string& text)
{
    text.clear();
    const auto [parent, leaf] = splitLeaf(rel);
    const Handle dir(folder(parent));
    Fd fd(dir.get() < 0
              ? -1
              : ::openat(dir.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return errno == ENOENT && dir.get() >= 0 ? TextRead::Missing : TextRead::Foreign;
    struct stat st = {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_uid != ::geteuid() && st.st_uid != 0))
        return TextRead::Foreign;
    // Room for the whole text at once: a list of 200,000 files grown by doubling would take
    // twice its size for a moment.
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return TextRead::Foreign;
        if (n == 0)
            return TextRead::Read;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

bool PosixOutputSink::writeTextDurably(const std::string& rel, const std::string& text)
{
    const auto [parent, leaf] = splitLeaf(rel);
    const Handle dir(folder(parent));
    if (dir.get() < 0)
        return false;
    const std::string temp = leaf + ".new";
    ::unlinkat(dir.get(), temp.c_str(), 0);
    Fd fd(::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600));
    const bool ok = fd.get() >= 0 && writeAll(fd.get(), text.data(), text.size()) &&
                    ::fsync(fd.get()) == 0 &&
                    ::renameat(dir.get(), temp.c_str(), dir.get(), leaf.c_str()) == 0 &&
                    ::fsync(dir.get()) == 0;
    if (!ok)
        ::unlinkat(dir.get(), temp.c_str(), 0);
    return ok;
}

bool PosixOutputSink::appendDurably(const std::string& rel, const std::string& text)
{
    const auto [parent, leaf] = splitLeaf(rel);
    const Handle dir(folder(parent));
    Fd fd(dir.get() < 0
              ? -1
              : ::openat(dir.get(), leaf.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    return fd.get() >= 0 && writeAll(fd.get(), text.data(), text.size()) && ::fsync(fd.get()) == 0;
}

std::uint64_t PosixOutputSink::freeSpace()
{
    struct statvfs vfs = {};
    if (::fstatvfs(m_root, &vfs) != 0)
        return UINT64_MAX; // unknown: let the writing tell
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

std::uint64_t PosixOutputSink::freeEntries()
{
    struct statvfs vfs = {};
    // A file system that makes inodes as it needs them (btrfs) reports none at all.
    if (::fstatvfs(m_root, &vfs) != 0 || vfs.f_files == 0)
        return UINT64_MAX;
    return static_cast<std::uint64_t>(vfs.f_favail);
}

bool PosixOutputSink::windowsNames()
{
    struct statfs fs = {};
    if (::fstatfs(m_root, &fs) != 0)
        return false;
    // FAT, exFAT, NTFS (kernel drivers) and SMB shares; ntfs-3g shows as a FUSE disk and
    // follows POSIX rules there.
    static const unsigned long kWindowsKinds[] = {0x4d44, 0x2011bab0, 0x5346544e, 0x7366746e,
                                                  0x517b, 0xff534d42, 0xfe534d42};
    const auto kind = static_cast<unsigned long>(fs.f_type);
    return std::find(std::begin(kWindowsKinds), std::end(kWindowsKinds), kind) !=
           std::end(kWindowsKinds);
}

// Creates a name in lower case and looks for it in upper case.
bool PosixOutputSink::ignoresCase()
{
    const std::string lower = ".kvunzip-case";
    std::string upper = lower;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    Fd fd(::openat(m_root, lower.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600));
    if (fd.get() < 0)
        return false;
    struct stat st = {};
    const bool same = ::fstatat(m_root, upper.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::unlinkat(m_root, lower.c_str(), 0);
    return same;
}

} // namespace unpack
