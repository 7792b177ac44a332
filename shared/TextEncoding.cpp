/*
 * Tells a text file's encoding from its first bytes and converts its contents to and from QString.
 * The Encoding value that detectEncoding picks steers the other functions, which share no state.
 * encode adds no mark, so a writer puts the bytes from byteOrderMark in front itself.
 */
#include "TextEncoding.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace textfile {

namespace {

QStringConverter::Encoding converter(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf16Le:
        return QStringConverter::Utf16LE;
    case Encoding::Utf16Be:
        return QStringConverter::Utf16BE;
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
        break;
    }
    return QStringConverter::Utf8;
}

// The UTF-16 decoder passes unpaired surrogates through; they are no characters.
void replaceLoneSurrogates(QString& text)
{
    // A high surrogate directly followed by a low one is a pair and both are skipped. Other
    // surrogates are replaced in place, so the length stays n: D800 0041 becomes FFFD 0041.
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
}

} // namespace

Encoding detectEncoding(std::string_view bytes)
{
    // substr stops at the end of the bytes, so an empty or one-byte file matches no mark and ends
    // up as plain UTF-8.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return Encoding::Utf8Bom;
    if (bytes.substr(0, 2) == "\xFF\xFE")
        return Encoding::Utf16Le;
    if (bytes.substr(0, 2) == "\xFE\xFF")
        return Encoding::Utf16Be;
    return Encoding::Utf8;
}

std::string_view byteOrderMark(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        break;
    case Encoding::Utf8Bom:
        return "\xEF\xBB\xBF";
    case Encoding::Utf16Le:
        return "\xFF\xFE";
    case Encoding::Utf16Be:
        return "\xFE\xFF";
    }
    return {};
}

bool isUtf16(Encoding encoding)
{
    return encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be;
}

QString decode(std::string_view bytes, Encoding encoding)
{
    if (!isUtf16(encoding))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Without ConvertInitialBom the decoder would drop a leading U+FEFF instead of keeping it as a
    // character.
    QStringDecoder decoder(converter(encoding), QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    // Only whole two-byte units are decoded: of 5 bytes the decoder gets 4.
    QString text = decoder(
        QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size() & ~std::size_t(1))));
    if (bytes.size() & 1)
        text += QChar::ReplacementCharacter; // a lone last byte cannot be a character
    replaceLoneSurrogates(text);
    return text;
}

std::string encode(const QString& text, Encoding encoding)
{
    QByteArray bytes;
    if (isUtf16(encoding))
        bytes = QStringEncoder(converter(encoding), QStringConverter::Flag::Stateless)(text);
    else
        bytes = text.toUtf8();
    // The size is passed along because UTF-16 bytes contain zeros: "A" in little-endian is 41 00.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace textfile
