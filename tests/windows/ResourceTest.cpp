// Linked with one program's resource script, this test reads the resources back the way Windows
// does: the version resource through the version API, the manifest through the activation
// context the loader built from it at start-up. KV_FILE_VERSION is the expected file version,
// KV_PRODUCT_VERSION the product version text (the program's caption shows it).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WINVER 0x0A00
#define _WIN32_WINNT 0x0A00
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#define KV_STRINGIFY(a, b, c, d) #a "." #b "." #c "." #d
#define KV_VERSION_TEXT(version) KV_STRINGIFY(version)

namespace {

const unsigned expectedVersion[] = {KV_FILE_VERSION};

std::wstring ownPath()
{
    wchar_t path[32768] = {};
    GetModuleFileNameW(nullptr, path, 32768);
    return path;
}

std::vector<BYTE> versionInfo()
{
    DWORD ignored = 0;
    const std::wstring path = ownPath();
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> data(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, data.data())) {
        data.clear();
    }
    return data;
}

TEST(VersionResource, fixedFileVersion)
{
    std::vector<BYTE> data = versionInfo();
    ASSERT_FALSE(data.empty());
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length));
    ASSERT_EQ(info->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(HIWORD(info->dwFileVersionMS), expectedVersion[0]);
    EXPECT_EQ(LOWORD(info->dwFileVersionMS), expectedVersion[1]);
    EXPECT_EQ(HIWORD(info->dwFileVersionLS), expectedVersion[2]);
    EXPECT_EQ(LOWORD(info->dwFileVersionLS), expectedVersion[3]);
    EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST(VersionResource, fileVersionText)
{
    std::vector<BYTE> data = versionInfo();
    ASSERT_FALSE(data.empty());
    wchar_t* text = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\FileVersion",
                               reinterpret_cast<void**>(&text), &length));
    const std::string expected = KV_VERSION_TEXT(KV_FILE_VERSION);
    EXPECT_EQ(std::wstring(text), std::wstring(expected.begin(), expected.end()));
}

std::wstring versionString(const wchar_t* name)
{
    std::vector<BYTE> data = versionInfo();
    wchar_t* text = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (data.empty() ||
        !VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&text), &length)) {
        return {};
    }
    return text;
}

// What Explorer, the file's properties and the Apps list show.
TEST(VersionResource, completeStrings)
{
    for (const wchar_t* name :
         {L"CompanyName", L"FileDescription", L"ProductName", L"LegalCopyright"}) {
        EXPECT_FALSE(versionString(name).empty()) << std::string(name, name + wcslen(name));
    }
    const std::string expected = KV_PRODUCT_VERSION;
    EXPECT_EQ(versionString(L"ProductVersion"), std::wstring(expected.begin(), expected.end()));
}

// The program's own icon, as Explorer takes it: the first icon group of the file.
TEST(IconResource, present)
{
    const auto groupIcon = MAKEINTRESOURCEW(14); // RT_GROUP_ICON
    EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(1), groupIcon), nullptr);
    const HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 32,
                                   32, LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr);
    DestroyIcon(static_cast<HICON>(icon));
}

// The activation context Windows builds from the program's manifest (resource 1).
class ManifestContext
{
public:
    ManifestContext()
    {
        ACTCTXW request = {};
        request.cbSize = sizeof request;
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
        request.hModule = GetModuleHandleW(nullptr);
        request.lpResourceName = MAKEINTRESOURCEW(1); // CREATEPROCESS_MANIFEST_RESOURCE_ID
        m_context = CreateActCtxW(&request);
    }
    ~ManifestContext()
    {
        if (valid()) {
            ReleaseActCtx(m_context);
        }
    }
    ManifestContext(const ManifestContext&) = delete;
    ManifestContext& operator=(const ManifestContext&) = delete;

    bool valid() const { return m_context != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_context; }

    std::wstring setting(const wchar_t* nameSpace, const wchar_t* name) const
    {
        wchar_t value[256] = {};
        SIZE_T written = 0;
        if (!QueryActCtxSettingsW(0, m_context, nameSpace, name, value, 256, &written)) {
            return {};
        }
        return value;
    }

private:
    HANDLE m_context = INVALID_HANDLE_VALUE;
};

TEST(Manifest, asksForNoElevation)
{
    const ManifestContext manifest;
    ASSERT_TRUE(manifest.valid()) << "manifest rejected, error " << GetLastError();
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level = {};
    SIZE_T written = 0;
    ASSERT_TRUE(QueryActCtxW(0, manifest.get(), nullptr, RunlevelInformationInActivationContext,
                             &level, sizeof level, &written));
    EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(level.UiAccess, 0u);
}

// The settings as Windows reads them from the manifest (Wine treats every program as DPI aware,
// so the effect itself proves nothing here).
TEST(Manifest, declaresDpiAwareness)
{
    const ManifestContext manifest;
    ASSERT_TRUE(manifest.valid());
    EXPECT_EQ(
        manifest.setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"),
        L"true/pm");
    EXPECT_EQ(
        manifest.setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
        L"PerMonitorV2, PerMonitor");
}

TEST(Manifest, longPathsAndUtf8CodePage)
{
    const ManifestContext manifest;
    ASSERT_TRUE(manifest.valid());
    EXPECT_EQ(manifest.setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                               L"longPathAware"),
              L"true");
    EXPECT_EQ(manifest.setting(L"http://schemas.microsoft.com/SMI/2019/WindowsSettings",
                               L"activeCodePage"),
              L"UTF-8");
}

// Windows 10 and 11 only: the imports of Qt 6 need them. The answer's layout differs between
// systems, so the identifiers are looked for in its bytes.
TEST(Manifest, supportsWindows10And11Only)
{
    const ManifestContext manifest;
    ASSERT_TRUE(manifest.valid());
    std::vector<BYTE> buffer(4096);
    SIZE_T written = 0;
    ASSERT_TRUE(QueryActCtxW(0, manifest.get(), nullptr,
                             CompatibilityInformationInActivationContext, buffer.data(),
                             buffer.size(), &written));
    buffer.resize(written);
    const auto has = [&buffer](const GUID& id) {
        for (size_t i = 0; i + sizeof id <= buffer.size(); ++i) {
            if (std::memcmp(buffer.data() + i, &id, sizeof id) == 0) {
                return true;
            }
        }
        return false;
    };
    const GUID windows10 = {
        0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}};
    const GUID windows81 = {
        0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}};
    const GUID windows8 = {
        0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}};
    const GUID windows7 = {
        0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x0c, 0x25, 0xf9, 0x3a}};
    EXPECT_TRUE(has(windows10));
    EXPECT_FALSE(has(windows81));
    EXPECT_FALSE(has(windows8));
    EXPECT_FALSE(has(windows7));
}

// The loader resolves the dependency: the process gets the side-by-side common controls 6. (Which
// copy was loaded, not DllGetVersion: Wine's copies all report version 5.)
TEST(Manifest, bringsCommonControls6)
{
    const HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    wchar_t path[MAX_PATH * 2] = {};
    GetModuleFileNameW(comctl, path, MAX_PATH * 2);
    FreeLibrary(comctl);
    std::wstring loaded = path;
    for (wchar_t& c : loaded) {
        c = static_cast<wchar_t>(towlower(c));
    }
    EXPECT_NE(loaded.find(L"\\winsxs\\"), std::wstring::npos)
        << std::string(loaded.begin(), loaded.end());
    EXPECT_NE(loaded.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."),
              std::wstring::npos);
}

} // namespace
