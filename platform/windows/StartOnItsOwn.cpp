#include "Platform.h"
#include "WinSupport.h"

namespace platform {

bool startOnItsOwn(const std::string& program, const std::string& folder)
{
    // No handle is inherited, and the standard handles are set to none: without that, Windows
    // hands the caller's standard handles (a pipe a deployment tool reads) to the new process,
    // and the reader waits until that process ends.
    const std::wstring file = win::toWide(program);
    std::wstring commandLine = L"\"" + file + L"\"";
    const std::wstring workFolder = win::toWide(folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = nullptr;
    startup.hStdError = nullptr;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(file.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT,
                        nullptr, workFolder.empty() ? nullptr : workFolder.c_str(), &startup,
                        &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

} // namespace platform
