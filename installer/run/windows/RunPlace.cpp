#include "run/RunPlace.h"

#include <QDir>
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
    explicit LockFileHeld(HANDLE file) : m_file(file) {}
    ~LockFileHeld() override { CloseHandle(m_file); } // the lock goes with the handle

private:
    HANDLE m_file;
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
    const HANDLE h =
        CreateFileW(native(file).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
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
    lock = std::make_unique<LockFileHeld>(h);
    return Take::Taken;
}

} // namespace runplace
