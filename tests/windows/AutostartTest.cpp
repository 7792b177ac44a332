// Start at login on Windows: a string value under HKCU\...\CurrentVersion\Run holding the quoted
// program, read back through the registry itself, and removed only while it starts that program.
#include "WinTestSupport.h"

#include "Autostart.h"

#include <gtest/gtest.h>

#include <vector>

using kvtest::toWide;

namespace {

const wchar_t kRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct Value
{
    bool found = false;
    DWORD type = REG_NONE;
    std::wstring text;
};

Value readRun(const std::string& name)
{
    Value v;
    DWORD bytes = 0;
    const std::wstring wide = toWide(name);
    if (RegGetValueW(HKEY_CURRENT_USER, kRun, wide.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &v.type,
                     nullptr, &bytes) != ERROR_SUCCESS)
        return v;
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    v.found = RegGetValueW(HKEY_CURRENT_USER, kRun, wide.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                           &v.type, buffer.data(), &bytes) == ERROR_SUCCESS;
    v.text = buffer.data();
    return v;
}

void writeRun(const std::string& name, const std::wstring& text)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, kRun, toWide(name).c_str(), REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// An entry of a product name no other test uses, its value removed afterwards.
class WindowsAutostart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        entry.folderName = "Lunebrook";
        entry.name = kvtest::uniqueName("Tovrik \xC3\x9Cn\xC3\xAF");
        entry.targetPath = "C:\\Apps\\Tovrik \xC3\x9Cn\xC3\xAF\\tovrik.exe";
        valueName = entry.folderName + " " + entry.name;
    }
    void TearDown() override
    {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kRun, toWide(valueName).c_str());
    }

    std::unique_ptr<platform::Autostart> autostart = platform::createAutostart();
    platform::AutostartEntry entry;
    std::string valueName;
};

} // namespace

TEST_F(WindowsAutostart, RunValueHoldsTheQuotedProgram)
{
    ASSERT_TRUE(autostart->createAutostart(entry));
    const Value v = readRun(valueName);
    ASSERT_TRUE(v.found);
    EXPECT_EQ(v.type, DWORD(REG_SZ));
    EXPECT_EQ(v.text, L"\"" + toWide(entry.targetPath) + L"\"");
    EXPECT_EQ(autostart->autostartTarget(entry), entry.targetPath);
}

TEST_F(WindowsAutostart, ForwardSlashesAreStoredAsWindowsStartsThem)
{
    entry.targetPath = "C:/Apps/Tovrik/tovrik.exe";
    ASSERT_TRUE(autostart->createAutostart(entry));
    EXPECT_EQ(readRun(valueName).text, L"\"C:\\Apps\\Tovrik\\tovrik.exe\"");
    EXPECT_TRUE(autostart->removeAutostart(entry));
    EXPECT_FALSE(readRun(valueName).found);
}

TEST_F(WindowsAutostart, RemovedOnlyWhileItStartsThisProgram)
{
    ASSERT_TRUE(autostart->createAutostart(entry));
    platform::AutostartEntry other = entry;
    other.targetPath = "C:\\Elsewhere\\tovrik.exe";
    EXPECT_FALSE(autostart->removeAutostart(other));
    EXPECT_TRUE(readRun(valueName).found);
    // Windows paths ignore letter case.
    platform::AutostartEntry upper = entry;
    upper.targetPath = "c:\\APPS\\Tovrik \xC3\x9Cn\xC3\xAF\\TOVRIK.EXE";
    EXPECT_TRUE(autostart->removeAutostart(upper));
    EXPECT_FALSE(readRun(valueName).found);
    EXPECT_FALSE(autostart->removeAutostart(entry));
}

TEST_F(WindowsAutostart, ValueTheUserChangedStays)
{
    writeRun(valueName, L"\"C:\\Tools\\mine.exe\" --quiet");
    EXPECT_EQ(autostart->autostartTarget(entry), "C:\\Tools\\mine.exe");
    EXPECT_FALSE(autostart->removeAutostart(entry));
    EXPECT_EQ(readRun(valueName).text, L"\"C:\\Tools\\mine.exe\" --quiet");
    // An unquoted command names its program up to the first blank.
    writeRun(valueName, toWide("C:\\Apps\\Tovrik\\tovrik.exe /min"));
    entry.targetPath = "C:\\Apps\\Tovrik\\tovrik.exe";
    EXPECT_TRUE(autostart->removeAutostart(entry));
}
