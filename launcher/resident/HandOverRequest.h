#pragma once

#include "GlobalHotkey.h"

#include <QByteArray>

// A later start's request to come to the front, as one line of the single-instance channel:
// "summon" or "toggle", then the desktop's tokens it brought, each as " name=value", so that
// the running launcher can hand the focus over to its window.
namespace handover {

struct Request
{
    enum Kind { Unknown, Summon, Toggle };
    Kind kind = Unknown;
    platform::FocusTokens tokens;
};

// The line for the channel, with its line break. A token that is no single word of printable
// ASCII (or is longer than any desktop makes one) is left out.
QByteArray encode(bool toggle, const platform::FocusTokens& tokens);
// A line without its line break; Unknown for anything else. Unknown names are skipped, a token
// that is no word of printable ASCII is dropped.
Request decode(const QByteArray& line);

// What this start brought: $XDG_ACTIVATION_TOKEN (Wayland) and $DESKTOP_STARTUP_ID (X11).
platform::FocusTokens fromEnvironment();

// The longest token passed on.
constexpr int kMaxToken = 512;

} // namespace handover
