// The desktop shortcut and the Start menu entry: shell links on the user's desktop and in the
// user's "Start Menu\Programs\<company>" folder.
#include "Shortcuts.h"
#include "LinkFile.h"
#include "WinSupport.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <stdexcept>

namespace platform {
using namespace win;

namespace {

class WindowsShortcuts : public Shortcuts
{
public:
    std::string desktopFolder() override;
    void createDesktopShortcut(const std::string& targetPath, const std::string& shortcutName,
                               const std::string& description) override;
    // A shell link has no actions: the uninstall is offered by the Apps entry instead.
    void createDesktopShortcutWithUninstall(const std::string& targetPath,
                                            const std::string& shortcutName,
                                            const std::string& description,
                                            const std::string&) override
    {
        createDesktopShortcut(targetPath, shortcutName, description);
    }
    bool removeDesktopShortcut(const std::string& shortcutName,
                               const std::string& targetPath) override;
    bool createMenuEntry(const MenuEntry& entry) override;
    bool removeMenuEntry(const MenuEntry& entry) override;
};

void checkShellLink(HRESULT result)
{
    if (FAILED(result)) {
        throw std::runtime_error("Cannot create the desktop shortcut: " + systemMessage(result));
    }
}

// Writes the shortcut file: strings in UTF-16 and the target as its item list (LinkFile.h). A
// target that does not exist has no item list: the shell's link object records its path then.
// Throws only when the link object cannot be made.
bool saveLink(const std::wstring& file, const std::string& targetPath,
              const std::string& description)
{
    LinkFields fields;
    fields.target = toWide(targetPath);
    fields.workingFolder = toWide(workingFolderOf(targetPath));
    fields.description = toWide(description);
    if (!fields.target.empty() && writeLinkFile(file, fields))
        return true;
    ShellLink shellLink;
    checkShellLink(newShellLink(shellLink));
    const ComRef<IShellLinkW>& link = shellLink.link;
    return SUCCEEDED(link->SetPath(fields.target.c_str())) &&
           SUCCEEDED(link->SetWorkingDirectory(fields.workingFolder.c_str())) &&
           SUCCEEDED(link->SetDescription(fields.description.c_str())) &&
           SUCCEEDED(shellLink.file->Save(file.c_str(), TRUE));
}

// The desktop shortcut's file, as createDesktopShortcut names it; empty without a desktop.
std::string shortcutFile(const std::string& desktop, const std::string& shortcutName)
{
    if (desktop.empty()) {
        return {};
    }
    std::string file = desktop;
    if (!isSeparator(file.back())) {
        file += '\\';
    }
    return file + shortcutName + ".lnk";
}

// A name that stays one folder or file name: no separator, no characters files cannot carry,
// valid UTF-8.
bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("\\/:*?\"<>|") == std::string::npos && !toWide(name).empty();
}

// "<Programs>\<folderName>", the user's Start menu folder of the company; empty when unknown.
std::wstring menuFolder(const std::string& folderName)
{
    if (!isPlainName(folderName)) {
        return {};
    }
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Programs, KF_FLAG_DEFAULT, nullptr, &path);
    std::wstring folder = SUCCEEDED(result) && path != nullptr ? path : L"";
    CoTaskMemFree(path);
    if (folder.empty()) {
        return {};
    }
    if (folder.back() != L'\\') {
        folder += L'\\';
    }
    return folder + toWide(folderName);
}

} // namespace

std::string WindowsShortcuts::desktopFolder()
{
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_DEFAULT, nullptr, &path);
    std::string folder = SUCCEEDED(result) && path != nullptr ? toUtf8(path) : std::string();
    CoTaskMemFree(path);
    return folder;
}

void WindowsShortcuts::createDesktopShortcut(const std::string& targetPath,
                                             const std::string& shortcutName,
                                             const std::string& description)
{
    // Declared first, so that COM is uninitialised after every interface below is released.
    const ComScope com;

    const std::string desktop = desktopFolder();
    std::string linkFile = desktop;
    if (!linkFile.empty() && !isSeparator(linkFile.back())) {
        linkFile += '\\';
    }
    linkFile += shortcutName + ".lnk";

    // Without a desktop the name alone would land in the root of the current drive. The outcome
    // of the save is not reported, by design of the callers.
    if (!desktop.empty()) {
        saveLink(toWide(linkFile), targetPath, description);
    }
}

bool WindowsShortcuts::removeDesktopShortcut(const std::string& shortcutName,
                                             const std::string& targetPath)
{
    const ComScope com;
    const std::string file = shortcutFile(desktopFolder(), shortcutName);
    if (file.empty() || shortcutName.find_first_of("\\/") != std::string::npos) {
        return false;
    }
    // Ours when it points at the target; a shortcut of that name for something else stays.
    if (!linkPointsAt(toWide(file), targetPath)) {
        return false;
    }
    return DeleteFileW(toWide(file).c_str()) != 0;
}

bool WindowsShortcuts::createMenuEntry(const MenuEntry& entry)
{
    const ComScope com;
    const std::wstring folder = menuFolder(entry.folderName);
    if (folder.empty() || !isPlainName(entry.name)) {
        return false;
    }
    const int made = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) {
        return false;
    }
    try {
        return saveLink(folder + L'\\' + toWide(entry.name) + L".lnk", entry.targetPath,
                        entry.description);
    } catch (const std::runtime_error&) {
        return false;
    }
}

bool WindowsShortcuts::removeMenuEntry(const MenuEntry& entry)
{
    const ComScope com;
    const std::wstring folder = menuFolder(entry.folderName);
    if (folder.empty() || !isPlainName(entry.name)) {
        return false;
    }
    const std::wstring linkFile = folder + L'\\' + toWide(entry.name) + L".lnk";
    // Ours when it points at the target; an entry of that name for something else stays.
    if (!linkPointsAt(linkFile, entry.targetPath)) {
        return false;
    }
    if (!DeleteFileW(linkFile.c_str())) {
        return false;
    }
    RemoveDirectoryW(folder.c_str()); // only an empty folder goes
    return true;
}

std::unique_ptr<Shortcuts> createShortcuts()
{
    return std::make_unique<WindowsShortcuts>();
}

} // namespace platform
