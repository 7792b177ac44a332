// Files another program holds, before a run replaces them (a replace needs the file opened for
// deletion, which the holder's sharing refuses; the Restart Manager names the holder), and the
// running uninstaller's own file, removed when the system next starts.
#include "BusyFiles.h"
#include "WinSupport.h"

#include <restartmanager.h>

#include <algorithm>
#include <vector>

namespace platform {
namespace {

class WindowsBusyFiles : public BusyFiles
{
public:
    std::vector<FileInUse> filesInUse(const std::vector<std::string>& paths) override;
    bool removeAtRestart(const std::string& path) override;
};

// Held: another process opened it without letting others delete it, which the replace needs.
// (A running program's image may be renamed and is not held in this sense.)
bool held(const std::wstring& path)
{
    const HANDLE file =
        CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// The programs the Restart Manager finds holding the file, joined with ", "; empty where it
// names nobody (it is a stub under Wine, and it may refuse).
std::string holders(const std::wstring& path)
{
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (RmStartSession(&session, 0, key) != ERROR_SUCCESS)
        return {};
    std::vector<std::string> names;
    LPCWSTR files[] = {path.c_str()};
    if (RmRegisterResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
        std::vector<RM_PROCESS_INFO> list;
        UINT needed = 0;
        DWORD result = ERROR_MORE_DATA;
        // The list may grow between the calls; a few rounds settle it.
        for (int round = 0; round < 4 && result == ERROR_MORE_DATA; ++round) {
            list.resize(needed);
            UINT count = needed;
            DWORD reasons = 0;
            result =
                RmGetList(session, &needed, &count, list.empty() ? nullptr : list.data(), &reasons);
            if (result == ERROR_SUCCESS)
                list.resize(std::min<size_t>(count, list.size()));
        }
        if (result == ERROR_SUCCESS) {
            for (const RM_PROCESS_INFO& process : list) {
                const std::string name = win::toUtf8(process.strAppName);
                if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
            }
        }
    }
    RmEndSession(session);
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

} // namespace

std::vector<FileInUse> WindowsBusyFiles::filesInUse(const std::vector<std::string>& paths)
{
    std::vector<FileInUse> inUse;
    for (const std::string& path : paths) {
        const std::wstring wide = win::toWide(path);
        if (held(wide))
            inUse.push_back({path, holders(wide)});
    }
    return inUse;
}

bool WindowsBusyFiles::removeAtRestart(const std::string& path)
{
    // Windows keeps these in the machine's part of the registry: only an administrator's
    // request is accepted, and the caller then leaves the file in place.
    return MoveFileExW(win::toWide(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

std::unique_ptr<BusyFiles> createBusyFiles()
{
    return std::make_unique<WindowsBusyFiles>();
}

} // namespace platform
