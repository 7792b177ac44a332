#pragma once

#include "Platform.h"
#include "PosixOpen.h"

#include <QString>
#include <QUrl>
#include <vector>

namespace platform {

class PosixPlatform : public Platform
{
public:
    bool userName(std::string& name) override;
    void shellOpen(const std::string& command) override;
    bool openDocument(const std::string& text) override;
    void shellOpenLater(const std::string& command) override;
    void openDocumentLater(const std::string& text, std::function<void(bool)> done) override;
    bool readRecord(const std::string& keyPath, const std::string& valueName,
                    std::string& value) override;
    bool writeRecord(const std::string& keyPath, const std::string& valueName,
                     const std::string& value) override;
    std::string desktopFolder() override;
    void createDesktopShortcut(const std::string& targetPath, const std::string& shortcutName,
                               const std::string& description) override;

    void createDesktopShortcutWithUninstall(const std::string& targetPath,
                                            const std::string& shortcutName,
                                            const std::string& description,
                                            const std::string& uninstallProgram) override;
    bool removeDesktopShortcut(const std::string& shortcutName,
                               const std::string& targetPath) override;
    bool deleteRecord(const std::string& keyPath, const std::string& valueName) override;
    bool createMenuEntry(const MenuEntry& entry) override;
    bool removeMenuEntry(const MenuEntry& entry) override;
    bool outputIsTerminal() override;
    bool hasDisplay() override;

private:
    void writeShortcut(const std::string& targetPath, const std::string& shortcutName,
                       const std::string& description, const std::string& uninstallProgram);
};

// The decisions behind the calls above, kept apart from the calls so that they can be checked
// without starting programs or writing the user's files (opening: PosixOpen.h).
namespace posix {

// The per-user store of install records: $XDG_CONFIG_HOME (when absolute, else ~/.config)
// /kestrovane-setup/install-records.ini.
QString recordStoreFile();

// The store's spelling of names and values (see README.md, "Where files live").
QString storeSection(const std::string& keyPath);
std::string storeName(const std::string& name);
std::string storeString(const std::string& value);
// Reads a stored value; false when it holds another type than a string.
bool parseStoredString(const std::string& stored, std::string& value);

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

// The store's text without the value (every entry of that name in the key's section); the
// section goes too when no entry is left in it. Lines are those of the store file.
std::vector<std::string> withoutRecord(const std::vector<std::string>& lines,
                                       const std::string& keyPath, const std::string& valueName);

} // namespace posix

} // namespace platform
