// The desktop folder and the desktop shortcut, read back through the shell link object itself.
#include "WinTestSupport.h"

#include "Shortcuts.h"

#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using kvtest::toUtf8;
using kvtest::toWide;

namespace {

struct Link
{
    // Separates a shortcut that could not be read from one that was read but has empty fields.
    bool loaded = false;
    std::wstring path; // the target as path text
    std::wstring item; // the target as the shell's item list, turned back into a path
    std::wstring workingFolder;
    std::wstring description;
};

// Opens the shortcut through COM and copies out its fields; a field whose getter fails stays
// empty. The thread must be uninitialised or in a single-threaded apartment: in a multithreaded
// one CoInitialize fails, and the link comes back with loaded false. That early return skips
// CoUninitialize on purpose, because a failed initialisation must not be balanced.
Link readLink(const fs::path& file)
{
    Link link;
    if (FAILED(CoInitialize(nullptr))) {
        return link;
    }
    IShellLinkW* shellLink = nullptr;
    IPersistFile* persist = nullptr;
    // Each step needs the pointer from the one before, so the chain stops at the first failure.
    // Pointers not reached stay null, which the releases below test for.
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&shellLink))) &&
        SUCCEEDED(
            shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
        SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
        // One buffer serves all the getters. INFOTIPSIZE is larger than MAX_PATH, so the path
        // calls, limited to MAX_PATH, fit as well.
        wchar_t text[INFOTIPSIZE] = {};
        link.loaded = true;
        // SLGP_RAWPATH asks for the path as stored, with environment variables left unexpanded.
        if (SUCCEEDED(shellLink->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH))) {
            link.path = text;
        }
        // Emptied before each reuse, so that a getter which succeeds without writing cannot pass
        // off the previous field's text as its own.
        text[0] = 0;
        PIDLIST_ABSOLUTE item = nullptr;
        // GetIDList also succeeds, with S_FALSE and a null list, when the link has no item list,
        // hence the extra null test.
        if (SUCCEEDED(shellLink->GetIDList(&item)) && item != nullptr &&
            SHGetPathFromIDListW(item, text)) {
            link.item = text;
        }
        // The list is a copy the caller owns. CoTaskMemFree accepts null, so this is right on
        // every path through the condition above.
        CoTaskMemFree(item);
        text[0] = 0;
        if (SUCCEEDED(shellLink->GetWorkingDirectory(text, MAX_PATH))) {
            link.workingFolder = text;
        }
        text[0] = 0;
        if (SUCCEEDED(shellLink->GetDescription(text, INFOTIPSIZE))) {
            link.description = text;
        }
    }
    // Both interfaces have to be released before CoUninitialize, which may unload the library
    // their code lives in.
    if (persist != nullptr) {
        persist->Release();
    }
    if (shellLink != nullptr) {
        shellLink->Release();
    }
    CoUninitialize();
    return link;
}

// A shortcut on the real Desktop (inside the tests' own Wine prefix), removed afterwards.
class DesktopShortcut
{
public:
    explicit DesktopShortcut(const std::string& stem) : m_name(kvtest::uniqueName(stem))
    {
        m_file = fs::path(toWide(platform::createShortcuts()->desktopFolder())) /
                 toWide(m_name + ".lnk");
    }
    ~DesktopShortcut()
    {
        std::error_code ignored;
        fs::remove(m_file, ignored);
    }
    DesktopShortcut(const DesktopShortcut&) = delete;
    DesktopShortcut& operator=(const DesktopShortcut&) = delete;

    const std::string& name() const { return m_name; }
    const fs::path& file() const { return m_file; }

private:
    std::string m_name;
    fs::path m_file;
};

TEST(Desktop, folderIsAnExistingFolder)
{
    const std::string folder = platform::createShortcuts()->desktopFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(fs::is_directory(toWide(folder))) << folder;
}

// The shell keeps the target in two forms; under Wine each loses something the other keeps: the
// path text goes through the ANSI code page (letters outside it become '?'), and the item list
// mis-reads doubled separators. A target is right when one of them names it.
::testing::AssertionResult namesTarget(const Link& link, const std::string& target)
{
    // The comparison is exact, including letter case and separators; either form alone is enough.
    if (toUtf8(link.path) == target || toUtf8(link.item) == target) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "path \"" << toUtf8(link.path) << "\", item \"" << toUtf8(link.item)
           << "\", expected \"" << target << "\"";
}

