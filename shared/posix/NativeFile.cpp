/*
 * Carries out the file calls through POSIX and hands failures back as errno values. replace()
 * never writes into the existing file: it fills a temporary beside it and renames that as the last
 * step, so a failure before then leaves the target untouched.
 */
#include "NativeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nativefile {

namespace {

Status fromStat(const struct stat& st)
{
    Status s;
    s.isDirectory = S_ISDIR(st.st_mode);
    s.isRegular = S_ISREG(st.st_mode);
    s.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
    s.mode = static_cast<unsigned>(st.st_mode & 07777);
    return s;
}

} // namespace

int status(const std::string& path, Status& out, bool followLinks)
{
    struct stat st = {};
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return errno;
    out = fromStat(st);
    // Can only be true after lstat; stat describes the file at the end of the link.
    out.isLink = S_ISLNK(st.st_mode);
    return 0;
}

int status(std::FILE* file, Status& out)
{
    struct stat st = {};
    if (::fstat(fileno(file), &st) != 0)
        return errno;
    out = fromStat(st);
    return 0;
}

std::FILE* openForReading(const std::string& path, bool followLinks)
{
    if (followLinks)
        return std::fopen(path.c_str(), "rb");
    // O_NOFOLLOW concerns the last part of the path only; links among its folders are still
    // followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        // A failed fdopen leaves the descriptor to us, and close may overwrite the errno the
        // caller reads.
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return file;
}

int writeAccess(const std::string& path)
{
    return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

int replace(const std::string& path, const std::string& bytes, const Status* old, bool flush)
{
    // mkstemp writes the chosen letters into this string, so it names the real file for rename and
    // unlink. Being in the same folder keeps the rename within one file system.
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(&tmp[0]);
    if (fd < 0)
        return errno;
    mode_t mode = 0666;
    if (old) {
        mode = static_cast<mode_t>(old->mode);
    } else {
        // The mask can only be read by setting it, hence the second call to put it back. A mask of
        // 022 turns 0666 into 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    // mkstemp creates the file as 0600, and fchmod ignores the umask, which is why the mask was
    // applied by hand.
    int err = ::fchmod(fd, mode) == 0 ? 0 : errno;
    while (err == 0 && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            break;
        }
        // write may accept only part of the data; the loop goes on with the rest.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (flush && err == 0 && ::fsync(fd) != 0)
        err = errno;
    // Closes even after an error, but keeps the first error as the one reported.
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0)
        err = errno;
    if (err != 0)
        ::unlink(tmp.c_str());
    return err;
}

} // namespace nativefile
