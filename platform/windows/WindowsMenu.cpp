// The Start menu entry: a shell link in the user's "Start Menu\Programs\<company>" folder.
#include "WinSupport.h"
#include "WindowsPlatform.h"

#include <shlobj.h>

#include <iterator>

namespace platform {
using namespace win;

namespace {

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

bool WindowsPlatform::createMenuEntry(const MenuEntry& entry)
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
    ShellLink shellLink;
    if (FAILED(newShellLink(shellLink))) {
        return false;
    }
    const ComRef<IShellLinkW>& link = shellLink.link;
    return SUCCEEDED(link->SetPath(toWide(entry.targetPath).c_str())) &&
           SUCCEEDED(
               link->SetWorkingDirectory(toWide(workingFolderOf(entry.targetPath)).c_str())) &&
           SUCCEEDED(link->SetDescription(toWide(entry.description).c_str())) &&
           SUCCEEDED(
               shellLink.file->Save((folder + L'\\' + toWide(entry.name) + L".lnk").c_str(), TRUE));
}

bool WindowsPlatform::removeMenuEntry(const MenuEntry& entry)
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

} // namespace platform
