#pragma once

#include "InstallRecord.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fake {

// Delegates to another install record (or keeps the records in memory when there is none) and
// remembers every call, so a test can tell "nothing was written" from "the same thing was
// written again".
class FakeInstallRecord : public platform::InstallRecord
{
public:
    explicit FakeInstallRecord(std::unique_ptr<platform::InstallRecord> inner = nullptr)
        : m_inner(std::move(inner))
    {
    }

    int reads = 0;                    // readRecord
    std::vector<std::string> writes;  // writeRecord: the values written
    std::vector<std::string> deleted; // deleteRecord: the value names
    bool refuseKeys = false;          // writeRecord: the key cannot be created
    std::string readError;            // readRecord throws this when not empty
    std::map<std::string, std::map<std::string, std::string>> records; // in memory: key -> values

    bool readRecord(const std::string& keyPath, const std::string& valueName,
                    std::string& value) override
    {
        ++reads;
        if (!readError.empty())
            throw std::runtime_error(readError);
        if (m_inner)
            return m_inner->readRecord(keyPath, valueName, value);
        const auto key = records.find(keyPath);
        if (key == records.end())
            return false;
        const auto v = key->second.find(valueName);
        value = v == key->second.end() ? std::string() : v->second;
        return true;
    }
    bool writeRecord(const std::string& keyPath, const std::string& valueName,
                     const std::string& value) override
    {
        if (refuseKeys)
            return false;
        writes.push_back(value);
        if (m_inner)
            return m_inner->writeRecord(keyPath, valueName, value);
        records[keyPath][valueName] = value;
        return true;
    }
    bool deleteRecord(const std::string& keyPath, const std::string& valueName) override
    {
        deleted.push_back(valueName);
        if (m_inner)
            return m_inner->deleteRecord(keyPath, valueName);
        const auto key = records.find(keyPath);
        if (key != records.end()) {
            key->second.erase(valueName);
            if (key->second.empty())
                records.erase(key);
        }
        return true;
    }

private:
    std::unique_ptr<platform::InstallRecord> m_inner;
};

} // namespace fake
