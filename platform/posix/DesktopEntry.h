#pragma once

#include <QByteArray>
#include <QString>

// Desktop entries as the freedesktop rules spell and place them, for the desktop shortcut and the
// applications-menu entry; decided apart from the writing so that they can be checked without
// writing the user's files.
namespace platform::posix {

// The desktop folder: the XDG user directory (user-dirs.dirs), or $XDG_DESKTOP_DIR when that
// file names none, or ~/Desktop.
QString desktopLocation();

// The .desktop file's text for a shortcut; empty when a field holds a character that the format
// cannot carry (control characters other than tab, CR and LF).
// With an uninstall program, the entry offers the action "Uninstall", which starts it with
// "--uninstall".
QByteArray desktopEntry(const QString& targetPath, const QString& name, const QString& description,
                        const QString& uninstallProgram = QString());
// One argument quoted for the Exec key by the desktop-entry rules, escapes of the string type
// included.
QString quoteExecArgument(const QString& argument);
// The path of the shortcut file in the folder; empty when the name would leave the folder.
QString shortcutFile(const QString& desktop, const QString& name);

// The user's data folder for menu entries and icons: $XDG_DATA_HOME when absolute, else
// ~/.local/share.
QString dataHome();
// A menu entry's desktop-file id: the folder and entry names in lower case, letters and digits
// kept, every other run of characters one '-'; empty when nothing is left.
QString menuEntryId(const QString& folderName, const QString& name);
// Where an icon goes below <dataHome>/icons/hicolor for the id: scalable/apps/<id>.svg, or
// <n>x<n>/apps/<id>.png for a square PNG of n pixels; empty for any other file.
QString menuIconFile(const QString& dataHome, const QString& id, const QString& iconPath);

} // namespace platform::posix
