#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// What "start or open" and "open with the default handler" make of a text, decided without
// starting anything, so that the rules can be checked on their own.
namespace platform::posix {

// Whether the desktop has a handler for addresses of a scheme (given in lower case).
using SchemeCheck = std::function<bool(const QString& scheme)>;

// The desktop's own answer: web and mail addresses always, since every desktop (and Qt's
// browser fallback) opens them; any other scheme when xdg-mime names a default handler for it.
bool desktopHandlesScheme(const QString& scheme);

// The scheme a text begins with ("scheme:..."), in lower case; empty when it has none.
QString explicitScheme(const QString& text);

// A file that the system can run by itself: an ELF image or a script with a "#!" line.
bool isProgramFile(const QString& path);

// What shellOpen does with a command: start a program detached with no arguments, hand an
// existing document or folder or an address with a scheme to the default handler, or nothing
// (no guessing of web addresses).
struct OpenAction
{
    enum Kind { Nothing, Start, Open };
    Kind kind = Nothing;
    QString program; // Start: the executable's path
    QUrl url;        // Open: the address for the default handler
};
OpenAction decideShellOpen(const QString& command,
                           const SchemeCheck& handled = desktopHandlesScheme);

// The address openDocument hands to the default handler: an existing file or folder, an address
// with a scheme the desktop handles (a "file:" one only to an existing path), or a text that
// begins with "www.", read as a web address. Invalid (refused) for anything else.
QUrl documentUrl(const QString& text, const SchemeCheck& handled = desktopHandlesScheme);

} // namespace platform::posix
