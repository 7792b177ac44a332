// Started by the shell tests: leaves "<own path>.ran" beside itself and ends. The mark holds the
// arguments it was given as the C runtime splits them, one a line in UTF-16: the shell tests
// give none, so the mark proves the whole command reached the shell as one file name; a start
// with arguments can be checked against them.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    wchar_t path[32768] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
    if (length == 0 || length >= 32768) {
        return 1;
    }
    const std::wstring mark = std::wstring(path, length) + L".ran";
    const HANDLE file = CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring lines;
    for (int i = 1; arguments && i < count; ++i)
        lines += std::wstring(arguments[i]) + L"\n";
    LocalFree(arguments);
    DWORD written = 0;
    WriteFile(file, lines.data(), DWORD(lines.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
    return 0;
}
