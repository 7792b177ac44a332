#pragma once

#include "GlobalHotkey.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace platform {

// RegisterHotKey on a message-only window of the registering thread. WM_HOTKEY arrives through
// that thread's message loop (the program's event loop dispatches every message of its thread).
class Win32Hotkey : public GlobalHotkey
{
public:
    Win32Hotkey() = default;
    ~Win32Hotkey() override;
    Win32Hotkey(const Win32Hotkey&) = delete;
    Win32Hotkey& operator=(const Win32Hotkey&) = delete;

    Status registerHotkey(unsigned modifiers, int key, std::function<void()> onPress) override;
    void unregisterHotkey() override;
    std::string way() const override { return m_registered ? "Windows hotkey" : std::string(); }
    // Windows has no tokens: a second start allows this process to take the foreground.
    void activateWindow(std::uintptr_t window, const FocusTokens& tokens) override;

    // The message-only window that receives WM_HOTKEY (null before the first registration).
    HWND window() const { return m_window; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
    bool m_registered = false;
    std::function<void()> m_onPress;
};

namespace windows {

// The virtual-key code for a key numbered as Qt numbers them; 0 when there is none.
UINT virtualKeyForKey(int key);

} // namespace windows

} // namespace platform
