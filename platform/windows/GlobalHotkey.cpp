#include "Win32Hotkey.h"

namespace platform {

namespace {

const wchar_t kWindowClass[] = L"KestrovaneHotkeyWindow";
constexpr int kHotkeyId = 1;

ATOM registerWindowClass(WNDPROC proc)
{
    static const ATOM atom = [proc] {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kWindowClass;
        return RegisterClassExW(&wc);
    }();
    return atom;
}

} // namespace

namespace windows {

UINT virtualKeyForKey(int key)
{
    // Letters (upper case) and digits share their number with their virtual key.
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return static_cast<UINT>(key);
    if (key == ' ')
        return VK_SPACE;
    if (key >= hotkeykey::F1 && key <= hotkeykey::F24)
        return VK_F1 + static_cast<UINT>(key - hotkeykey::F1);
    switch (key) {
    case hotkeykey::Escape:
        return VK_ESCAPE;
    case hotkeykey::Tab:
        return VK_TAB;
    case hotkeykey::Backspace:
        return VK_BACK;
    case hotkeykey::Return:
    case hotkeykey::Enter:
        return VK_RETURN;
    case hotkeykey::Insert:
        return VK_INSERT;
    case hotkeykey::Delete:
        return VK_DELETE;
    case hotkeykey::Pause:
        return VK_PAUSE;
    case hotkeykey::Print:
        return VK_SNAPSHOT;
    case hotkeykey::Home:
        return VK_HOME;
    case hotkeykey::End:
        return VK_END;
    case hotkeykey::Left:
        return VK_LEFT;
    case hotkeykey::Up:
        return VK_UP;
    case hotkeykey::Right:
        return VK_RIGHT;
    case hotkeykey::Down:
        return VK_DOWN;
    case hotkeykey::PageUp:
        return VK_PRIOR;
    case hotkeykey::PageDown:
        return VK_NEXT;
    default:
        break;
    }
    // Other printable keys: the key of the current keyboard layout that types the character.
    if ((key > 0x20 && key <= 0x7e) || (key >= 0xa0 && key <= 0xff)) {
        const SHORT scan = VkKeyScanW(static_cast<WCHAR>(key));
        if (scan != -1)
            return static_cast<UINT>(scan & 0xff);
    }
    return 0;
}

} // namespace windows

Win32Hotkey::~Win32Hotkey()
{
    unregisterHotkey();
    if (m_window)
        DestroyWindow(m_window);
}

GlobalHotkey::Status Win32Hotkey::registerHotkey(unsigned modifiers, int key,
                                                 std::function<void()> onPress)
{
    unregisterHotkey();
    const UINT vk = windows::virtualKeyForKey(key);
    if (vk == 0)
        return Status::UnknownKey;
    if (!m_window) {
        if (!registerWindowClass(&Win32Hotkey::windowProc))
            return Status::Failed;
        m_window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
        if (!m_window)
            return Status::Failed;
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // Holding the keys down summons once, not once per repetition.
    UINT mods = MOD_NOREPEAT;
    if (modifiers & HotkeyShift)
        mods |= MOD_SHIFT;
    if (modifiers & HotkeyCtrl)
        mods |= MOD_CONTROL;
    if (modifiers & HotkeyAlt)
        mods |= MOD_ALT;
    if (modifiers & HotkeyMeta)
        mods |= MOD_WIN;
    if (!RegisterHotKey(m_window, kHotkeyId, mods, vk))
        return GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED ? Status::Taken : Status::Failed;
    m_registered = true;
    m_onPress = std::move(onPress);
    return Status::Registered;
}

void Win32Hotkey::unregisterHotkey()
{
    if (m_registered)
        UnregisterHotKey(m_window, kHotkeyId);
    m_registered = false;
    m_onPress = nullptr;
}

void Win32Hotkey::activateWindow(std::uintptr_t window, const FocusTokens&)
{
    // Granted after a hotkey press or a second start's AllowSetForegroundWindow.
    SetForegroundWindow(reinterpret_cast<HWND>(window));
}

LRESULT CALLBACK Win32Hotkey::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HOTKEY && wParam == kHotkeyId) {
        auto* self = reinterpret_cast<Win32Hotkey*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && self->m_onPress) {
            // A copy: the callback may register another combination and replace the original.
            const std::function<void()> onPress = self->m_onPress;
            onPress();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::unique_ptr<GlobalHotkey> createGlobalHotkey()
{
    return std::make_unique<Win32Hotkey>();
}

} // namespace platform
