// The user name, the shell and the default handler. The shell starts a small marker program
// copied into folders whose names have blanks and letters outside ASCII.
#include "WinTestSupport.h"

#include "Desktop.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using kvtest::toUtf8;
using kvtest::toWide;

namespace {

// Looks beside the running test executable, not in the current directory, so kv_marker.exe has to
// sit in that same folder. If it is absent, copy_file in placeMarker throws and the test fails
// there.
fs::path markerProgram()
{
    wchar_t path[32768] = {};
    GetModuleFileNameW(nullptr, path, 32768);
    return fs::path(path).parent_path() / L"kv_marker.exe";
}

// Copies the marker program to folder/name and returns the path of the mark it will leave.
fs::path placeMarker(const fs::path& folder, const std::wstring& name)
{
    fs::create_directories(folder);
    fs::copy_file(markerProgram(), folder / name, fs::copy_options::overwrite_existing);
    // The mark's name is the program's whole file name plus ".ran": "run me now.exe" leaves "run
    // me now.exe.ran". A command cut at its first blank could not produce it.
    return folder / (name + L".ran");
}

// The started program runs on its own; wait for its mark a while.
bool appears(const fs::path& mark)
{
    // 300 rounds of 100 ms wait about 30 seconds. A mark that turns up ends the wait at once, so
    // only a failed start costs the full time.
    for (int i = 0; i < 300; ++i) {
        if (fs::exists(mark)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(UserName, isReadAndNotEmpty)
{
    std::string name;
    ASSERT_TRUE(platform::createDesktop()->userName(name));
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find('\0'), std::string::npos);
}

struct Place
{
    // Becomes the test's name suffix, where GoogleTest accepts only letters, digits and
    // underscores; the folder and program names would not do.
    const char* label;
    std::wstring folder;
    std::wstring program;
};

// GoogleTest finds this by argument-dependent lookup; without it, a failure would print the
// struct's raw bytes.
void PrintTo(const Place& place, std::ostream* out)
{
    *out << place.label;
}

class Shell : public testing::TestWithParam<Place>
{
};

TEST_P(Shell, startsTheWholeCommandAsOneProgram)
{
    const kvtest::TempDir temp;
    const fs::path mark = placeMarker(temp.path() / GetParam().folder, GetParam().program);
    const fs::path program = temp.path() / GetParam().folder / GetParam().program;

    platform::createDesktop()->shellOpen(toUtf8(program.wstring()));
    EXPECT_TRUE(appears(mark)) << toUtf8(program.wstring());
}

TEST_P(Shell, defaultHandlerAcceptsAnExistingProgram)
{
    const kvtest::TempDir temp;
    const fs::path mark = placeMarker(temp.path() / GetParam().folder, GetParam().program);
    const fs::path program = temp.path() / GetParam().folder / GetParam().program;

    EXPECT_TRUE(platform::createDesktop()->openDocument(toUtf8(program.wstring())));
    EXPECT_TRUE(appears(mark));
}

INSTANTIATE_TEST_SUITE_P(
    Places, Shell,
    testing::Values(Place{"plain", L"bin", L"marker.exe"},
                    Place{"blanks", L"Program Files\\My Tools", L"run me now.exe"},
                    Place{"accents", L"Dossier été", L"Éditeur.exe"},
                    Place{"hebrew", L"תיקייה עם רווח", L"עורך.exe"}),
    [](const testing::TestParamInfo<Place>& info) { return std::string(info.param.label); });

// A program started on its own gets its arguments as given, quotes, backslashes and blanks
// included, whatever the C runtime's splitting rules make of them.
TEST(StartOnItsOwn, passesEveryArgumentWhole)
{
    const kvtest::TempDir temp;
    const fs::path mark = placeMarker(temp.path() / L"Dossier été", L"marker.exe");
    const std::vector<std::string> arguments{"plain",         "two words", "a\"quote", "trailing\\",
                                             "back\\\"slash", "",          "été"};
    ASSERT_TRUE(
        platform::startOnItsOwn(toUtf8((temp.path() / L"Dossier été" / L"marker.exe").wstring()),
                                toUtf8(temp.path().wstring()), arguments));
    ASSERT_TRUE(appears(mark));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // written whole by then
    std::ifstream in(mark, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()),
                            bytes.size() / sizeof(wchar_t));
    std::wstring expected;
    for (const std::string& argument : arguments)
        expected += toWide(argument) + L"\n";
    EXPECT_EQ(toUtf8(text), toUtf8(expected));
}

TEST(DefaultHandler, refusesEmptyTextAndMissingFiles)
{
    const kvtest::TempDir temp;
    auto platform = platform::createDesktop();
    EXPECT_FALSE(platform->openDocument(""));
    EXPECT_FALSE(platform->openDocument(toUtf8((temp.path() / L"missing.exe").wstring())));
    EXPECT_FALSE(platform->openDocument(toUtf8((temp.path() / L"nowhere" / L"x.txt").wstring())));
}

TEST(Shell, emptyOrMissingCommandIsNotReported)
{
    const kvtest::TempDir temp;
    auto platform = platform::createDesktop();
    EXPECT_NO_THROW(platform->shellOpen(""));
    EXPECT_NO_THROW(platform->shellOpen(toUtf8((temp.path() / L"missing.exe").wstring())));
}

} // namespace
