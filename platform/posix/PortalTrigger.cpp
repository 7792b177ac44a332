#include "PortalTrigger.h"

#include "GlobalHotkey.h"
#include "X11Hotkey.h"

#include <xkbcommon/xkbcommon.h>

namespace platform::posix {

std::string portalTrigger(unsigned modifiers, int key)
{
    // X11 and xkbcommon number keysyms alike; xkbcommon names them as the format wants.
    // Letters by their lower-case keysym, as a keyboard's map lists them first.
    const std::uint32_t keysym = xkb_keysym_to_lower(keysymForKey(key));
    char name[64];
    if (keysym == 0 || xkb_keysym_get_name(keysym, name, sizeof name) <= 0)
        return {};
    std::string trigger;
    if (modifiers & HotkeyCtrl)
        trigger += "CTRL+";
    if (modifiers & HotkeyAlt)
        trigger += "ALT+";
    if (modifiers & HotkeyShift)
        trigger += "SHIFT+";
    if (modifiers & HotkeyMeta)
        trigger += "LOGO+";
    return trigger + name;
}

} // namespace platform::posix
