// The global hotkey: registered, refused while another holder has it, freed again, and the
// callback run from the thread's message loop.
#include "GlobalHotkey.h"
#include "Process.h"
#include "windows/Win32Hotkey.h"

#include <gtest/gtest.h>

#include <string>

using platform::GlobalHotkey;
using Status = platform::GlobalHotkey::Status;

namespace {

// Hotkeys are claimed through two holders in one process, so that a clash, a release and a
// destroyed holder can be seen without another program. Presses are imitated by posting WM_HOTKEY
// to the holder's window and then draining the thread's queue. The remaining tests check how key
// codes map to Windows virtual keys and that the reported program path agrees with the system's.
constexpr unsigned kCtrlAlt = platform::HotkeyCtrl | platform::HotkeyAlt;

// PeekMessageW returns at once when the queue is empty, so this ends where a GetMessageW loop
// would block. The null window takes messages for any window of the calling thread.
void pumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace

TEST(Hotkey, registersAndRefusesASecondHolderUntilFreed)
{
    platform::Win32Hotkey first;
    platform::Win32Hotkey second;
    ASSERT_EQ(first.registerHotkey(kCtrlAlt, 'K', [] {}), Status::Registered);
    EXPECT_EQ(second.registerHotkey(kCtrlAlt, 'K', [] {}), Status::Taken);
    // Another key is free.
    EXPECT_EQ(second.registerHotkey(kCtrlAlt, 'J', [] {}), Status::Registered);
    second.unregisterHotkey();
    first.unregisterHotkey();
    EXPECT_EQ(second.registerHotkey(kCtrlAlt, 'K', [] {}), Status::Registered);
}

TEST(Hotkey, aDestroyedHolderFreesTheCombination)
{
    {
        platform::Win32Hotkey holder;
        ASSERT_EQ(holder.registerHotkey(kCtrlAlt, platform::hotkeykey::F1 + 4, [] {}),
                  Status::Registered);
    }
    platform::Win32Hotkey next;
    EXPECT_EQ(next.registerHotkey(kCtrlAlt, platform::hotkeykey::F1 + 4, [] {}),
              Status::Registered);
}

TEST(Hotkey, callsBackFromTheMessageLoop)
{
    auto hotkey = platform::createGlobalHotkey();
    int presses = 0;
    ASSERT_EQ(hotkey->registerHotkey(kCtrlAlt, 'K', [&presses] { ++presses; }), Status::Registered);
    HWND window = static_cast<platform::Win32Hotkey*>(hotkey.get())->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PostMessageW(window, WM_HOTKEY, 1, MAKELPARAM(MOD_CONTROL | MOD_ALT, 'K')));
    EXPECT_EQ(presses, 0); // only through the loop
    pumpMessages();
    EXPECT_EQ(presses, 1);

    // Freed: a press that was still queued calls nothing.
    ASSERT_TRUE(PostMessageW(window, WM_HOTKEY, 1, 0));
    hotkey->unregisterHotkey();
    pumpMessages();
    EXPECT_EQ(presses, 1);
}

TEST(Hotkey, aKeyWithoutVirtualKeyIsRefused)
{
    platform::Win32Hotkey hotkey;
    EXPECT_EQ(hotkey.registerHotkey(kCtrlAlt, 0x01000100, [] {}), Status::UnknownKey);
    EXPECT_EQ(hotkey.window(), nullptr);
}

TEST(Hotkey, virtualKeys)
{
    using platform::windows::virtualKeyForKey;
    EXPECT_EQ(virtualKeyForKey('K'), UINT('K'));
    EXPECT_EQ(virtualKeyForKey('7'), UINT('7'));
    EXPECT_EQ(virtualKeyForKey(' '), UINT(VK_SPACE));
    EXPECT_EQ(virtualKeyForKey(platform::hotkeykey::F1), UINT(VK_F1));
    EXPECT_EQ(virtualKeyForKey(platform::hotkeykey::F24), UINT(VK_F24));
    EXPECT_EQ(virtualKeyForKey(platform::hotkeykey::PageDown), UINT(VK_NEXT));
    EXPECT_EQ(virtualKeyForKey(platform::hotkeykey::Print), UINT(VK_SNAPSHOT));
    EXPECT_EQ(virtualKeyForKey(0x01000100), 0u);
}

TEST(ExecutablePath, namesTheRunningProgram)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A UTF-16 unit needs at most three bytes in UTF-8, so four per unit leave room for the whole
    // path and its zero.
    const std::string expected = [&path] {
        char utf8[4 * MAX_PATH] = {};
        WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8, sizeof utf8, nullptr, nullptr);
        return std::string(utf8);
    }();
    EXPECT_EQ(platform::executablePath(), expected);
    EXPECT_NE(expected.find("windows_hotkey"), std::string::npos);
}
