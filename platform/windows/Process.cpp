#include "Process.h"
#include "WinSupport.h"

#include <shellapi.h>

#include <vector>

namespace platform {

std::string executablePath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            return utf16::toUtf8(std::wstring_view(path.data(), n)); // empty when not valid
        }
        // Cut short: try again with room for a long path.
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) {
        for (int i = 0; i < argc; ++i) {
            arguments.emplace_back(argv[i]);
        }
        return arguments;
    }
    for (int i = 0; i < count; ++i) {
        arguments.push_back(win::toUtf8(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

void allowForegroundHandOver()
{
    AllowSetForegroundWindow(ASFW_ANY);
}

namespace {

// One argument as the C runtime splits a command line: in quotes, a quote escaped with a
// backslash, and backslashes doubled where a quote follows them.
std::wstring quotedArgument(const std::wstring& argument)
{
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

} // namespace

bool startOnItsOwn(const std::string& program, const std::string& folder,
                   const std::vector<std::string>& arguments)
{
    // No handle is inherited, and the standard handles are set to none: without that, Windows
    // hands the caller's standard handles (a pipe a deployment tool reads) to the new process,
    // and the reader waits until that process ends.
    const std::wstring file = win::toWide(program);
    std::wstring commandLine = L"\"" + file + L"\"";
    for (const std::string& argument : arguments)
        commandLine += L" " + quotedArgument(win::toWide(argument));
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
