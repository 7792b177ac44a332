#include "run/RunPlace.h"

#include <QDir>
#include <utility>
#include <windows.h>

namespace runplace {

namespace {

std::wstring native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

class LockFileHeld : public HeldLock
{
public:
    LockFileHeld(HANDLE file, std::wstring path) : m_file(file), m_path(std::move(path)) {}
    // The lock goes with the handle; then the file, unless another run opened it meanwhile
    // (the file is opened without delete sharing, so the removal fails while anyone has it open).
    ~LockFileHeld() override
    {
        CloseHandle(m_file);
        DeleteFileW(m_path.c_str());
    }

private:
    HANDLE m_file;
    std::wstring m_path;
};

} // namespace

// The folders setup keeps in the user's profile carry the profile's rights; what can be checked
// here is that no reparse point (link, junction) leads elsewhere.
QString folderProblem(const QString& path)
{
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return QStringLiteral("it cannot be read");
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return QStringLiteral("it is not a folder");
    return QString();
}

Take takeLock(const QString& file, std::unique_ptr<HeldLock>& lock)
{
    lock.reset();
    const HANDLE h = CreateFileW(native(file).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return Take::Refused;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        CloseHandle(h);
        return Take::Refused;
    }
    OVERLAPPED at = {};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        CloseHandle(h);
        return Take::Held;
    }
    lock = std::make_unique<LockFileHeld>(h, native(file));
    return Take::Taken;
}

} // namespace runplace
