// The output side on Windows: UTF-16 paths below a "\\?\" root, folders below the output folder
// opened one level at a time without following reparse points (junctions, symbolic links) and
// held open without delete sharing while a call works in them, files created exclusively and
// flushed before they are closed, commits by hard link and MoveFileExW.
#include "unzip/windows/OutputSink.h"

#include "unzip/windows/WinIo.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

namespace unpack {

using namespace winio;

namespace {

class WindowsFile : public OutputFile
{
public:
    WindowsFile(HANDLE h, bool readOnly) : m_h(h), m_readOnly(readOnly) {}
    bool write(const void* data, std::size_t count) override
    {
        return writeAll(m_h.get(), data, count);
    }
    bool finish(std::int64_t mtime) override
    {
        (void)setTime(m_h.get(), mtime); // best effort: the content is what the install needs
        if (m_readOnly) {
            // Zero times leave the times as they are.
            FILE_BASIC_INFO info = {};
            info.FileAttributes = FILE_ATTRIBUTE_READONLY;
            (void)::SetFileInformationByHandle(m_h.get(), FileBasicInfo, &info, sizeof info);
        }
        // Durable before the commit renames it into place.
        const bool flushed = ::FlushFileBuffers(m_h.get());
        return m_h.close() && flushed;
    }

private:
    Handle m_h;
    bool m_readOnly;
};

} // namespace

// A running program's file (or a library it loaded) can be neither removed nor replaced, only
// renamed: it moves to a free name ".kvunzip-aside-<16 hex digits>" in the output folder, where
// the next run of setup or of the program removes it once it no longer runs. Only a plain,
// writable file is moved: a read-only one was refused on purpose. The new name on success, else
// empty (the file is where it was).
std::wstring WindowsOutputSink::setAside(const std::wstring& file)
{
    static std::atomic<unsigned> counter{0};
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (!isPlainFile(attributes) || (attributes & FILE_ATTRIBUTE_READONLY))
        return {};
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::uint64_t id = (std::uint64_t(::GetCurrentProcessId()) << 40) ^
                                 (::GetTickCount64() << 8) ^ counter.fetch_add(1);
        char name[40];
        std::snprintf(name, sizeof name, "%s%016llx", kSetAsidePrefix,
                      static_cast<unsigned long long>(id));
        const std::wstring aside = path(name);
        if (::MoveFileExW(file.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH))
            return aside;
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
            return {};
    }
    return {};
}

// Moves `source` over `target` (MOVEFILE_REPLACE_EXISTING); a running program at `target`, which
// refuses that, is set aside first and comes back when the move still fails.
bool WindowsOutputSink::moveOver(const std::wstring& source, const std::wstring& target)
{
    if (::MoveFileExW(source.c_str(), target.c_str(), kMoveFlags))
        return true;
    const DWORD error = ::GetLastError();
    const std::wstring aside = error == ERROR_ACCESS_DENIED ? setAside(target) : std::wstring();
    if (!aside.empty()) {
        if (::MoveFileExW(source.c_str(), target.c_str(), kMoveFlags))
            return true;
        ::MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    }
    ::SetLastError(error); // the caller judges the first refusal
    return false;
}

std::wstring WindowsOutputSink::longPath(const std::string& folder)
{
    std::wstring w = utf16::fromUtf8(folder.empty() ? std::string(".") : folder);
    if (w.empty())
        return {};
    std::replace(w.begin(), w.end(), L'/', L'\\');
    std::wstring full;
    if (w.rfind(L"\\\\?\\", 0) == 0) {
        full = w;
    } else {
        const DWORD n = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
        if (n == 0)
            return {};
        std::wstring buffer(n, L'\0');
        const DWORD m = ::GetFullPathNameW(w.c_str(), n, buffer.data(), nullptr);
        if (m == 0 || m >= n)
            return {};
        buffer.resize(m);
        if (buffer.rfind(L"\\\\", 0) == 0)
            full = L"\\\\?\\UNC\\" + buffer.substr(2);
        else
            full = L"\\\\?\\" + buffer;
    }
    // "\\?\C:\" keeps its separator; any other folder loses its trailing ones.
    while (full.size() > 7 && full.back() == L'\\')
        full.pop_back();
    return full;
}

