/*
 * Puts the argument typed after a clip's key into the clip's command. fill asks takesArgument
 * first and returns the command unchanged on a no. An empty argument leaves the plain text or the
 * address from root; otherwise a text clip gets the argument as typed, and a site clip gets it
 * through encoded, once for each placeholder.
 */
#include "console/ClipArgument.h"

#include <QByteArray>
#include <QUrl>

namespace cliparg {

namespace {

bool unreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Percent-encoding of the UTF-8 bytes; formValue: a blank as "+", as forms send it.
QString encoded(const QString& text, bool formValue)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (const char c : text.toUtf8()) {
        if (unreserved(c)) {
            out += QLatin1Char(c);
        } else if (formValue && c == ' ') {
            out += QLatin1Char('+');
        } else {
            // char may be signed, and a byte above 127 would then give a negative index into hex.
            // An "é" is the bytes C3 A9 and comes out as "%C3%A9".
            const auto byte = static_cast<unsigned char>(c);
            out += QLatin1Char('%');
            out += QLatin1Char(hex[byte >> 4]);
            out += QLatin1Char(hex[byte & 15]);
        }
    }
    return out;
}

// "scheme://authority/" of an address; the command without its placeholders where it has none.
QString root(const QString& command)
{
    const QUrl url(command, QUrl::TolerantMode);
    // A command such as "mailto:{q}" has a scheme but no authority, so it only loses its
    // placeholder and becomes "mailto:".
    if (url.isValid() && !url.scheme().isEmpty() && !url.authority().isEmpty())
        return url.scheme() + QStringLiteral("://") + url.authority() + QLatin1Char('/');
    QString plain = command;
    return plain.remove(placeholder());
}

} // namespace

bool takesArgument(const QString& type, const QString& command)
{
    return (type == QLatin1String("site") || type == QLatin1String("text")) &&
           command.contains(placeholder());
}

QString fill(const QString& type, const QString& command, const QString& argument)
{
    if (!takesArgument(type, command))
        return command;
    if (argument.isEmpty()) {
        if (type == QLatin1String("text")) {
            QString plain = command;
            return plain.remove(placeholder());
        }
        return root(command);
    }
    if (type == QLatin1String("text")) {
        QString filled = command;
        return filled.replace(placeholder(), argument);
    }
    // Each placeholder by where it stands: after the first '?' and before any '#', the query.
    QString out;
    qsizetype from = 0;
    const qsizetype query = command.indexOf(QLatin1Char('?'));
    const qsizetype fragment = command.indexOf(QLatin1Char('#'));
    for (;;) {
        const qsizetype at = command.indexOf(placeholder(), from);
        if (at < 0)
            break;
        out += command.mid(from, at - from);
        // All positions are in command, not in out, so text already inserted does not shift them.
        // With "/{q}?s={q}" and the argument "x y", the first placeholder becomes "x%20y" and the
        // second "x+y".
        const bool inQuery = query >= 0 && query < at && (fragment < 0 || at < fragment);
        out += encoded(argument, inQuery);
        from = at + placeholder().size();
    }
    return out + command.mid(from);
}

} // namespace cliparg
