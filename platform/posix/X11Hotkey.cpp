#include "X11Hotkey.h"

#include <QCoreApplication>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// Keysyms (X11/keysymdef.h) of the keys the modifier mapping is searched for.
constexpr std::uint32_t kNumLock = 0xff7f;
constexpr std::uint32_t kAltL = 0xffe9, kAltR = 0xffea;
constexpr std::uint32_t kSuperL = 0xffeb, kSuperR = 0xffec;

// xcb hands out replies allocated with malloc, which the caller must release with free().
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The server's keyboard map: keycode -> keysyms.
struct KeyboardMap
{
    // The table is flat: the keysyms of keycode k start at (k - minKeycode) * perKeycode.
    std::uint8_t minKeycode = 0;
    int perKeycode = 0;
    std::vector<std::uint32_t> keysyms;

    // Must succeed before the lookups are used: keycodeOf() divides by perKeycode, which is why a
    // count of zero is reported as failure.
    bool load(xcb_connection_t* c)
    {
        const xcb_setup_t* setup = xcb_get_setup(c);
        minKeycode = setup->min_keycode;
        // Both ends are included: keycodes 8 to 255 give 248, which still fits the request's 8-bit
        // count.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        Reply<xcb_get_keyboard_mapping_reply_t> reply(
            xcb_get_keyboard_mapping_reply(
                c, xcb_get_keyboard_mapping(c, setup->min_keycode, std::uint8_t(count)), nullptr),
            &std::free);
        if (!reply)
            return false;
        perKeycode = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
        keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
        return perKeycode > 0;
    }

    // Looks through each column of the keycode's row, so a keysym reached only with Shift or
    // another level counts too. With minKeycode 8 and perKeycode 7, keycode 10 covers the indexes
    // 14 to 20.
    bool holds(std::uint8_t keycode, std::uint32_t keysym) const
    {
        if (keycode < minKeycode)
            return false;
        const std::size_t first = std::size_t(keycode - minKeycode) * std::size_t(perKeycode);
        for (int i = 0; i < perKeycode && first + std::size_t(i) < keysyms.size(); ++i) {
            if (keysyms[first + std::size_t(i)] == keysym)
                return true;
        }
        return false;
    }

    // The first keycode that produces the keysym; 0 when none does.
    std::uint8_t keycodeOf(std::uint32_t keysym) const
    {
        const std::size_t codes = keysyms.size() / std::size_t(perKeycode);
        for (std::size_t i = 0; i < codes; ++i) {
            const auto code = std::uint8_t(minKeycode + i);
            if (holds(code, keysym))
                return code;
        }
        return 0;
    }
};

// The modifier bit (Mod1..Mod5, or Shift/Lock/Control) that holds one of the keysyms, as the
// server's modifier mapping says; `fallback` when it cannot be read.
std::uint16_t modifierOf(xcb_connection_t* c, const KeyboardMap& map,
                         std::initializer_list<std::uint32_t> wanted, std::uint16_t fallback)
{
    // The reply is a table of eight rows, one per modifier in the order Shift, Lock, Control, Mod1
    // to Mod5, with perModifier keycodes in each.
    Reply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr), &std::free);
    if (!reply)
        return fallback;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    for (int mod = 0; mod < 8; ++mod) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[mod * perModifier + i];
            // Zero marks an unused slot, not a key.
            if (code == 0)
                continue;
            for (std::uint32_t keysym : wanted) {
                // The row number is the bit number: a key in row 3 gives 1 << 3 = 8, which is
                // Mod1. If several rows hold the key, the lowest one wins.
                if (map.holds(code, keysym))
                    return std::uint16_t(1u << mod);
            }
        }
    }
    // Also reached when the mapping was read but no modifier holds the keysyms, so a fallback of 0
    // lets the caller detect that case.
    return fallback;
}

} // namespace