std::wstring WindowsOutputSink::path(const std::string& rel) const
{
    if (rel.empty())
        return m_root;
    std::wstring w = utf16::fromUtf8(rel);
    if (w.empty())
        return {};
    std::replace(w.begin(), w.end(), L'/', L'\\');
    return m_root.back() == L'\\' ? m_root + w : m_root + L'\\' + w;
}

bool WindowsOutputSink::openRoot(const std::string& folder)
{
    m_root = longPath(folder);
    if (m_root.empty())
        return false;
    // The missing folders of the chain, from the top; those that exist (or are a drive or a
    // server) refuse harmlessly.
    for (std::size_t pos = m_root.find(L'\\', 4); pos != std::wstring::npos;
         pos = m_root.find(L'\\', pos + 1))
        ::CreateDirectoryW(m_root.substr(0, pos).c_str(), nullptr);
    ::CreateDirectoryW(m_root.c_str(), nullptr);
    const DWORD attributes = ::GetFileAttributesW(m_root.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

NodeKind WindowsOutputSink::kind(const std::string& rel)
{
    Pinned dir(m_root, splitLeaf(rel).first);
    if (!dir.ok()) // a parent that is not a folder (or a link) blocks the name as a file would
        return dir.missing() ? NodeKind::Missing : NodeKind::Other;
    const std::wstring p = path(rel);
    const DWORD attributes = p.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(p.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return notFound(::GetLastError()) ? NodeKind::Missing : NodeKind::Other;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return NodeKind::Other;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? NodeKind::Folder : NodeKind::File;
}

bool WindowsOutputSink::mayReplace(const std::string& rel)
{
    Pinned dir(m_root, splitLeaf(rel).first);
    const std::wstring p = path(rel);
    if (!dir.ok() || p.empty())
        return false;
    const DWORD attributes = ::GetFileAttributesW(p.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    return !isPlainFile(attributes) || !(attributes & FILE_ATTRIBUTE_READONLY);
}

bool WindowsOutputSink::isAsWritten(const std::string& rel, std::uint64_t size, unsigned mode,
                                    FoundFile& found)
{
    // A file createFile would make read-only is never kept: a read-only file stops the run.
    if ((mode & 0200) == 0)
        return false;
    Pinned dir(m_root, splitLeaf(rel).first);
    const std::wstring p = path(rel);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!dir.ok() || p.empty() || !::GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data))
        return false;
    const std::uint64_t bytes = (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    std::int64_t seconds = 0;
    if (!isPlainFile(data.dwFileAttributes) ||
        (data.dwFileAttributes &
         (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) ||
        bytes != size || !wholeSeconds(data.ftLastWriteTime, seconds))
        return false;
    found.id = 0; // the file number needs a handle: setFileTime checks size and time
    found.size = size;
    found.mtime = seconds;
    return true;
}

bool WindowsOutputSink::setFileTime(const std::string& rel, const FoundFile& found,
                                    std::int64_t mtime)
{
    Pinned dir(m_root, splitLeaf(rel).first);
    const std::wstring p = path(rel);
    if (!dir.ok() || p.empty())
        return false;
    // Through a handle of the file itself: what is checked is what gets the time.
    Handle h(::CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!h.valid() || !::GetFileInformationByHandle(h.get(), &info) ||
        !isPlainFile(info.dwFileAttributes == 0 ? FILE_ATTRIBUTE_NORMAL : info.dwFileAttributes))
        return false;
    std::int64_t seconds = 0;
    const bool whole = wholeSeconds(info.ftLastWriteTime, seconds);
    if (whole && seconds == mtime)
        return true;
    const std::uint64_t bytes = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const std::uint64_t id = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    if (!whole || seconds != found.mtime || bytes != found.size ||
        (found.id != 0 && id != found.id))
        return false;
    return setTime(h.get(), mtime);
}

bool WindowsOutputSink::makeFolder(const std::string& rel)
{
    Pinned dir(m_root, splitLeaf(rel).first);
    const std::wstring p = path(rel);
    return dir.ok() && !p.empty() && ::CreateDirectoryW(p.c_str(), nullptr);
}

bool WindowsOutputSink::removeFolder(const std::string& rel)
{
    Pinned dir(m_root, splitLeaf(rel).first);
    const std::wstring p = path(rel);
    return dir.ok() && !p.empty() && ::RemoveDirectoryW(p.c_str());
}

std::unique_ptr<OutputFile> WindowsOutputSink::createFile(const std::string& rel, unsigned mode)
{
    Pinned dir(m_root, splitLeaf(rel).first);
    const std::wstring p = path(rel);
    if (!dir.ok() || p.empty())
        return nullptr;
    HANDLE h = ::CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    // Without the owner's write permission the file is read-only, as Windows archivers do it.
    return std::make_unique<WindowsFile>(h, (mode & 0200) == 0);
}

bool WindowsOutputSink::replace(const std::string& from, const std::string& to,
                                const std::string& backup)
{
    Pinned dir(m_root, splitLeaf(to).first);
    const std::wstring source = path(from), target = path(to);
    if (!dir.ok() || source.empty() || target.empty())
        return false;
    if (!backup.empty()) {
        const std::wstring old = path(backup);
        if (old.empty())
            return false;
        const DWORD attributes = ::GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            // A second name for the old file, so that the name never goes missing. A link (or a
            // file system without hard links) moves aside instead, leaving the name empty for a
            // moment (the journal's roll forward mends that after a crash).
            const bool linked = !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                                (::DeleteFileW(old.c_str()) || notFound(::GetLastError())) &&
                                ::CreateHardLinkW(old.c_str(), target.c_str(), nullptr);
            if (!linked && !::MoveFileExW(target.c_str(), old.c_str(), kMoveFlags))
                return false;
        }
    }
    return moveOver(source, target);
}

bool WindowsOutputSink::rename(const std::string& from, const std::string& to)
{
    Pinned dir(m_root, splitLeaf(to).first);
    const std::wstring source = path(from), target = path(to);
    if (!dir.ok() || source.empty() || target.empty())
        return false;
    if (moveOver(source, target))
        return true;
    // The journal puts old files back over the new ones, which may be read-only.
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    return error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
           isPlainFile(attributes) && (attributes & FILE_ATTRIBUTE_READONLY) &&
           ::SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) &&
           moveOver(source, target);
}

bool WindowsOutputSink::remove(const std::string& rel)
{
    Pinned dir(m_root, splitLeaf(rel).first);
    const std::wstring p = path(rel);
    if (!dir.ok() || p.empty())
        return dir.missing();
    const DWORD attributes = ::GetFileAttributesW(p.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return notFound(::GetLastError());
    // A link to a folder is removed as a folder; the folder it points to is untouched.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ::RemoveDirectoryW(p.c_str()) || notFound(::GetLastError());
    if (isPlainFile(attributes) && (attributes & FILE_ATTRIBUTE_READONLY))
        ::SetFileAttributesW(p.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (::DeleteFileW(p.c_str()))
        return true;
    const DWORD error = ::GetLastError();
    // A running program (or another name of its file, a backup) is only renamed.
    return notFound(error) || (error == ERROR_ACCESS_DENIED && !setAside(p).empty());
}

void WindowsOutputSink::setFolderAttributes(const std::string& rel, int, std::int64_t mtime)
{
    // Folders have no mode here (their read-only attribute means something else to Explorer).
    if (mtime == kNoTime)
        return;
    Pinned dir(m_root, splitLeaf(rel).first);
    const std::wstring p = path(rel);
    if (!dir.ok() || p.empty())
        return;
    Handle h(::CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (h.valid() && isPlainFolder(attributesOf(h.get())))
        (void)setTime(h.get(), mtime);
}

// Files are flushed as they are finished and every rename is written through.
bool WindowsOutputSink::syncAll()
{
    return !m_root.empty();
}

std::uint64_t WindowsOutputSink::freeSpace()
{
    ULARGE_INTEGER available = {};
    const std::wstring folder = m_root.back() == L'\\' ? m_root : m_root + L'\\';
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
        return UINT64_MAX; // unknown: let the writing tell
    return available.QuadPart;
}

// NTFS and FAT keep no count of free entries that could run out before the space does.
std::uint64_t WindowsOutputSink::freeEntries()
{
    return UINT64_MAX;
}

bool WindowsOutputSink::windowsNames()
{
    return true;
}

// Creates a name in lower case and looks for it in upper case.
bool WindowsOutputSink::ignoresCase()
{
    const std::wstring lower = path(".kvunzip-case");
    const std::wstring upper = path(".KVUNZIP-CASE");
    Handle h(::CreateFileW(lower.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE,
                           nullptr));
    if (!h.valid())
        return false;
    return ::GetFileAttributesW(upper.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::unique_ptr<OutputSink> makeOutputSink()
{
    return std::make_unique<WindowsOutputSink>();
}

} // namespace unpack
