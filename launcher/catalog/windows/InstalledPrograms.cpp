/*
 * Walks the user's and the all-users Start menu folders for .lnk files, asks the shell what each
 * one points at and passes the list to startmenu::programs, which names them and drops repeats.
 * The first of two equal shortcuts is kept there, so the user's folder has to stay in front.
 * readShortcut needs COM, so it runs before installedPrograms gives COM up.
 */
#include "catalog/InstalledPrograms.h"

#include "catalog/StartMenu.h"

#include <QDir>
#include <QDirIterator>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace catalog {

namespace {

QString knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    // Called after a failure too; CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    return folder;
}

// What a shortcut points at, through the shell's own reader; empty fields when it cannot say.
startmenu::Shortcut readShortcut(const QString& file)
{
    startmenu::Shortcut shortcut{file, {}, {}};
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return shortcut;
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
        const std::wstring path = QDir::toNativeSeparators(file).toStdWString();
        if (SUCCEEDED(persist->Load(path.c_str(), STGM_READ))) {
            wchar_t buffer[INFOTIPSIZE] = {};
            // GetPath answers S_FALSE when the shortcut has no path, which SUCCEEDED would let
            // through; the target then stays empty. With SLGP_RAWPATH, environment variables in
            // the path may come back unexpanded.
            if (link->GetPath(buffer, INFOTIPSIZE, nullptr, SLGP_RAWPATH) == S_OK)
                shortcut.target = QString::fromWCharArray(buffer);
            // The buffer is shared, so the path is cleared before the arguments are read into it.
            buffer[0] = 0;
            if (SUCCEEDED(link->GetArguments(buffer, INFOTIPSIZE)))
                shortcut.arguments = QString::fromWCharArray(buffer);
        }
        persist->Release();
    }
    link->Release();
    return shortcut;
}

} // namespace

QStringList programFolders()
{
    QStringList folders;
    for (const QString& folder :
         {knownFolder(FOLDERID_Programs), knownFolder(FOLDERID_CommonPrograms)})
        if (!folder.isEmpty() && !folders.contains(folder, Qt::CaseInsensitive))
            folders << folder;
    return folders;
}

std::vector<Program> installedPrograms()
{
    // The read runs on a pool thread: the shell's objects need COM there.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::vector<startmenu::Shortcut> shortcuts;
    for (const QString& folder : programFolders()) {
        QStringList files;
        QDirIterator it(folder, {QStringLiteral("*.lnk")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort(Qt::CaseInsensitive); // the same order on every read
        for (const QString& file : files)
            shortcuts.push_back(readShortcut(file));
    }
    // S_FALSE, for a thread where COM was already set up, counts as success and needs its own
    // CoUninitialize; a failed call must not be paired with one. By now readShortcut has released
    // its shell objects.
    if (SUCCEEDED(com))
        CoUninitialize();
    return startmenu::programs(shortcuts);
}

} // namespace catalog
