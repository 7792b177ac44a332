#pragma once

// Helpers shared by the Windows tests: text conversion for checks made through the wide API
// directly, a temporary folder, and a registry key of the test's own that is removed afterwards.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "windows/Utf16.h"

#include <atomic>
#include <filesystem>
#include <string>

namespace kvtest {

// The programs' own conversion (strict: empty when refused).
inline std::wstring toWide(const std::string& text)
{
    return utf16::fromUtf8(text);
}

inline std::string toUtf8(const std::wstring& text)
{
    return utf16::toUtf8(text);
}

// A name no other test process uses at the same time.
inline std::string uniqueName(const std::string& stem)
{
    static std::atomic<int> counter{0};
    return stem + " " + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

class TempDir
{
public:
    TempDir() : m_path(std::filesystem::temp_directory_path() / toWide(uniqueName("kvtest")))
    {
        std::filesystem::create_directories(m_path);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// HKEY_CURRENT_USER\SOFTWARE\<company>: the whole company key is deleted when the test ends.
class CompanyKey
{
public:
    explicit CompanyKey(const std::string& company) : m_company(company) {}
    ~CompanyKey()
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, (L"SOFTWARE\\" + toWide(m_company)).c_str());
    }
    CompanyKey(const CompanyKey&) = delete;
    CompanyKey& operator=(const CompanyKey&) = delete;

    // The record's key path as the installer builds it.
    std::string keyPath(const std::string& application) const
    {
        return "\\SOFTWARE\\" + m_company + "\\" + application;
    }
    // The same key as the registry names it, relative to the hive.
    std::wstring subKey(const std::string& application) const
    {
        return L"SOFTWARE\\" + toWide(m_company) + L"\\" + toWide(application);
    }

private:
    std::string m_company;
};

} // namespace kvtest
