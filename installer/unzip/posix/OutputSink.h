/*
 * Works below one folder descriptor, m_root, which openRoot must set before the other calls. A
 * call on a path mostly splits it into parent and leaf, gets the parent's descriptor from folder()
 * and acts on the leaf relative to it. Recently used folders stay in a small cache, which
 * removeFolder clears of the folder and all below it.
 */
#pragma once

// The POSIX output side; see OutputSink.h for what it promises. Public so that tests can stand
// in for a full, case-blind or Windows file system by overriding what it knows of the disk.
#include "unzip/OutputSink.h"
#include "unzip/posix/LastClose.h"

#include <array>
#include <mutex>

namespace unpack {

class PosixOutputSink : public OutputSink
{
public:
    PosixOutputSink() = default;
    ~PosixOutputSink() override;
    PosixOutputSink(const PosixOutputSink&) = delete;
    PosixOutputSink& operator=(const PosixOutputSink&) = delete;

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

private:
    using Dir = std::shared_ptr<const int>;
    // The result is shared, so a descriptor dropped from the cache stays open until its last user
    // lets go.
    Dir folder(const std::string& rel);
    void forget(const std::string& rel);

    struct Cached
    {
        std::string path;
        Dir fd;
        // The slot with the smallest value is reused; those never filled hold 0 and go first.
        std::uint64_t used = 0;
    };

    int m_root = -1;
    std::once_flag m_umaskRead;
    // Set once, by isAsWritten: with 022, a file created with mode 0666 must show 0644.
    unsigned m_umask = 0;
    std::mutex m_mutex; // the cache
    std::array<Cached, 8> m_cache;
    std::uint64_t m_clock = 0;
    // Its destructor joins the workers, so destroying the sink waits for pending closes.
    LastClose m_lastClose; // of removed files
};

} // namespace unpack
