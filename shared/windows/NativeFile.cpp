#include "NativeFile.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace nativefile {

namespace {

std::wstring wide(const std::string& text)
{
    if (text.empty())
        return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length);
    return result;
}

Status fromStat(const struct _stat64& st)
{
    Status s;
    s.isDirectory = (st.st_mode & _S_IFMT) == _S_IFDIR;
    s.isRegular = (st.st_mode & _S_IFMT) == _S_IFREG;
    s.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    s.mode = static_cast<unsigned>(st.st_mode & 0777);
    return s;
}

} // namespace

int status(const std::string& path, Status& out)
{
    if (path.empty())
        return ENOENT;
    struct _stat64 st = {};
    if (::_wstat64(wide(path).c_str(), &st) != 0)
        return errno;
    out = fromStat(st);
    return 0;
}

int status(std::FILE* file, Status& out)
{
    struct _stat64 st = {};
    if (::_fstat64(_fileno(file), &st) != 0)
        return errno;
    out = fromStat(st);
    return 0;
}

std::FILE* openForReading(const std::string& path)
{
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    return ::_wfopen(wide(path).c_str(), L"rb");
}

int writeAccess(const std::string& path)
{
    return ::_waccess(wide(path).c_str(), 2) == 0 ? 0 : errno;
}

int replaceWithoutFlush(const std::string&, const std::string&, const Status*)
{
    return ENOSYS; // a rename over a file that another program has open fails here: Qt's way
}

} // namespace nativefile
