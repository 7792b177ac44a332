#pragma once

#include "ProgramList.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fake {

// Delegates to another list (or keeps none, as a system without one) and remembers the calls.
class FakeProgramList : public platform::ProgramList
{
public:
    explicit FakeProgramList(std::unique_ptr<platform::ProgramList> inner = nullptr)
        : m_inner(std::move(inner))
    {
    }

    std::vector<platform::ProgramEntry> written; // writeProgramEntry
    std::vector<std::string> removed;            // removeProgramEntry: the keys

    bool writeProgramEntry(const platform::ProgramEntry& entry) override
    {
        written.push_back(entry);
        return m_inner && m_inner->writeProgramEntry(entry);
    }
    bool removeProgramEntry(const std::string& key) override
    {
        removed.push_back(key);
        return m_inner && m_inner->removeProgramEntry(key);
    }

private:
    std::unique_ptr<platform::ProgramList> m_inner;
};

} // namespace fake
