// What the uninstall asks of the OS layer: the entry in the per-user list of installed programs,
// the install record's removal and the desktop shortcut's removal, read back through the
// registry's and the shell's own functions.
#include "WinTestSupport.h"

#include "BusyFiles.h"
#include "InstallRecord.h"
#include "ProgramList.h"
#include "Shortcuts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using kvtest::CompanyKey;
using kvtest::toWide;

namespace {

// Ends in a separator so that a key name can be appended directly; the bare list key is this text
// without its last character.
const std::wstring kPrograms = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// False means the key could not be opened for reading, whatever the reason. The handle is closed
// at once, so the check does not hold a key that a test is about to remove.
bool keyExists(const std::wstring& subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// Reads in two steps: the first call reports type and size, the second fetches the text. A value
// that is missing or is not a plain string gives false and leaves text as it was.
bool stringValue(const std::wstring& subKey, const wchar_t* name, std::wstring& text)
{
    DWORD bytes = 0;
    DWORD type = REG_NONE;
    if (RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), name, RRF_RT_ANY, &type, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return false;
    }
    // The size is in bytes and includes the terminator. "2.0.9" takes 12 bytes, which gives 12 / 2
    // + 1 = 7 elements; the extra one keeps the buffer terminated and never empty.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer.data(),
                     &bytes) != ERROR_SUCCESS) {
        return false;
    }
    text = buffer.data();
    return true;
}

// The type flag makes the call fail for a value of another type, so true also proves that the
// value was stored as a DWORD.
bool dwordValue(const std::wstring& subKey, const wchar_t* name, DWORD& value)
{
    DWORD bytes = sizeof value;
    return RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value,
                        &bytes) == ERROR_SUCCESS;
}

// The same arguments give equal entries, so a test can write one and compare the registry with
// another. An empty version leaves the optional fields at their defaults.
platform::ProgramEntry entry(const std::string& key, const std::string& version)
{
    platform::ProgramEntry e;
    e.key = key;
    e.displayName = "Éditeur עורך";
    e.displayVersion = version;
    e.publisher = "Société";
    e.installLocation = "C:\\Apps\\Éditeur";
    // The quotes belong to the value and must reach the registry unchanged; they keep the path
    // apart from the option that follows it.
    e.uninstallString = "\"C:\\Apps\\Éditeur\\setup.exe\" --uninstall";
    e.quietUninstallString = "\"C:\\Apps\\Éditeur\\setup.exe\" --uninstall --silent";
    // The optional values go with the version: an entry that knows none of them.
    if (!version.empty()) {
        e.displayIcon = "C:\\Apps\\Éditeur\\Ꮶ.exe,0";
        e.estimatedSizeKb = 19456;
        e.installDate = "20260307";
        e.urlInfoAbout = "https://example.org/kestrovane";
    }
    return e;
}

// Pairs a registry value's name with the expected UTF-8 text. The text is only borrowed, so the
// entry it points into has to outlive the pair.
struct Strings
{
    const wchar_t* name;
    const char* value;
};

class ProgramEntryVersion : public testing::TestWithParam<const char*>
{
};

TEST_P(ProgramEntryVersion, writesEveryValueAndRemovesTheWholeEntry)
{
    const std::string version = GetParam();
    const std::string key = kvtest::uniqueName("Société Éditeur");
    const std::wstring subKey = kPrograms + toWide(key);
    auto os = platform::createProgramList();
    ASSERT_TRUE(os->writeProgramEntry(entry(key, version)));

    const platform::ProgramEntry e = entry(key, version);
    for (const Strings& s : {Strings{L"DisplayName", e.displayName.c_str()},
                             Strings{L"Publisher", e.publisher.c_str()},
                             Strings{L"InstallLocation", e.installLocation.c_str()},
                             Strings{L"UninstallString", e.uninstallString.c_str()},
                             Strings{L"QuietUninstallString", e.quietUninstallString.c_str()}}) {
        std::wstring text;
        ASSERT_TRUE(stringValue(subKey, s.name, text)) << kvtest::toUtf8(s.name);
        EXPECT_EQ(text, toWide(s.value)) << kvtest::toUtf8(s.name);
    }
    for (const wchar_t* name : {L"NoModify", L"NoRepair"}) {
        DWORD value = 0;
        ASSERT_TRUE(dwordValue(subKey, name, value)) << kvtest::toUtf8(name);
        EXPECT_EQ(value, 1u);
    }
    std::wstring shown;
    DWORD size = 0;
    EXPECT_EQ(stringValue(subKey, L"DisplayVersion", shown), !version.empty());
    EXPECT_EQ(dwordValue(subKey, L"EstimatedSize", size), !version.empty());
    if (!version.empty()) {
        EXPECT_EQ(shown, toWide(version));
        EXPECT_EQ(size, 19456u);
        for (const Strings& s : {Strings{L"DisplayIcon", e.displayIcon.c_str()},
                                 Strings{L"InstallDate", e.installDate.c_str()},
                                 Strings{L"URLInfoAbout", e.urlInfoAbout.c_str()}}) {
            std::wstring text;
            ASSERT_TRUE(stringValue(subKey, s.name, text)) << kvtest::toUtf8(s.name);
            EXPECT_EQ(text, toWide(s.value)) << kvtest::toUtf8(s.name);
        }
        // An update that no longer knows them drops them rather than keep stale ones.
        ASSERT_TRUE(os->writeProgramEntry(entry(key, "")));
        for (const wchar_t* name :
             {L"DisplayVersion", L"DisplayIcon", L"InstallDate", L"URLInfoAbout"}) {
            EXPECT_FALSE(stringValue(subKey, name, shown)) << kvtest::toUtf8(name);
        }
        EXPECT_FALSE(dwordValue(subKey, L"EstimatedSize", size));
    }

    EXPECT_TRUE(os->removeProgramEntry(key));
    EXPECT_FALSE(keyExists(subKey));
    EXPECT_TRUE(keyExists(kPrograms.substr(0, kPrograms.size() - 1)));
    EXPECT_TRUE(os->removeProgramEntry(key)); // nothing left to remove
}