namespace posix {

// Returns 0 for a key without a keysym here. The letter test has to come before the printable
// range, which would otherwise return the upper-case code unchanged.
std::uint32_t keysymForKey(int key)
{
    // Letters: the lower-case keysym, which the keyboard map lists first.
    if (key >= 'A' && key <= 'Z')
        return std::uint32_t(key - 'A' + 'a');
    // Other printable Latin-1 keys share their number with their keysym.
    if ((key >= 0x20 && key <= 0x7e) || (key >= 0xa0 && key <= 0xff))
        return std::uint32_t(key);
    // The function keys are consecutive in both numberings: F3 gives 0xffbe + 2 = 0xffc0.
    if (key >= hotkeykey::F1 && key <= hotkeykey::F24)
        return 0xffbe + std::uint32_t(key - hotkeykey::F1);
    switch (key) {
    case hotkeykey::Escape:
        return 0xff1b;
    case hotkeykey::Tab:
        return 0xff09;
    case hotkeykey::Backspace:
        return 0xff08;
    case hotkeykey::Return:
        return 0xff0d;
    case hotkeykey::Enter:
        return 0xff8d;
    case hotkeykey::Insert:
        return 0xff63;
    case hotkeykey::Delete:
        return 0xffff;
    case hotkeykey::Pause:
        return 0xff13;
    case hotkeykey::Print:
        return 0xff61;
    case hotkeykey::Home:
        return 0xff50;
    case hotkeykey::End:
        return 0xff57;
    case hotkeykey::Left:
        return 0xff51;
    case hotkeykey::Up:
        return 0xff52;
    case hotkeykey::Right:
        return 0xff53;
    case hotkeykey::Down:
        return 0xff54;
    case hotkeykey::PageUp:
        return 0xff55;
    case hotkeykey::PageDown:
        return 0xff56;
    default:
        return 0;
    }
}

} // namespace posix

X11Hotkey::X11Hotkey(xcb_connection_t* connection, std::uint32_t root)
    : m_connection(connection), m_root(root)
{
}

X11Hotkey::~X11Hotkey()
{
    unregisterHotkey();
}

GlobalHotkey::Status X11Hotkey::registerHotkey(unsigned modifiers, int key,
                                               std::function<void()> onPress)
{
    unregisterHotkey();
    KeyboardMap map;
    if (!map.load(m_connection))
        return Status::Failed;
    const std::uint32_t keysym = posix::keysymForKey(key);
    const std::uint8_t keycode = keysym ? map.keycodeOf(keysym) : 0;
    if (keycode == 0)
        return Status::UnknownKey;

    const std::uint16_t numLock = modifierOf(m_connection, map, {kNumLock}, XCB_MOD_MASK_2);
    std::uint16_t mask = 0;
    if (modifiers & HotkeyShift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & HotkeyCtrl)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & HotkeyAlt)
        mask |= modifierOf(m_connection, map, {kAltL, kAltR}, XCB_MOD_MASK_1);
    if (modifiers & HotkeyMeta) {
        // Meta is the Super (Windows) key. The usual map puts Meta_L beside Alt on Mod1: that
        // modifier would make the combination an Alt one.
        const std::uint16_t super = modifierOf(m_connection, map, {kSuperL, kSuperR}, 0);
        if (super == 0)
            return Status::UnknownKey; // no modifier of this keyboard gives it
        mask |= super;
    }

    // Every grab is checked: the server refuses one that another client holds (BadAccess).
    const std::uint16_t locks[] = {0, numLock, XCB_MOD_MASK_LOCK,
                                   std::uint16_t(numLock | XCB_MOD_MASK_LOCK)};
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t lock : locks) {
        cookies.push_back(xcb_grab_key_checked(m_connection, 1, m_root, std::uint16_t(mask | lock),
                                               keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    m_keycode = keycode;
    Status status = Status::Registered;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(m_connection, cookies[i]), &std::free);
        if (!error) {
            m_grabbed.push_back(std::uint16_t(mask | locks[i]));
        } else if (status == Status::Registered) {
            status = error->error_code == XCB_ACCESS ? Status::Taken : Status::Failed;
        }
    }
    if (status != Status::Registered) {
        unregisterHotkey();
        return status;
    }
    m_modifiers = mask;
    m_lockMask = std::uint16_t(numLock | XCB_MOD_MASK_LOCK);
    m_onPress = std::move(onPress);
    if (!m_filtering) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filtering = true;
    }
    return Status::Registered;
}

void X11Hotkey::unregisterHotkey()
{
    for (std::uint16_t mask : m_grabbed)
        xcb_ungrab_key(m_connection, m_keycode, m_root, mask);
    if (!m_grabbed.empty())
        xcb_flush(m_connection);
    m_grabbed.clear();
    m_onPress = nullptr;
    if (m_filtering) {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
        m_filtering = false;
    }
}

