#pragma once

#include <string>
#include <string_view>

// The one conversion between UTF-8 and UTF-16 on Windows, strict both ways: text that is not
// valid UTF-8 (or UTF-16 with an unpaired surrogate) is refused, never mended with replacement
// characters, so a damaged path cannot name another file. A refused text gives false and an
// empty result; callers fail then, as for a file that is not there. Needs no Qt: the OS layer
// and the unpacker use it too.
namespace utf16 {

bool fromUtf8(std::string_view text, std::wstring& wide);
bool toUtf8(std::wstring_view text, std::string& utf8);

// The same, empty when refused (an empty text gives empty too).
std::wstring fromUtf8(std::string_view text);
std::string toUtf8(std::wstring_view text);

} // namespace utf16