// One row of the table. The path fields start with their own separator because they are appended
// as text to the temporary folder's path. Joining them with fs::path's operator/ would not work: a
// right-hand side that starts with a separator replaces everything after the drive.
struct Target
{
    const char* label;
    std::string installFolder;  // below the temporary folder
    std::string linkTarget;     // joined to the install folder as it stands
    std::string expectedTarget; // as the shell records it: a full path, separators normalised
    std::string expectedWorkingFolder;
};

void PrintTo(const Target& target, std::ostream* out)
{
    *out << target.label;
}

class Shortcut : public testing::TestWithParam<Target>
{
};

TEST_P(Shortcut, isCreatedOnTheDesktopWithTargetWorkingFolderAndDescription)
{
    const Target& row = GetParam();
    const kvtest::TempDir temp;
    const std::string base = toUtf8(temp.path().wstring());
    const std::string folder = base + row.installFolder;
    fs::create_directories(toWide(folder));
    const std::string target = folder + row.linkTarget;
    std::ofstream(fs::path(toWide(target))).put('x');

    const DesktopShortcut shortcut(row.label);
    platform::createShortcuts()->createDesktopShortcut(target, shortcut.name(), shortcut.name());

    const Link link = readLink(shortcut.file());
    ASSERT_TRUE(link.loaded) << toUtf8(shortcut.file().wstring());
    EXPECT_TRUE(namesTarget(link, base + row.expectedTarget));
    EXPECT_EQ(toUtf8(link.workingFolder), base + row.expectedWorkingFolder);
    EXPECT_EQ(toUtf8(link.description), shortcut.name());
}

INSTANTIATE_TEST_SUITE_P(
    Targets, Shortcut,
    testing::Values(Target{"plain", "\\MyApp", "\\MyApp.exe", "\\MyApp\\MyApp.exe", "\\MyApp\\"},
                    Target{"blanks", "\\Program Files\\My App", "\\My App.exe",
                           "\\Program Files\\My App\\My App.exe", "\\Program Files\\My App\\"},
                    Target{"accents", "\\Société\\Éditeur", "\\Éditeur.exe",
                           "\\Société\\Éditeur\\Éditeur.exe", "\\Société\\Éditeur\\"},
                    Target{"hebrew", "\\תוכניות\\עורך", "\\עורך.exe", "\\תוכניות\\עורך\\עורך.exe",
                           "\\תוכניות\\עורך\\"},
                    // An install folder ending in a separator, joined with "\\MyApp.exe".
                    Target{"doubleSeparator", "\\MyApp\\", "\\MyApp.exe", "\\MyApp\\MyApp.exe",
                           "\\MyApp\\\\"},
                    Target{"forwardSlash", "\\Apps", "/Tool.exe", "\\Apps\\Tool.exe", "\\Apps/"}),
    [](const testing::TestParamInfo<Target>& info) { return std::string(info.param.label); });

TEST(Shortcut, nameAndDescriptionOutsideAscii)
{
    const kvtest::TempDir temp;
    const std::string target = toUtf8((temp.path() / L"app.exe").wstring());
    const DesktopShortcut shortcut("עורך Café");
    platform::createShortcuts()->createDesktopShortcut(target, shortcut.name(), "Éditeur עברי");

    ASSERT_TRUE(fs::exists(shortcut.file()));
    const Link link = readLink(shortcut.file());
    ASSERT_TRUE(link.loaded);
    EXPECT_EQ(toUtf8(link.description), "Éditeur עברי");
}

