// The Start menu entry: a shell link in the user's "Start Menu\Programs\<company>" folder, made
// with the shortcut and removed only while it still starts this install's program.
#include "WinTestSupport.h"

#include "Shortcuts.h"

#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using kvtest::toUtf8;
using kvtest::toWide;

namespace {

// The real Programs folder of the current user is the stage: the fixture picks a unique company
// folder there and removes it at the end. Entries are made and removed through the platform layer,
// then inspected with the file system and by loading the link through COM, so the layer isn't
// checked against itself. The tests cover replacing an entry, refusing to remove one with another
// target, keeping a folder that still has other entries, and rejecting names that would lead
// elsewhere.
fs::path programsFolder()
{
    wchar_t* path = nullptr;
    fs::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Programs, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = path;
    // The buffer belongs to the caller even when the lookup fails, and freeing null does nothing.
    CoTaskMemFree(path);
    return folder;
}

// The link's target as path text; empty when it cannot be read.
std::wstring linkTarget(const fs::path& file)
{
    std::wstring target;
    if (FAILED(CoInitialize(nullptr)))
        return target;
    IShellLinkW* link = nullptr;
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
        SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
        wchar_t text[MAX_PATH] = {};
        if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH)))
            target = text;
        // A link that names its target by the item list alone has no raw path.
        PIDLIST_ABSOLUTE item = nullptr;
        if (target.empty() && SUCCEEDED(link->GetIDList(&item)) && item != nullptr &&
            SHGetPathFromIDListW(item, text))
            target = text;
        CoTaskMemFree(item);
    }
    if (persist != nullptr)
        persist->Release();
    if (link != nullptr)
        link->Release();
    CoUninitialize();
    return target;
}

// Member order matters: folder is built from company, so company has to be declared first.
struct MenuFixture
{
    kvtest::TempDir temp;
    std::string company = kvtest::uniqueName("Lunebrook");
    platform::MenuEntry entry;
    fs::path folder = programsFolder() / toWide(company);
    fs::path file;

    MenuFixture()
    {
        entry.targetPath = toUtf8((temp.path() / L"Tovrik.exe").wstring());
        entry.name = "Tovrik Notes";
        entry.description = "Tovrik Notes";
        entry.folderName = company;
        file = folder / L"Tovrik Notes.lnk";
        std::ofstream(temp.path() / L"Tovrik.exe") << "MZ";
    }
    ~MenuFixture()
    {
        // With an error code remove_all doesn't throw, which a destructor must not do, and a
        // folder already gone is no problem.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

} // namespace

TEST(StartMenu, entryInTheCompanysFolder)
{
    MenuFixture f;
    ASSERT_FALSE(programsFolder().empty());
    auto os = platform::createShortcuts();
    ASSERT_TRUE(os->createMenuEntry(f.entry));
    ASSERT_TRUE(fs::is_regular_file(f.file)) << toUtf8(f.file.wstring());
    EXPECT_EQ(toUtf8(linkTarget(f.file)), f.entry.targetPath);
    // Made again: replaced, not doubled.
    ASSERT_TRUE(os->createMenuEntry(f.entry));
    EXPECT_EQ(std::distance(fs::directory_iterator(f.folder), fs::directory_iterator()), 1);
}

TEST(StartMenu, removedOnlyWhileItStartsThisInstall)
{
    MenuFixture f;
    auto os = platform::createShortcuts();
    ASSERT_TRUE(os->createMenuEntry(f.entry));
    platform::MenuEntry other = f.entry;
    other.targetPath = toUtf8((f.temp.path() / L"Other.exe").wstring());
    EXPECT_FALSE(os->removeMenuEntry(other));
    EXPECT_TRUE(fs::exists(f.file));
    EXPECT_TRUE(os->removeMenuEntry(f.entry));
    EXPECT_FALSE(fs::exists(f.file));
    EXPECT_FALSE(fs::exists(f.folder)) << "the company's folder became empty and stays";
    EXPECT_FALSE(os->removeMenuEntry(f.entry));
}

TEST(StartMenu, theCompanysOtherEntriesKeepTheFolder)
{
    MenuFixture f;
    auto os = platform::createShortcuts();
    ASSERT_TRUE(os->createMenuEntry(f.entry));
    std::ofstream(f.folder / L"Other.lnk") << "x";
    EXPECT_TRUE(os->removeMenuEntry(f.entry));
    EXPECT_TRUE(fs::exists(f.folder / L"Other.lnk"));
}

TEST(StartMenu, namesThatWouldLeaveTheFolderAreRefused)
{
    MenuFixture f;
    auto os = platform::createShortcuts();
    for (const char* name : {"..\\Evil", "a/b", "", "..", "x:y"}) {
        platform::MenuEntry e = f.entry;
        e.name = name;
        EXPECT_FALSE(os->createMenuEntry(e)) << name;
        e = f.entry;
        e.folderName = name;
        EXPECT_FALSE(os->createMenuEntry(e)) << name;
    }
    EXPECT_FALSE(fs::exists(programsFolder() / L"Evil.lnk"));
}