namespace {

// Creates the atom if the server does not have it yet; 0 means that the request failed.
std::uint32_t internAtom(xcb_connection_t* c, const char* name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : 0;
}

} // namespace

namespace posix {

std::uint32_t startupIdTime(const std::string& startupId)
{
    const std::size_t at = startupId.rfind("_TIME");
    if (at == std::string::npos || at + 5 >= startupId.size())
        return 0;
    std::uint64_t time = 0;
    for (std::size_t i = at + 5; i < startupId.size(); ++i) {
        const char c = startupId[i];
        if (c < '0' || c > '9')
            return 0;
        time = time * 10 + std::uint64_t(c - '0');
        if (time > 0xffffffffu)
            return 0;
    }
    return std::uint32_t(time);
}

std::string startupRemoveMessage(const std::string& startupId)
{
    std::string quoted;
    for (char c : startupId) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return "remove: ID=\"" + quoted + '"';
}

} // namespace posix

void X11Hotkey::endStartupNotification(std::uint32_t window, const std::string& startupId)
{
    const std::uint32_t idAtom = internAtom(m_connection, "_NET_STARTUP_ID");
    const std::uint32_t utf8 = internAtom(m_connection, "UTF8_STRING");
    if (idAtom && utf8) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, idAtom, utf8, 8,
                            std::uint32_t(startupId.size()), startupId.data());
    }
    // The message goes to the root window in pieces of 20 bytes, the first under
    // _NET_STARTUP_INFO_BEGIN, with its terminating NUL.
    const std::uint32_t begin = internAtom(m_connection, "_NET_STARTUP_INFO_BEGIN");
    const std::uint32_t more = internAtom(m_connection, "_NET_STARTUP_INFO");
    if (!begin || !more)
        return;
    const std::string message = posix::startupRemoveMessage(startupId);
    const std::size_t length = message.size() + 1;
    for (std::size_t sent = 0; sent < length; sent += 20) {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = window;
        event.type = sent == 0 ? begin : more;
        for (std::size_t i = 0; i < 20 && sent + i < message.size(); ++i)
            event.data.data8[i] = std::uint8_t(message[sent + i]);
        xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
}

void X11Hotkey::activateWindow(std::uintptr_t window, const FocusTokens& tokens)
{
    if (!m_activeWindowAtom) {
        m_activeWindowAtom = internAtom(m_connection, "_NET_ACTIVE_WINDOW");
        m_wmCheckAtom = internAtom(m_connection, "_NET_SUPPORTING_WM_CHECK");
    }
    // A start that came with a startup ID carries the time of the user's action that made it:
    // the request is weighed by that time, and the desktop's busy cursor for it ends.
    std::uint32_t time = m_pressTime;
    if (!tokens.startupId.empty()) {
        if (const std::uint32_t started = posix::startupIdTime(tokens.startupId))
            time = started;
        endStartupNotification(std::uint32_t(window), tokens.startupId);
    }
    Reply<xcb_get_property_reply_t> check(
        xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, m_root, m_wmCheckAtom, XCB_ATOM_WINDOW, 0, 1),
            nullptr),
        &std::free);
    const bool windowManager = check && xcb_get_property_value_length(check.get()) >= 4;
    const auto id = static_cast<xcb_window_t>(window);
    if (windowManager) {
        // Asked as a pager asks (source 2): the user wants the window, as with a task bar.
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = m_activeWindowAtom;
        event.data.data32[0] = 2;
        event.data.data32[1] = time ? time : XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, id,
                            time ? time : XCB_CURRENT_TIME);
    }
    xcb_flush(m_connection);
}

bool X11Hotkey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !m_onPress)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    const std::uint16_t relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                   XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 |
                                   XCB_MOD_MASK_5;
    const std::uint16_t state = press->state & relevant & std::uint16_t(~m_lockMask);
    if (press->event != m_root || press->detail != m_keycode || state != m_modifiers)
        return false;
    // The callback runs after Qt has seen the press: Qt takes the event's time as the latest
    // user action, and the window activated now must carry it or the server ignores the focus.
    m_pressTime = press->time;
    const std::function<void()> onPress = m_onPress;
    QMetaObject::invokeMethod(QCoreApplication::instance(), onPress, Qt::QueuedConnection);
    return false;
}

} // namespace platform
