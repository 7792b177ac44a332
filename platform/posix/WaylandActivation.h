#pragma once

#include <cstdint>
#include <string>

namespace platform::posix {

// On Qt's Wayland platform: asks the compositor to activate the top-level window (its native
// id) with an xdg-activation token, which lets a window of a program that the user did not
// just type into take the focus. Nothing on other platforms or without a token.
void activateWithToken(std::uintptr_t window, const std::string& token);

} // namespace platform::posix