INSTANTIATE_TEST_SUITE_P(Versions, ProgramEntryVersion, testing::Values("2.0.9", ""));

TEST(ProgramEntry, aNameThatWouldReachAnotherKeyIsRefused)
{
    auto os = platform::createProgramList();
    const std::string key = kvtest::uniqueName("Acme");
    ASSERT_TRUE(os->writeProgramEntry(entry(key, "1")));
    EXPECT_FALSE(os->writeProgramEntry(entry(key + "\\Sub", "1")));
    EXPECT_FALSE(keyExists(kPrograms + toWide(key) + L"\\Sub"));
    EXPECT_FALSE(os->removeProgramEntry(key + "\\.."));
    EXPECT_FALSE(os->removeProgramEntry(""));
    EXPECT_TRUE(keyExists(kPrograms + toWide(key)));
    EXPECT_TRUE(os->removeProgramEntry(key));
}

TEST(DeleteRecord, removesTheValueThenTheKeysLeftEmpty)
{
    const CompanyKey company(kvtest::uniqueName("Lunebrook"));
    auto os = platform::createInstallRecord();
    ASSERT_TRUE(os->writeRecord(company.keyPath("Notes"), "NotesSetupPath", "C:\\Notes"));
    ASSERT_TRUE(os->writeRecord(company.keyPath("Other"), "OtherSetupPath", "C:\\Other"));

    EXPECT_TRUE(os->deleteRecord(company.keyPath("Notes"), "NotesSetupPath"));
    std::string value;
    EXPECT_FALSE(os->readRecord(company.keyPath("Notes"), "NotesSetupPath", value));
    // The company still holds another application's record.
    ASSERT_TRUE(os->readRecord(company.keyPath("Other"), "OtherSetupPath", value));
    EXPECT_EQ(value, "C:\\Other");

    EXPECT_TRUE(os->deleteRecord(company.keyPath("Other"), "OtherSetupPath"));
    EXPECT_FALSE(keyExists(company.subKey("Other")));
    const std::wstring companyKey = company.subKey("x").substr(0, company.subKey("x").size() - 2);
    EXPECT_FALSE(keyExists(companyKey));
    EXPECT_TRUE(keyExists(L"SOFTWARE"));
    EXPECT_TRUE(os->deleteRecord(company.keyPath("Other"), "OtherSetupPath"));
}

TEST(DeleteRecord, keepsAKeyThatHoldsOtherValues)
{
    const CompanyKey company(kvtest::uniqueName("Lunebrook"));
    auto os = platform::createInstallRecord();
    ASSERT_TRUE(os->writeRecord(company.keyPath("Notes"), "NotesSetupPath", "C:\\Notes"));
    ASSERT_TRUE(os->writeRecord(company.keyPath("Notes"), "Theme", "dark"));
    EXPECT_TRUE(os->deleteRecord(company.keyPath("Notes"), "NotesSetupPath"));
    std::string value;
    ASSERT_TRUE(os->readRecord(company.keyPath("Notes"), "Theme", value));
    EXPECT_EQ(value, "dark");
    ASSERT_TRUE(os->readRecord(company.keyPath("Notes"), "NotesSetupPath", value));
    EXPECT_EQ(value, "");
}

TEST(RemoveDesktopShortcut, removesOnlyTheShortcutThatPointsAtTheTarget)
{
    auto os = platform::createShortcuts();
    const std::string name = kvtest::uniqueName("Tovrik Notes");
    const fs::path link = fs::path(toWide(os->desktopFolder())) / toWide(name + ".lnk");
    os->createDesktopShortcut("C:\\Apps\\Notes\\notes.exe", name, name);
    ASSERT_TRUE(fs::exists(link));

    EXPECT_FALSE(os->removeDesktopShortcut(name, "C:\\Elsewhere\\notes.exe"));
    EXPECT_TRUE(fs::exists(link));
    EXPECT_FALSE(os->removeDesktopShortcut(name + "x", "C:\\Apps\\Notes\\notes.exe"));
    EXPECT_TRUE(os->removeDesktopShortcut(name, "c:\\apps\\notes\\NOTES.EXE"));
    EXPECT_FALSE(fs::exists(link));
    EXPECT_FALSE(os->removeDesktopShortcut(name, "C:\\Apps\\Notes\\notes.exe"));
}

// Windows grants this to administrators only; the file stays until the restart either way.
TEST(RemoveAtRestart, leavesTheFileInPlaceForNow)
{
    const kvtest::TempDir dir;
    const fs::path file = dir.path() / L"setup.exe";
    std::ofstream(file) << "running";
    auto os = platform::createBusyFiles();
    EXPECT_TRUE(os->removeAtRestart(kvtest::toUtf8(file.wstring())));
    EXPECT_TRUE(fs::exists(file));
}

} // namespace
