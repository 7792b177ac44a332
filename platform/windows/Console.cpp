// The console of a window program on Windows: the parent's console taken over, and text written
// through the console's own wide call so that every letter shows.
#include "Console.h"
#include "WinSupport.h"

#include <cstdio>

namespace platform {
using namespace win;

namespace {

class WindowsConsole : public Console
{
public:
    bool outputIsTerminal() override;
    void useParentConsole() override;
    bool writeConsole(bool error, const std::string& text) override;
    // The window system is always there.
    bool hasDisplay() override { return true; }
};

} // namespace

bool WindowsConsole::outputIsTerminal()
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) != 0;
}

bool WindowsConsole::writeConsole(bool error, const std::string& text)
{
    const HANDLE handle = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        return false;
    }
    const std::wstring wide = toWide(text);
    DWORD written = 0;
    return wide.empty() || WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()),
                                         &written, nullptr) != 0;
}

void WindowsConsole::useParentConsole()
{
    const auto redirected = [](DWORD which) {
        const HANDLE handle = GetStdHandle(which);
        return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
               GetFileType(handle) != FILE_TYPE_UNKNOWN;
    };
    const bool out = redirected(STD_OUTPUT_HANDLE);
    const bool err = redirected(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    if (!out) {
        (void)std::freopen("CONOUT$", "w", stdout);
    }
    if (!err) {
        (void)std::freopen("CONOUT$", "w", stderr);
    }
}

std::unique_ptr<Console> createConsole()
{
    return std::make_unique<WindowsConsole>();
}

} // namespace platform
