#include "TextFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace textfile {

namespace {

const char kBom[] = "\xEF\xBB\xBF";

std::string fullPath(const std::string& path)
{
    if (path.empty())
        return path;
    return QFileInfo(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())))
        .absoluteFilePath()
        .toStdString();
}

[[noreturn]] void fail(const char* what, const std::string& path, const std::string& reason)
{
    throw std::runtime_error(std::string(what) + " \"" + fullPath(path) + "\": " + reason);
}

[[noreturn]] void failOpen(const std::string& path, int err)
{
    fail("Unable to open file", path, std::strerror(err));
}

[[noreturn]] void failCreate(const std::string& path, int err)
{
    fail("Unable to create file", path, std::strerror(err));
}

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

std::string readBytes(const std::string& path)
{
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f)
        failOpen(path, errno ? errno : ENOENT);

    // A folder opens on some systems and only fails on reading; say so plainly.
    struct stat st = {};
    const bool known = fstat(fileno(f.get()), &st) == 0;
    if (known && S_ISDIR(st.st_mode))
        failOpen(path, EISDIR);

    // One read of the whole file for regular files; the loop also covers files whose size the
    // system does not report (pipes, /proc) or that grow while being read.
    std::string bytes;
    std::size_t want = (known && S_ISREG(st.st_mode) && st.st_size > 0)
                           ? static_cast<std::size_t>(st.st_size) + 1
                           : std::size_t(64 * 1024);
    std::size_t used = 0;
    for (;;) {
        bytes.resize(used + want);
        errno = 0;
        std::size_t got = std::fread(&bytes[used], 1, want, f.get());
        used += got;
        if (got < want) {
            if (std::ferror(f.get()))
                failOpen(path, errno ? errno : EIO);
            break;
        }
        want = used; // doubles the buffer each round
    }
    bytes.resize(used);
    return bytes;
}

Lines readLines(const std::string& path)
{
    Lines result;
    std::string bytes = readBytes(path);
    if (bytes.compare(0, 3, kBom) == 0) {
        result.bom = true;
        bytes.erase(0, 3);
    }
    result.lines = splitLines(bytes);
    return result;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    const std::size_t n = text.size();
    std::size_t start = 0;
    while (start < n) {
        // A plain scan: find_first_of calls memchr on its set once per character.
        std::size_t end = start;
        while (end < n && text[end] != '\n' && text[end] != '\r')
            ++end;
        if (end == n) {
            lines.emplace_back(text, start);
            break;
        }
        lines.emplace_back(text, start, end - start);
        start = end + 1;
        if (text[end] == '\r' && start < n && text[start] == '\n')
            ++start;
    }
    return lines;
}

#ifndef _WIN32
// Writes a temporary file beside the target and renames it over the target, without waiting for
// the disk. The new file keeps the old one's permission bits.
void replaceWithoutFlush(const std::string& path, const std::string& bytes, const struct stat* old)
{
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(&tmp[0]);
    if (fd < 0)
        failCreate(path, errno);
    mode_t mode = 0666;
    if (old) {
        mode = old->st_mode & 07777;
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
    if (err != 0) {
        ::unlink(tmp.c_str());
        failCreate(path, err);
    }
}
#endif

void writeBytes(const std::string& path, const std::string& bytes, Flush flush)
{
    const QString name = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));

    // The rename below needs only the folder's rights, so a target the user protected would be
    // replaced silently: check it first. A folder in the file's place is refused the same way.
    struct stat st = {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode))
            failCreate(path, EISDIR);
#ifdef _WIN32
        if (_access(path.c_str(), 2) != 0)
            failCreate(path, errno);
#else
        if (::access(path.c_str(), W_OK) != 0)
            failCreate(path, errno);
#endif
    } else if (errno != ENOENT) {
        failCreate(path, errno);
    } else {
        QFileInfo folder(QFileInfo(name).absolutePath());
        if (!folder.exists())
            failCreate(path, ENOENT);
        if (!folder.isDir())
            failCreate(path, ENOTDIR);
    }

#ifndef _WIN32
    if (flush == Flush::Atomic) {
        // Through a link, the file it names is replaced, as QSaveFile does.
        const std::string target =
            exists ? QFileInfo(name).canonicalFilePath().toStdString() : path;
        replaceWithoutFlush(target.empty() ? path : target, bytes, exists ? &st : nullptr);
        return;
    }
#else
    (void)flush;
#endif
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        fail("Unable to create file", path, file.errorString().toStdString());
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        fail("Unable to create file", path, reason);
    }
    if (!file.commit())
        fail("Unable to create file", path, file.errorString().toStdString());
}

void writeLines(const std::string& path, const std::vector<std::string>& lines, bool bom,
                Flush flush)
{
    std::size_t size = bom ? 3 : 0;
    for (const std::string& line : lines)
        size += line.size() + 2;
    std::string bytes;
    bytes.reserve(size);
    if (bom)
        bytes += kBom;
    for (const std::string& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    writeBytes(path, bytes, flush);
}

} // namespace textfile
