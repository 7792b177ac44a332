#include "TextFile.h"

#include "NativeFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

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

std::string readBytes(const std::string& path, Links links)
{
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> f(
        nativefile::openForReading(path, links == Links::Followed));
    if (!f)
        failOpen(path, errno ? errno : ENOENT);

    // A folder opens on some systems and only fails on reading; say so plainly.
    nativefile::Status st;
    const bool known = nativefile::status(f.get(), st) == 0;
    if (known && st.isDirectory)
        failOpen(path, EISDIR);

    // One read of the whole file for regular files; the loop also covers files whose size the
    // system does not report (pipes, /proc) or that grow while being read.
    std::string bytes;
    std::size_t want = (known && st.isRegular && st.size > 0)
                           ? static_cast<std::size_t>(st.size) + 1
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

Lines readLines(const std::string& path, Links links)
{
    Lines result;
    std::string bytes = readBytes(path, links);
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

void writeBytes(const std::string& path, const std::string& bytes, Flush flush, Links links)
{
    const QString name = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));

    // The rename below needs only the folder's rights, so a target the user protected would be
    // replaced silently: check it first. A folder in the file's place is refused the same way.
    nativefile::Status st;
    const int statError = nativefile::status(path, st, links == Links::Followed);
    if (statError == 0 && st.isLink) {
        // Not followed: the link itself is replaced by a new file of the user's, and whatever
        // it pointed at stays as it was.
        const int err = nativefile::replace(path, bytes, nullptr, flush == Flush::Durable);
        if (err == 0)
            return;
        failCreate(path, err == ENOSYS ? ELOOP : err);
    }
    const bool exists = statError == 0;
    if (exists) {
        if (st.isDirectory)
            failCreate(path, EISDIR);
        if (const int err = nativefile::writeAccess(path))
            failCreate(path, err);
    } else if (statError != ENOENT) {
        failCreate(path, statError);
    } else {
        QFileInfo folder(QFileInfo(name).absolutePath());
        if (!folder.exists())
            failCreate(path, ENOENT);
        if (!folder.isDir())
            failCreate(path, ENOTDIR);
    }

    if (flush == Flush::Atomic) {
        // Through a link, the file it names is replaced, as QSaveFile does.
        const std::string target =
            exists ? QFileInfo(name).canonicalFilePath().toStdString() : path;
        const int err = nativefile::replace(target.empty() ? path : target, bytes,
                                            exists ? &st : nullptr, false);
        if (err == 0)
            return;
        if (err != ENOSYS)
            failCreate(path, err);
    }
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
                Flush flush, Links links)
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
    writeBytes(path, bytes, flush, links);
}

} // namespace textfile
