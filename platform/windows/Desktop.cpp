// The desktop session on Windows: the user's name and the shell's "open" verb.
#include "Desktop.h"
#include "WinSupport.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <lmcons.h>
#include <shellapi.h>

namespace platform {
using namespace win;

namespace {

// ShellExecute hands the work to the shell at once; nothing is left to do off the thread.
class WindowsDesktop : public Desktop
{
public:
    bool userName(std::string& name) override;
    // Empty when the shell took it, else the system's reason.
    static std::string open(const std::string& command);
    void shellOpen(const std::string& command) override;
    bool openDocument(const std::string& text) override;
    void shellOpenLater(const std::string& command,
                        std::function<void(const std::string&)> done) override
    {
        done(open(command));
    }
    void openDocumentLater(const std::string& text, std::function<void(bool)> done) override
    {
        done(openDocument(text));
    }
};

} // namespace

bool WindowsDesktop::userName(std::string& name)
{
    wchar_t buffer[UNLEN + 1] = {};
    DWORD size = UNLEN + 1;
    if (!GetUserNameW(buffer, &size)) {
        return false;
    }
    name = toUtf8(buffer);
    return true;
}

std::string WindowsDesktop::open(const std::string& command)
{
    const std::wstring file = toWide(command);
    if (file.empty()) {
        return "no such program, file, folder or address";
    }
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // The launcher says what went wrong itself: no box of the shell's.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) {
        return std::string();
    }
    return systemMessage(HRESULT_FROM_WIN32(GetLastError()));
}

void WindowsDesktop::shellOpen(const std::string& command)
{
    open(command);
}

bool WindowsDesktop::openDocument(const std::string& text)
{
    if (text.empty()) {
        return false;
    }
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", toWide(text).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // Values above 32 mean the shell accepted the request.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

std::unique_ptr<Desktop> createDesktop()
{
    return std::make_unique<WindowsDesktop>();
}

} // namespace platform
