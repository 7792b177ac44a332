// The install record in HKEY_CURRENT_USER, checked both through the OS layer and through the
// registry's own wide functions, so that a name stored in the wrong encoding cannot pass as a
// round trip.
#include "WinTestSupport.h"

#include "InstallRecord.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using kvtest::CompanyKey;
using kvtest::toWide;

namespace {

// Records are written and read through the platform layer under a company key with a unique name,
// while the helpers here reach the same values directly through the registry's wide functions. The
// parameterised tests run one round trip over names and folders in several scripts, and one
// refusal over value types that aren't strings. The single tests settle the edges: an absent key
// fails, an absent value reads as empty, and a write returns false when the key can't be made but
// throws when the value can't be set.
struct Names
{
    const char* label;
    std::string company;
    std::string application;
    std::string folder;
};

// GoogleTest finds this overload through the argument's namespace and prints the label in its
// messages instead of the object's raw bytes.
void PrintTo(const Names& names, std::ostream* out)
{
    *out << names.label;
}

// The value as the registry holds it: its type and its UTF-16 text.
bool rawValue(const std::wstring& subKey, const std::wstring& name, DWORD& type, std::wstring& text)
{
    // The first call has no buffer and only asks for the size; the second one fetches the data.
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), name.c_str(), RRF_RT_ANY, &type, nullptr,
                     &bytes) != ERROR_SUCCESS) {
        return false;
    }
    // One element more than the data needs, zero-filled, so the text always ends: "c:\" stored
    // with its zero takes 8 bytes and gets 5 elements.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), name.c_str(), RRF_RT_ANY, &type,
                     buffer.data(), &bytes) != ERROR_SUCCESS) {
        return false;
    }
    // Assigning from a pointer stops at the first zero, so the terminator doesn't become part of
    // the text.
    text = buffer.data();
    return true;
}

// Makes the key without any value in it, which is what tells an absent value from an absent key.
// The ASSERT macros return from the function, so it has to be void.
void createKey(const std::wstring& subKey)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The size is in bytes, not characters, and the data is stored just as given. This lets tests
// plant types and unterminated strings that writeRecord isn't asked to produce.
void setRawValue(const std::wstring& subKey, const std::wstring& name, DWORD type, const void* data,
                 DWORD bytes)
{
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, subKey.c_str(), name.c_str(), type, data, bytes),
              ERROR_SUCCESS);
}

class RecordRoundTrip : public testing::TestWithParam<Names>
{
};

TEST_P(RecordRoundTrip, writesAStringValueUnderTheKeyAndReadsItBack)
{
    const Names& names = GetParam();
    const CompanyKey company(kvtest::uniqueName(names.company));
    const std::string valueName = names.application + "SetupPath";
    auto platform = platform::createInstallRecord();

    ASSERT_TRUE(platform->writeRecord(company.keyPath(names.application), valueName, names.folder));

    DWORD type = REG_NONE;
    std::wstring stored;
    ASSERT_TRUE(rawValue(company.subKey(names.application), toWide(valueName), type, stored));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(stored, toWide(names.folder));

    std::string read = "stale";
    ASSERT_TRUE(platform->readRecord(company.keyPath(names.application), valueName, read));
    EXPECT_EQ(read, names.folder);
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Names, RecordRoundTrip,
    testing::Values(
        Names{"defaults", "Morvendal", "No Name", "c:\\"},
        Names{"blanks", "Acme Tools", "My App", "C:\\Program Files\\Acme Tools\\My App"},
        Names{"accents", "Société Générale", "Éditeur Ünïcode", "C:\\Programmes\\Société\\Éditeur"},
        Names{"hebrew", "חברה", "יישום", "C:\\תוכניות\\חברה\\יישום"},
        Names{"mixed", "Ørsted", "עורך Café", "D:\\Données\\עורך Café"},
        Names{"emptyFolder", "Morvendal", "No Name", ""}),
    [](const testing::TestParamInfo<Names>& info) { return std::string(info.param.label); });

TEST(Record, readOfAnAbsentKeyFails)
{
    const std::string name = kvtest::uniqueName("Absent");
    const CompanyKey company(name);
    auto platform = platform::createInstallRecord();
    std::string value;
    EXPECT_FALSE(platform->readRecord(company.keyPath("No Name"), "No NameSetupPath", value));

    // The company's key alone is not the record's key.
    createKey(L"SOFTWARE\\" + toWide(name));
    EXPECT_FALSE(platform->readRecord(company.keyPath("No Name"), "No NameSetupPath", value));
}

TEST(Record, absentValueReadsEmpty)
{
    const CompanyKey company(kvtest::uniqueName("Morvendal"));
    createKey(company.subKey("No Name"));
    auto platform = platform::createInstallRecord();
    std::string value = "stale";
    ASSERT_TRUE(platform->readRecord(company.keyPath("No Name"), "No NameSetupPath", value));
    EXPECT_EQ(value, "");
}

