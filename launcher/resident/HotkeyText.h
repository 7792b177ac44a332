#pragma once

#include <QString>

// The settings file's hotkey text ("Ctrl+Alt+K", as Qt writes key sequences) and the modifiers
// and key the OS layer grabs.
namespace hotkeytext {

struct Combination
{
    unsigned modifiers = 0; // platform::HotkeyModifier bits
    int key = 0;            // numbered as Qt numbers keys
};

// One combination of modifiers and one key that the OS layer knows. False for an empty text,
// an unknown name, a modifier alone or more than one combination ("Ctrl+K, Ctrl+L").
bool parse(const QString& text, Combination& combination);

// The combination as Qt spells it, whatever the letter case or order it was written in.
QString toText(const Combination& combination);

} // namespace hotkeytext
