// The install folder reached through handles: every folder on a path is opened without following
// reparse points and held without sharing deletion, so it cannot be moved or swapped for a link
// while a file in it is read and removed; the file is removed through its own handle.
#include "uninstall/SafeFolder.h"

#include <QDir>
#include <string>
#include <vector>
#include <windows.h>

namespace safefolder {

namespace {

// Reaches files below a root path by opening each folder on the way and refusing reparse points.
// parentOf() splits off the last name and chainTo() opens the rest, giving a Chain whose `ok` must
// be checked before its path is used. Most methods keep the chain for the length of the call,
// while openFile() moves it into the file object, so it lasts as long as the file. Files and
// folders are deleted by marking an open handle, which takes effect when the handles to them are
// closed.
class Handle
{
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : m_handle(h) {}
    ~Handle()
    {
        if (valid())
            ::CloseHandle(m_handle);
    }
    Handle(Handle&& o) noexcept : m_handle(o.m_handle) { o.m_handle = INVALID_HANDLE_VALUE; }
    Handle& operator=(Handle&& o) noexcept
    {
        // The old handle goes to the source, whose destructor closes it.
        std::swap(m_handle, o.m_handle);
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, other calls as null; neither may be
    // closed.
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

std::wstring longPath(const QString& path)
{
    QString native = QDir::toNativeSeparators(QDir::cleanPath(path));
    if (native.startsWith(QLatin1String("\\\\?\\")))
        return native.toStdWString();
    if (native.startsWith(QLatin1String("\\\\")))
        return (QStringLiteral("\\\\?\\UNC\\") + native.mid(2)).toStdWString();
    return (QStringLiteral("\\\\?\\") + native).toStdWString();
}

DWORD attributesOf(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(h, &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

bool isPlainFolder(HANDLE h)
{
    const DWORD a = attributesOf(h);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) &&
           !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Opens a folder or file without following a reparse point at it.
Handle openNoFollow(const QString& path, DWORD access, DWORD share)
{
    // Backup semantics are required to open a folder at all. With the reparse flag a link is
    // opened as itself, so the caller can see it in the attributes of the handle and refuse it.
    return Handle(::CreateFileW(longPath(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
}

// The folders of a path, each held without sharing deletion: none of them can be renamed or
// replaced while the chain is held.
struct Chain
{
    std::vector<Handle> held;
    QString path; // the folder the chain leads to
    // Stays false until every part was opened and found to be a plain folder. A chain without
    // parts, the root itself, is ok and holds no handle.
    bool ok = false;
};

Identity identityOf(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    // Two calls, because the first structure has no change time. If either fails, the result is a
    // default Identity, not a half-filled one.
    if (!::GetFileInformationByHandle(h, &info) ||
        !::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        return Identity();
    Identity id;
    id.device = info.dwVolumeSerialNumber;
    // Widened before the shift, as a 32-bit value cannot be shifted by 32: high 1 and low 5 give
    // 4294967301.
    id.inode = (static_cast<quint64>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.size =
        static_cast<qint64>((static_cast<quint64>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    // Both times count 100 ns steps since 1601, the unit that identityTime() converts to.
    id.modified = basic.LastWriteTime.QuadPart;
    id.changed = basic.ChangeTime.QuadPart;
    return id;
}

class WindowsFile : public OpenedFile
{
public:
    WindowsFile(Chain chain, Handle file) : m_chain(std::move(chain)), m_file(std::move(file)) {}
    qint64 size() override
    {
        LARGE_INTEGER s{};
        return ::GetFileSizeEx(m_file.get(), &s) ? static_cast<qint64>(s.QuadPart) : -1;
    }
    // No owner is looked up on this platform, so a caller's check of it passes.
    bool ownedHere() override { return true; }
    Identity identity() override { return identityOf(m_file.get()); }
    qint64 read(char* data, qint64 count) override
    {
        DWORD got = 0;
        // At most 1 MiB a call, which also fits the DWORD: a request for 5000000 bytes returns no
        // more than 1048576. Callers have to loop until 0, the end of the file, or -1, an error.
        const DWORD want = static_cast<DWORD>(std::min<qint64>(count, 1 << 20));
        if (!::ReadFile(m_file.get(), data, want, &got, nullptr))
            return -1;
        return got;
    }
    // True means marked for deletion. The name stays until the handles are closed, this object's
    // included, so the folder around it can go only after this object is destroyed.
    bool remove() override
    {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        return ::SetFileInformationByHandle(m_file.get(), FileDispositionInfo, &disposition,
                                            sizeof disposition) != 0;
    }

private:
    // Declared before m_file and so destroyed after it: the file is closed first, then its
    // folders.
    Chain m_chain;
    Handle m_file;
};

class WindowsFolder : public Folder
{
public:
    explicit WindowsFolder(const QString& root) : m_root(QDir::cleanPath(root)) {}

    Kind kind(const QString& rel) override
    {
        QString leaf;
        Chain chain = parentOf(rel, leaf);
        if (!chain.ok)
            return Kind::Other;
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!::GetFileAttributesExW(longPath(chain.path + u'/' + leaf).c_str(),
                                    GetFileExInfoStandard, &data))
            return Kind::Missing;
        // Tested before the folder bit, because a junction carries both and must not be taken for
        // a folder.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return Kind::Other;
        return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
    }

    Identity identity(const QString& rel) override
    {
        QString leaf;
        Chain chain = parentOf(rel, leaf);
        if (!chain.ok)
            return Identity();
        // Attribute access with full sharing, so that a file in use by another program can still
        // be asked about.
        const Handle h = openNoFollow(chain.path + u'/' + leaf, FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        return h.valid() ? identityOf(h.get()) : Identity();
    }

    std::unique_ptr<OpenedFile> openFile(const QString& rel) override
    {
        QString leaf;
        Chain chain = parentOf(rel, leaf);
        if (!chain.ok)
            return nullptr;
        // DELETE access is what remove() needs later. Writing is not shared: the open fails while
        // someone has the file open for writing, and no writer can start while it is held.
        Handle file = openNoFollow(chain.path + u'/' + leaf, GENERIC_READ | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE);
        const DWORD a = file.valid() ? attributesOf(file.get()) : INVALID_FILE_ATTRIBUTES;
        if (a == INVALID_FILE_ATTRIBUTES ||
            (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            return nullptr;
        return std::make_unique<WindowsFile>(std::move(chain), std::move(file));
    }

    bool removeFolder(const QString& rel) override
    {
        QString leaf;
        Chain chain = parentOf(rel, leaf);
        if (!chain.ok || leaf.isEmpty())
            return false;
        Handle folder = openNoFollow(chain.path + u'/' + leaf, DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        if (!folder.valid() || !isPlainFolder(folder.get()))
            return false;
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        // The system refuses the mark for a folder that is not empty, so its contents stay and the
        // result is false.
        return ::SetFileInformationByHandle(folder.get(), FileDispositionInfo, &disposition,
                                            sizeof disposition) != 0;
    }

    bool rename(const QString& from, const QString& to) override
    {
        QString fromLeaf, toLeaf;
        Chain a = parentOf(from, fromLeaf);
        Chain b = parentOf(to, toLeaf);
        if (!a.ok || !b.ok)
            return false;
        // Without the replace flag an existing target makes the move fail, and without the copy
        // flag so does a target on another volume. Write-through returns after the move has
        // reached the disk.
        return ::MoveFileExW(longPath(a.path + u'/' + fromLeaf).c_str(),
                             longPath(b.path + u'/' + toLeaf).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    }

    QStringList list(const QString& rel) override
    {
        QStringList names;
        Chain chain = chainTo(rel.isEmpty() ? QStringList() : rel.split(u'/'));
        if (!chain.ok)
            return names;
        WIN32_FIND_DATAW data{};
        HANDLE find = ::FindFirstFileW(longPath(chain.path + QStringLiteral("/*")).c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return names;
        do {
            const QString name = QString::fromWCharArray(data.cFileName);
            // In a do-while, `continue` jumps to the condition, so the next entry is still
            // fetched.
            if (name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            const bool dir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                             !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
            names << (dir ? name + u'/' : name);
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
        return names;
    }

private:
    Chain chainTo(const QStringList& parts)
    {
        Chain chain;
        chain.path = m_root;
        for (const QString& part : parts) {
            // ".." has to be stopped here: longPath() cleans paths as text and would resolve it to
            // a folder outside the root.
            if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
                return chain;
            chain.path += u'/' + part;
            // For "bin/lib" this opens root/bin, then root/bin/lib, and keeps both. A part that
            // cannot be opened or is a link ends the walk with `ok` still false.
            Handle h =
                openNoFollow(chain.path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE);
            if (!h.valid() || !isPlainFolder(h.get()))
                return chain;
            chain.held.push_back(std::move(h));
        }
        chain.ok = true;
        return chain;
    }

    Chain parentOf(const QString& rel, QString& leaf)
    {
        QStringList parts = rel.split(u'/');
        leaf = parts.takeLast();
        if (leaf.isEmpty() || leaf == QLatin1String(".") || leaf == QLatin1String(".."))
            return Chain();
        return chainTo(parts);
    }

    QString m_root;
};

} // namespace

// Moves the start from 1970 to 1601 and changes the unit: 0 gives 116444736000000000. The result
// compares with `modified` and `changed` of an Identity.
qint64 identityTime(qint64 seconds)
{
    return (seconds + 11644473600LL) * 10000000LL; // 100 ns steps since 1601
}

std::unique_ptr<Folder> Folder::open(const QString& path)
{
    const DWORD a = ::GetFileAttributesW(longPath(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the folder bit too, so it needs a test of its
    // own.
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    return std::make_unique<WindowsFolder>(path);
}

} // namespace safefolder
