// The small text files of the unpacker's journal on Windows: read only when plain and owned
// here, written to a temporary name, flushed and moved into place, appended durably.
#include "unzip/windows/OutputSink.h"

#include "unzip/windows/WinIo.h"

namespace unpack {

using namespace winio;

TextRead WindowsOutputSink::readText(const std::string& rel, std::string& text)
{
    text.clear();
    Pinned dir(m_root, splitLeaf(rel).first);
    const std::wstring p = path(rel);
    if (!dir.ok() || p.empty())
        return dir.missing() ? TextRead::Missing : TextRead::Foreign;
    Handle h(::CreateFileW(p.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valid())
        return notFound(::GetLastError()) ? TextRead::Missing : TextRead::Foreign;
    if (!isPlainFile(attributesOf(h.get())) || !ownedByUserOrAdministrators(h.get()))
        return TextRead::Foreign;
    // Room for the whole text at once (a long list grown by doubling takes twice its size).
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(h.get(), &size) && size.QuadPart > 0)
        text.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr))
            return TextRead::Foreign;
        if (n == 0)
            return TextRead::Read;
        text.append(buffer, n);
    }
}

bool WindowsOutputSink::writeTextDurably(const std::string& rel, const std::string& text)
{
    Pinned dir(m_root, splitLeaf(rel).first);
    const std::wstring p = path(rel);
    if (!dir.ok() || p.empty())
        return false;
    const std::wstring temp = p + L".new";
    ::SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(temp.c_str());
    Handle h(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    const bool ok = h.valid() && writeAll(h.get(), text.data(), text.size()) &&
                    ::FlushFileBuffers(h.get()) && h.close() &&
                    ::MoveFileExW(temp.c_str(), p.c_str(), kMoveFlags);
    if (!ok) {
        h.close();
        ::DeleteFileW(temp.c_str());
    }
    return ok;
}

bool WindowsOutputSink::appendDurably(const std::string& rel, const std::string& text)
{
    Pinned dir(m_root, splitLeaf(rel).first);
    const std::wstring p = path(rel);
    if (!dir.ok() || p.empty())
        return false;
    Handle h(::CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    LARGE_INTEGER zero = {};
    return h.valid() && isPlainFile(attributesOf(h.get())) &&
           ::SetFilePointerEx(h.get(), zero, nullptr, FILE_END) &&
           writeAll(h.get(), text.data(), text.size()) && ::FlushFileBuffers(h.get());
}

} // namespace unpack