struct ForeignValue
{
    const char* label;
    DWORD type;
    std::vector<BYTE> data;
};

void PrintTo(const ForeignValue& value, std::ostream* out)
{
    *out << value.label;
}

class RecordOfAnotherType : public testing::TestWithParam<ForeignValue>
{
};

TEST_P(RecordOfAnotherType, raisesTheInvalidTypeError)
{
    const ForeignValue& foreign = GetParam();
    const CompanyKey company(kvtest::uniqueName("Morvendal"));
    const std::string valueName = "Café עברית SetupPath";
    setRawValue(company.subKey("App"), toWide(valueName), foreign.type, foreign.data.data(),
                static_cast<DWORD>(foreign.data.size()));

    auto platform = platform::createInstallRecord();
    std::string value;
    try {
        platform->readRecord(company.keyPath("App"), valueName, value);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid registry data type: \"Café עברית SetupPath\"");
    }
}

// The last two rows hold bytes that would pass for UTF-16 text: the binary one spells "c:" with
// its zero. They can be refused only by looking at the type.
INSTANTIATE_TEST_SUITE_P(
    Types, RecordOfAnotherType,
    testing::Values(ForeignValue{"dword", REG_DWORD, {1, 0, 0, 0}},
                    ForeignValue{"qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}},
                    ForeignValue{"binary", REG_BINARY, {'c', 0, ':', 0, 0, 0}},
                    ForeignValue{"multiString", REG_MULTI_SZ, {'c', 0, 0, 0, 0, 0}}),
    [](const testing::TestParamInfo<ForeignValue>& info) { return std::string(info.param.label); });

TEST(Record, expandableStringReadsAsStoredWithoutExpansion)
{
    const CompanyKey company(kvtest::uniqueName("Morvendal"));
    const std::wstring text = L"%ProgramFiles%\\App";
    setRawValue(company.subKey("App"), L"AppSetupPath", REG_EXPAND_SZ, text.c_str(),
                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    auto platform = platform::createInstallRecord();
    std::string value;
    ASSERT_TRUE(platform->readRecord(company.keyPath("App"), "AppSetupPath", value));
    EXPECT_EQ(value, "%ProgramFiles%\\App");
}

TEST(Record, stringWithoutTerminatingZeroReadsWhole)
{
    const CompanyKey company(kvtest::uniqueName("Morvendal"));
    const std::wstring text = L"C:\\Apps\\Odd";
    setRawValue(company.subKey("App"), L"AppSetupPath", REG_SZ, text.data(),
                static_cast<DWORD>(text.size() * sizeof(wchar_t)));
    auto platform = platform::createInstallRecord();
    std::string value;
    ASSERT_TRUE(platform->readRecord(company.keyPath("App"), "AppSetupPath", value));
    EXPECT_EQ(value, "C:\\Apps\\Odd");
}

// Whether to write at all is the installer's decision; the layer writes whatever it is given.
TEST(Record, writeReplacesTheValueEvenWhenOnlyTheLetterCaseDiffers)
{
    const CompanyKey company(kvtest::uniqueName("Morvendal"));
    auto platform = platform::createInstallRecord();
    const std::string key = company.keyPath("No Name");
    std::string value;
    for (const char* folder :
         {"C:\\Apps\\One", "C:\\Apps\\Two", "c:\\apps\\two", "c:\\apps\\two"}) {
        ASSERT_TRUE(platform->writeRecord(key, "No NameSetupPath", folder));
        ASSERT_TRUE(platform->readRecord(key, "No NameSetupPath", value));
        EXPECT_EQ(value, folder);
    }
}

TEST(Record, keyThatCannotBeCreatedWritesNothing)
{
    // A key name longer than the registry allows (255 characters).
    const CompanyKey company(kvtest::uniqueName("Morvendal"));
    const std::string application(300, 'a');
    auto platform = platform::createInstallRecord();
    EXPECT_FALSE(platform->writeRecord(company.keyPath(application), "SetupPath", "C:\\x"));
    std::string value;
    EXPECT_FALSE(platform->readRecord(company.keyPath(application), "SetupPath", value));
}

TEST(Record, refusedWriteRaisesTheSetDataError)
{
    // A value name longer than the registry allows (16383 characters).
    const CompanyKey company(kvtest::uniqueName("Morvendal"));
    const std::string valueName(20000, 'v');
    auto platform = platform::createInstallRecord();
    try {
        platform->writeRecord(company.keyPath("App"), valueName, "C:\\x");
        FAIL() << "no error raised";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Failed to set data for value \"" + valueName + "\"");
    }
}

} // namespace
