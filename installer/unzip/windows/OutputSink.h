#pragma once

// The Windows output side; see OutputSink.h for what it promises. Wide-character paths below a
// "\\?\" root (no MAX_PATH limit), every folder below the output folder opened without following
// reparse points and held open (without delete sharing) while a call works inside it, commits by
// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH. A running program's file,
// which Windows lets rename but neither remove nor replace, is renamed aside (kSetAsidePrefix).
#include "unzip/OutputSink.h"

#include <mutex>
#include <vector>

namespace unpack {

class WindowsOutputSink : public OutputSink
{
public:
    WindowsOutputSink() = default;
    ~WindowsOutputSink() override = default;
    WindowsOutputSink(const WindowsOutputSink&) = delete;
    WindowsOutputSink& operator=(const WindowsOutputSink&) = delete;

    bool openRoot(const std::string& folder) override;
    NodeKind kind(const std::string& rel) override;
    bool mayReplace(const std::string& rel) override;
    bool isAsWritten(const std::string& rel, std::uint64_t size, unsigned mode,
                     FoundFile& found) override;
    bool setFileTime(const std::string& rel, const FoundFile& found, std::int64_t mtime) override;
    bool makeFolder(const std::string& rel) override;
    bool removeFolder(const std::string& rel) override;
    std::unique_ptr<OutputFile> createFile(const std::string& rel, unsigned mode) override;
    bool replace(const std::string& from, const std::string& to,
                 const std::string& backup) override;
    bool rename(const std::string& from, const std::string& to) override;
    bool remove(const std::string& rel) override;
    void setFolderAttributes(const std::string& rel, int mode, std::int64_t mtime) override;
    bool syncAll() override;
    TextRead readText(const std::string& rel, std::string& text) override;
    bool writeTextDurably(const std::string& rel, const std::string& text) override;
    bool appendDurably(const std::string& rel, const std::string& text) override;
    std::uint64_t freeSpace() override;
    std::uint64_t freeEntries() override;
    bool ignoresCase() override;
    bool windowsNames() override;

    // The "\\?\" form of an absolute or relative folder (UTF-8 in), without a trailing
    // separator except at a drive's root. Empty when the folder cannot be converted.
    static std::wstring longPath(const std::string& folder);

private:
    std::wstring path(const std::string& rel) const;
    std::wstring setAside(const std::wstring& file);
    bool moveOver(const std::wstring& source, const std::wstring& target);
    void written(const std::string& rel);

    std::wstring m_root;
    std::mutex m_mutex;                 // m_written
    std::vector<std::string> m_written; // files to flush at syncAll
};

} // namespace unpack
