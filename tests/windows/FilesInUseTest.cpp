// The OS layer's look at files another program holds: a file opened without sharing deletion is
// reported (with no program named under Wine, whose Restart Manager is a stub); a file open with
// full sharing, a missing file and a released one are not.
#include "WinTestSupport.h"

#include "BusyFiles.h"

#include <gtest/gtest.h>

#include <fstream>

using kvtest::toUtf8;

namespace {

class Handle
{
public:
    Handle(const std::wstring& path, DWORD share)
        : m_handle(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~Handle() { close(); }
    bool ok() const { return m_handle != INVALID_HANDLE_VALUE; }
    void close()
    {
        if (ok())
            CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_handle;
};

} // namespace

TEST(FilesInUse, OnlyFilesHeldAgainstReplacingAreReported)
{
    kvtest::TempDir dir;
    const std::filesystem::path heldFile = dir.path() / L"\u00dcbung \u13e6.txt";
    const std::filesystem::path sharedFile = dir.path() / L"shared.txt";
    std::ofstream(heldFile) << "held";
    std::ofstream(sharedFile) << "shared";
    const std::wstring held = heldFile.wstring();
    const std::wstring shared = sharedFile.wstring();
    const std::string heldPath = toUtf8(held);
    const std::vector<std::string> asked{heldPath, toUtf8(shared),
                                         toUtf8((dir.path() / L"missing.txt").wstring())};
    auto os = platform::createBusyFiles();
    EXPECT_TRUE(os->filesInUse(asked).empty());

    Handle holder(held, FILE_SHARE_READ);
    Handle reader(shared, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(holder.ok() && reader.ok());
    const std::vector<platform::FileInUse> inUse = os->filesInUse(asked);
    ASSERT_EQ(inUse.size(), 1u);
    EXPECT_EQ(inUse[0].path, heldPath);

    holder.close();
    EXPECT_TRUE(os->filesInUse(asked).empty());
}
