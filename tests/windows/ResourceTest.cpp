// Linked with one program's resource script, this test reads the resources back the way Windows
// does: the version resource through the version API, the manifest through the activation
// context the loader built from it at start-up. KV_FILE_VERSION is the expected file version.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WINVER 0x0A00
#define _WIN32_WINNT 0x0A00
#include <windows.h>

#include <gtest/gtest.h>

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
        context_ = CreateActCtxW(&request);
    }
    ~ManifestContext()
    {
        if (valid()) {
            ReleaseActCtx(context_);
        }
    }
    ManifestContext(const ManifestContext&) = delete;
    ManifestContext& operator=(const ManifestContext&) = delete;

    bool valid() const { return context_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return context_; }

    std::wstring setting(const wchar_t* nameSpace, const wchar_t* name) const
    {
        wchar_t value[256] = {};
        SIZE_T written = 0;
        if (!QueryActCtxSettingsW(0, context_, nameSpace, name, value, 256, &written)) {
            return {};
        }
        return value;
    }

private:
    HANDLE context_ = INVALID_HANDLE_VALUE;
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
