#include "NativeFile.h"

#include <cerrno>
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
    s.mode = static_cast<unsigned>(st.st_mode & 07777);
    return s;
}

} // namespace

int status(const std::string& path, Status& out)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    out = fromStat(st);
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

std::FILE* openForReading(const std::string& path)
{
    return std::fopen(path.c_str(), "rb");
}

int writeAccess(const std::string& path)
{
    return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

int replaceWithoutFlush(const std::string& path, const std::string& bytes, const Status* old)
{
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(&tmp[0]);
    if (fd < 0)
        return errno;
    mode_t mode = 0666;
    if (old) {
        mode = static_cast<mode_t>(old->mode);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    int err = ::fchmod(fd, mode) == 0 ? 0 : errno;
    while (err == 0 && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0)
        err = errno;
    if (err != 0)
        ::unlink(tmp.c_str());
    return err;
}

} // namespace nativefile