std::uint32_t le(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// This program runs with UTF-8 as its ANSI code page, as setup does. A link that kept its target
// as ANSI text would keep UTF-8 bytes, which a reader in any other code page misreads (Wine's
// shell then finds no such file): the file keeps its strings in UTF-16 and names the target by
// its item list, which resolves to the target.
TEST(Shortcut, keepsItsStringsInUtf16AndTheTargetAsItsItemList)
{
    ASSERT_EQ(GetACP(), 65001u) << "the test program's manifest asks for UTF-8";
    const kvtest::TempDir temp;
    const fs::path folder = temp.path() / L"J\u00f6rg \u13e6";
    fs::create_directories(folder);
    const std::string target = toUtf8((folder / L"\u00dcbung.exe").wstring());
    std::ofstream(fs::path(toWide(target))).put('x');
    const DesktopShortcut shortcut("Unicode");
    platform::createShortcuts()->createDesktopShortcut(target, shortcut.name(), "Caf\u00e9 \u13e6");

    std::ifstream in(shortcut.file(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 78u);
    ASSERT_EQ(le(bytes, 0, 4), 0x4cu);
    const std::uint32_t flags = le(bytes, 20, 4);
    EXPECT_TRUE(flags & SLDF_HAS_ID_LIST);
    EXPECT_TRUE(flags & SLDF_UNICODE);
    EXPECT_FALSE(flags & SLDF_HAS_LINK_INFO) << "the target as ANSI text";
    EXPECT_TRUE(flags & SLDF_FORCE_NO_LINKINFO);
    const std::size_t listSize = le(bytes, 76, 2);
    ASSERT_GE(bytes.size(), 78 + listSize);
    const std::string list = bytes.substr(78, listSize);
    wchar_t path[MAX_PATH] = {};
    ASSERT_TRUE(SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(list.data()), path));
    EXPECT_EQ(toUtf8(path), target);
    // The description, then the working folder: counted UTF-16.
    std::size_t at = 78 + listSize;
    for (const std::string& expected :
         {std::string("Caf\u00e9 \u13e6"), toUtf8(folder.wstring()) + "\\"}) {
        const std::size_t count = le(bytes, at, 2);
        ASSERT_GE(bytes.size(), at + 2 + 2 * count);
        std::wstring text;
        for (std::size_t i = 0; i < count; ++i)
            text += static_cast<wchar_t>(le(bytes, at + 2 + 2 * i, 2));
        EXPECT_EQ(toUtf8(text), expected);
        at += 2 + 2 * count;
    }
    const Link link = readLink(shortcut.file());
    ASSERT_TRUE(link.loaded);
    EXPECT_EQ(toUtf8(link.item), target);
}

TEST(Shortcut, existingShortcutOrFileIsReplaced)
{
    const kvtest::TempDir temp;
    const std::string first = toUtf8((temp.path() / L"first.exe").wstring());
    const std::string second = toUtf8((temp.path() / L"sub" / L"second.exe").wstring());
    const DesktopShortcut shortcut("Replaced");

    std::ofstream(shortcut.file(), std::ios::binary) << "not a shortcut";
    auto platform = platform::createShortcuts();
    platform->createDesktopShortcut(first, shortcut.name(), "First");
    EXPECT_TRUE(namesTarget(readLink(shortcut.file()), first));

    platform->createDesktopShortcut(second, shortcut.name(), "Second");
    const Link link = readLink(shortcut.file());
    EXPECT_TRUE(namesTarget(link, second));
    EXPECT_EQ(toUtf8(link.workingFolder), toUtf8((temp.path() / L"sub").wstring()) + "\\");
    EXPECT_EQ(toUtf8(link.description), "Second");
}

TEST(Shortcut, nameAFileCannotHoldIsNotReported)
{
    const kvtest::TempDir temp;
    auto platform = platform::createShortcuts();
    EXPECT_NO_THROW(platform->createDesktopShortcut(toUtf8((temp.path() / L"a.exe").wstring()),
                                                    "bad|name?", "x"));
}

// COM is the caller's too: the call must leave the thread's COM state as it found it.
TEST(Shortcut, leavesComUninitialisedWhenItFoundItSo)
{
    const kvtest::TempDir temp;
    const DesktopShortcut shortcut("Com");
    platform::createShortcuts()->createDesktopShortcut(toUtf8((temp.path() / L"a.exe").wstring()),
                                                       shortcut.name(), "x");
    const HRESULT after = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(after, S_OK) << "COM was left initialised";
    if (SUCCEEDED(after)) {
        CoUninitialize();
    }
}

class CallerApartment : public testing::TestWithParam<DWORD>
{
};

TEST_P(CallerApartment, survivesTheCall)
{
    ASSERT_EQ(CoInitializeEx(nullptr, GetParam()), S_OK);
    const kvtest::TempDir temp;
    const DesktopShortcut shortcut("Apartment");
    platform::createShortcuts()->createDesktopShortcut(toUtf8((temp.path() / L"a.exe").wstring()),
                                                       shortcut.name(), "x");
    EXPECT_TRUE(fs::exists(shortcut.file()));

    // Still initialised, in the same model: a second initialisation only counts up.
    const HRESULT again = CoInitializeEx(nullptr, GetParam());
    EXPECT_EQ(again, S_FALSE);
    if (SUCCEEDED(again)) {
        CoUninitialize();
    }
    CoUninitialize();
}

INSTANTIATE_TEST_SUITE_P(Models, CallerApartment,
                         testing::Values(static_cast<DWORD>(COINIT_APARTMENTTHREADED),
                                         static_cast<DWORD>(COINIT_MULTITHREADED)),
                         [](const testing::TestParamInfo<DWORD>& info) {
                             return std::string(info.param == COINIT_MULTITHREADED ? "multi"
                                                                                   : "apartment");
                         });

} // namespace
