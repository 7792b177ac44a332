/*
 * Converts in two passes: the first system call only measures, the string is sized to match, and
 * the second call fills it. The bool forms can tell a refused text from an empty one; the forms
 * that return a string call them and drop that answer.
 */
#include "windows/Utf16.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <climits>

namespace utf16 {

bool fromUtf8(std::string_view text, std::wstring& wide)
{
    wide.clear();
    // The system call treats a length of zero as an error, so an empty text is answered here.
    if (text.empty())
        return true;
    // The length is passed as an int, which a larger size would not fit.
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    const int size = static_cast<int>(text.size());
    // The flag makes invalid bytes fail with 0. As the length is explicit, no terminator is
    // counted: the two bytes C3 A9 give a length of 1.
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(length));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(),
                            length) != length) {
        wide.clear();
        return false;
    }
    return true;
}

bool toUtf8(std::wstring_view text, std::string& utf8)
{
    utf8.clear();
    if (text.empty())
        return true;
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    const int size = static_cast<int>(text.size());
    // Here one UTF-16 unit may need up to three bytes, as U+20AC does. The two trailing nulls are
    // required for CP_UTF8.
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size,
                                           nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return false;
    utf8.resize(static_cast<std::size_t>(length));
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, utf8.data(), length,
                            nullptr, nullptr) != length) {
        utf8.clear();
        return false;
    }
    return true;
}

std::wstring fromUtf8(std::string_view text)
{
    std::wstring wide;
    // The result can be ignored because a refusal leaves the string empty.
    fromUtf8(text, wide);
    return wide;
}

std::string toUtf8(std::wstring_view text)
{
    std::string utf8;
    toUtf8(text, utf8);
    return utf8;
}

} // namespace utf16
