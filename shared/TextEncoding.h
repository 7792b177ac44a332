#pragma once

#include <string>
#include <string_view>

class QString;

// The encodings of the text files both programs read: UTF-16 or UTF-8 when the file starts with
// the matching byte-order mark, otherwise UTF-8.
namespace textfile {

enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };

// The encoding of a file's bytes, by its byte-order mark.
Encoding detectEncoding(std::string_view bytes);
// The byte-order mark that starts a file in that encoding (empty for plain UTF-8).
std::string_view byteOrderMark(Encoding encoding);
bool isUtf16(Encoding encoding);

// Text without the mark, to characters and back. What is no character in the encoding (invalid
// UTF-8, a lone surrogate, an odd last byte of UTF-16) becomes U+FFFD.
QString decode(std::string_view bytes, Encoding encoding);
std::string encode(const QString& text, Encoding encoding);

} // namespace textfile
