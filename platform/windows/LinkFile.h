#pragma once

// The shell link (.lnk) that the desktop shortcut and the Start menu entry are, written here
// rather than by the shell's link object: that one keeps the target's path as ANSI text in the
// writer's code page, which setup sets to UTF-8, so that a reader in any other code page (Wine's
// shell, which prefers that text) finds no such file. This link keeps its strings in UTF-16
// (SLDF_UNICODE) and names the target by its item list alone, which carries the names in UTF-16
// too; every shell resolves a link by that list.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace platform {
namespace win {

struct LinkFields
{
    std::wstring target; // a full path; separators as given ("/" and doubled ones are folded)
    std::wstring workingFolder;
    std::wstring description;
};

// The target as the link records it: "/" as "\", no doubled separators (the item list would
// read an empty name there).
std::wstring linkTarget(const std::wstring& target);

// Writes the link file, replacing what was there. False when the target has no item list (the
// shell cannot parse the path) or the file cannot be written. COM must be initialised.
bool writeLinkFile(const std::wstring& file, const LinkFields& fields);

} // namespace win
} // namespace platform
