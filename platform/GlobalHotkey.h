#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A key combination that reaches the program from anywhere on the desktop. Plain C++, so that
// the Windows implementation needs no Qt; one implementation per OS is chosen by the build.
namespace platform {

// Modifier bits of a combination.
enum HotkeyModifier : unsigned {
    HotkeyShift = 1,
    HotkeyCtrl = 2,
    HotkeyAlt = 4,
    HotkeyMeta = 8, // the Windows / Super key
};

// Keys are numbered as Qt numbers them (Qt::Key): printable keys by their Latin-1 code, letters
// in upper case, the others from 0x01000000 on. The named ones both implementations know:
namespace hotkeykey {
constexpr int Escape = 0x01000000;
constexpr int Tab = 0x01000001;
constexpr int Backspace = 0x01000003;
constexpr int Return = 0x01000004;
constexpr int Enter = 0x01000005;
constexpr int Insert = 0x01000006;
constexpr int Delete = 0x01000007;
constexpr int Pause = 0x01000008;
constexpr int Print = 0x01000009;
constexpr int Home = 0x01000010;
constexpr int End = 0x01000011;
constexpr int Left = 0x01000012;
constexpr int Up = 0x01000013;
constexpr int Right = 0x01000014;
constexpr int Down = 0x01000015;
constexpr int PageUp = 0x01000016;
constexpr int PageDown = 0x01000017;
constexpr int F1 = 0x01000030; // F1 to F24 follow one another
constexpr int F24 = F1 + 23;
} // namespace hotkeykey

// What a start that asks the running program to come to the front brings from the desktop, so
// that the window it raises may take the keyboard focus. Empty when the start had none.
struct FocusTokens
{
    std::string activationToken; // Wayland's XDG_ACTIVATION_TOKEN (xdg-activation)
    std::string startupId;       // X11's DESKTOP_STARTUP_ID (startup notification)
};

class GlobalHotkey
{
public:
    enum class Status {
        Registered,  // the combination now calls back
        Pending,     // the desktop answers later, through the grant handler
        Taken,       // another program holds it
        UnknownKey,  // the key or a modifier has no counterpart on this system or keyboard
        Unavailable, // this desktop offers no global hotkeys (Wayland without the portal)
        NoDesktop,   // no desktop at all (offscreen): nothing to report
        Failed,      // refused for another reason
    };

    // The desktop's answer to a Pending registration, or a later change of it.
    struct Grant
    {
        bool granted = false; // presses now call back
        bool changed = false; // a later change of a granted trigger
        std::string trigger;  // the trigger the desktop gives, in its words; may be empty
        std::string asked;    // the trigger that was asked for, in the desktop's syntax
        std::string reason;   // why not granted; or what limits the way granted
        bool refused = false; // the desktop itself said no (not: no portal to ask)
    };

    virtual ~GlobalHotkey() = default;

    // Grabs the combination for the whole desktop, replacing the one held before. onPress runs
    // in the thread that registered, from its event loop, each time the combination is pressed.
    virtual Status registerHotkey(unsigned modifiers, int key, std::function<void()> onPress) = 0;
    // Lets go of the combination; nothing happens when none is held.
    virtual void unregisterHotkey() = 0;

    // The way the last registration took, for the log ("X11 grab", "desktop shortcut portal");
    // empty when none.
    virtual std::string way() const = 0;
    // Why the last registration found no way (Unavailable, Failed), when more can be said.
    virtual std::string reason() const { return {}; }
    // Runs from the event loop with the desktop's answer to a Pending registration, and again
    // whenever the desktop changes it (the user gave the shortcut another trigger).
    virtual void setGrantHandler(std::function<void(const Grant&)> onGrant) { (void)onGrant; }

    // Gives the keyboard focus to a top-level window of this program (its native id) after the
    // toolkit's own request, which an X server ignores when it carries the time of an older
    // input event (a second start's request comes with none). tokens: what the start that
    // asked for the window brought, used where this desktop honours them.
    virtual void activateWindow(std::uintptr_t window, const FocusTokens& tokens) = 0;
};

// The implementation for the OS (and, on Linux, the desktop) the program runs on.
std::unique_ptr<GlobalHotkey> createGlobalHotkey();

} // namespace platform
