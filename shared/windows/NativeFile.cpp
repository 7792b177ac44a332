/*
 * Answers the same calls through the wide C runtime, after widePath() has turned the path into
 * UTF-16; a path that cannot be converted counts as missing. Where links are not followed, the
 * file attributes are looked at first. replace() only returns ENOSYS, on which writeBytes() in
 * TextFile.cpp saves through QSaveFile, or reports ELOOP for a link it may not follow.
 */
#include "NativeFile.h"

#include "windows/Utf16.h"

#include <cerrno>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

namespace nativefile {

namespace {

// The UTF-16 path; false for an empty path or one that is not valid UTF-8, which the calls
// take as a file that is not there.
bool widePath(const std::string& path, std::wstring& wide)
{
    // fromUtf8() accepts an empty text, so emptiness is tested separately.
    return !path.empty() && utf16::fromUtf8(path, wide);
}

Status fromStat(const struct _stat64& st)
{
    Status s;
    // The type is a field of several bits, so it is masked and compared whole.
    s.isDirectory = (st.st_mode & _S_IFMT) == _S_IFDIR;
    s.isRegular = (st.st_mode & _S_IFMT) == _S_IFREG;
    s.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    s.mode = static_cast<unsigned>(st.st_mode & 0777);
    return s;
}

} // namespace

int status(const std::string& path, Status& out, bool followLinks)
{
    std::wstring wide;
    if (!widePath(path, wide))
        return ENOENT;
    if (!followLinks) {
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set and would pass the flag test, so it is ruled
        // out first; _wstat64 then supplies the error. Junctions are reparse points too and count
        // as links here.
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            // Only isLink is set: a link is reported as neither folder nor regular file, with size
            // 0.
            out = Status();
            out.isLink = true;
            return 0;
        }
    }
    struct _stat64 st = {};
    if (::_wstat64(wide.c_str(), &st) != 0)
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

std::FILE* openForReading(const std::string& path, bool followLinks)
{
    std::wstring wide;
    if (!widePath(path, wide)) {
        // The conversion sets no errno, yet callers read it when they get null.
        errno = ENOENT;
        return nullptr;
    }
    if (!followLinks) {
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            errno = ELOOP;
            return nullptr;
        }
    }
    // Binary mode stops the runtime from turning CR LF into LF and from ending the file at a
    // Ctrl-Z.
    return ::_wfopen(wide.c_str(), L"rb");
}

int writeAccess(const std::string& path)
{
    std::wstring wide;
    if (!widePath(path, wide))
        return ENOENT;
    // Mode 2 asks for write permission, which the runtime judges by the read-only attribute, not
    // by access lists.
    return ::_waccess(wide.c_str(), 2) == 0 ? 0 : errno;
}

int replace(const std::string&, const std::string&, const Status*, bool)
{
    return ENOSYS; // a rename over a file that another program has open fails here: Qt's way
}

} // namespace nativefile
