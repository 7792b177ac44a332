#pragma once

#include "GlobalHotkey.h"

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace platform {

// A passive grab of the key on the root window of the X server Qt talks to, in every variant of
// the lock keys (Num Lock, Caps Lock) so that they do not stop it. The presses arrive through
// Qt's native event filter.
class X11Hotkey : public GlobalHotkey, public QAbstractNativeEventFilter
{
public:
    X11Hotkey(xcb_connection_t* connection, std::uint32_t root);
    ~X11Hotkey() override;

    Status registerHotkey(unsigned modifiers, int key, std::function<void()> onPress) override;
    void unregisterHotkey() override;
    std::string way() const override { return m_grabbed.empty() ? std::string() : "X11 grab"; }
    void activateWindow(std::uintptr_t window, const FocusTokens& tokens) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // Marks the window as the one the start with that startup ID was for, and tells the
    // desktop that this start is over (startup notification's "remove" message).
    void endStartupNotification(std::uint32_t window, const std::string& startupId);

    xcb_connection_t* m_connection;
    std::uint32_t m_root;
    std::uint8_t m_keycode = 0;
    std::uint16_t m_modifiers = 0;        // X modifier mask of the combination
    std::uint16_t m_lockMask = 0;         // Num Lock | Caps Lock, ignored when matching a press
    std::vector<std::uint16_t> m_grabbed; // modifier masks grabbed for m_keycode
    std::function<void()> m_onPress;
    // The server time of the last press: the focus request carries it, so that a window manager
    // that weighs requests by their time (focus stealing prevention) sees the user's own action.
    std::uint32_t m_pressTime = 0;
    bool m_filtering = false;
    std::uint32_t m_activeWindowAtom = 0; // _NET_ACTIVE_WINDOW
    std::uint32_t m_wmCheckAtom = 0;      // _NET_SUPPORTING_WM_CHECK
};

namespace posix {

// The X keysym for a key numbered as Qt numbers them; 0 when there is none.
std::uint32_t keysymForKey(int key);

// The X server time a startup ID carries ("..._TIME<time>"); 0 when it carries none.
std::uint32_t startupIdTime(const std::string& startupId);
// The startup notification message that ends the start with that ID.
std::string startupRemoveMessage(const std::string& startupId);

} // namespace posix

} // namespace platform
