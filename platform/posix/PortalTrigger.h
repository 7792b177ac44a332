#pragma once

#include <string>

// The hotkey in the syntax of the desktop's global-shortcuts portal (the XDG shortcuts format:
// the modifiers CTRL, ALT, SHIFT and LOGO and an xkbcommon keysym name, joined by "+").
namespace platform::posix {

// Ctrl+Alt+K as "CTRL+ALT+k", Meta+F12 as "LOGO+F12". Empty when the key has no keysym.
std::string portalTrigger(unsigned modifiers, int key);

} // namespace platform::posix
