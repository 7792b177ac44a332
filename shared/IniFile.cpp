#include "IniFile.h"
// Placeholder until the INI implementation lands.
TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}
std::string TIniFile::ReadString(std::string_view, std::string_view, std::string_view def) const { return std::string(def); }
long long TIniFile::ReadInteger(std::string_view, std::string_view, long long def) const { return def; }
void TIniFile::WriteInteger(std::string_view, std::string_view, long long) {}
void TIniFile::WriteString(std::string_view, std::string_view, std::string_view) {}
void TIniFile::ReadSections(std::vector<std::string>& list) const { list.clear(); }
void TIniFile::ReadSection(std::string_view, std::vector<std::string>& list) const { list.clear(); }
bool TIniFile::SectionExists(std::string_view) const { return false; }
void TIniFile::UpdateFile() {}
