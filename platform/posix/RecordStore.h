#pragma once

#include <QString>

#include <string>
#include <vector>

// The POSIX install records' store: an INI file that keeps the registry's shape, one section per
// key and one entry per value. Its spelling is kept apart from the file access so that it can be
// checked on its own.
namespace platform::posix {

// The per-user store of install records: $XDG_CONFIG_HOME (when absolute, else ~/.config)
// /kestrovane-setup/install-records.ini.
QString recordStoreFile();

// The store's spelling of names and values (see README.md, "Where files live").
QString storeSection(const std::string& keyPath);
std::string storeName(const std::string& name);
std::string storeString(const std::string& value);
// Reads a stored value; false when it holds another type than a string.
bool parseStoredString(const std::string& stored, std::string& value);

// The store's text without the value (every entry of that name in the key's section); the
// section goes too when no entry is left in it. Lines are those of the store file.
std::vector<std::string> withoutRecord(const std::vector<std::string>& lines,
                                       const std::string& keyPath, const std::string& valueName);

} // namespace platform::posix
