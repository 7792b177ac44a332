#include "Platform.h"
#include "WinSupport.h"

#include <shellapi.h>

#include <vector>

namespace platform {

std::string executablePath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            return utf16::toUtf8(std::wstring_view(path.data(), n)); // empty when not valid
        }
        // Cut short: try again with room for a long path.
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

PrivatePlace privateRuntimePlace(const std::string&)
{
    // The temporary folder is the user's own, and a named pipe carries the user's rights.
    PrivatePlace place;
    place.ok = true;
    return place;
}

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    int count = 0;
    // The wide command line keeps characters the ANSI argv would lose; argv serves only when this
    // fails.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) {
        for (int i = 0; i < argc; ++i) {
            arguments.emplace_back(argv[i]);
        }
        return arguments;
    }
    for (int i = 0; i < count; ++i) {
        arguments.push_back(win::toUtf8(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

void allowForegroundHandOver()
{
    AllowSetForegroundWindow(ASFW_ANY);
}

} // namespace platform
