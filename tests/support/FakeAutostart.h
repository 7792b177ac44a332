#pragma once

#include "Autostart.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fake {

// Delegates to another start at login (or keeps entries in memory when there is none) and
// remembers what was made and removed.
class FakeAutostart : public platform::Autostart
{
public:
    explicit FakeAutostart(std::unique_ptr<platform::Autostart> inner = nullptr)
        : m_inner(std::move(inner))
    {
    }

    std::vector<platform::AutostartEntry> created; // createAutostart
    std::vector<platform::AutostartEntry> removed; // removeAutostart that removed one

    bool createAutostart(const platform::AutostartEntry& entry) override
    {
        created.push_back(entry);
        if (m_inner)
            return m_inner->createAutostart(entry);
        m_target = entry.targetPath;
        return true;
    }
    bool removeAutostart(const platform::AutostartEntry& entry) override
    {
        const bool done = m_inner ? m_inner->removeAutostart(entry)
                                  : !m_target.empty() && m_target == entry.targetPath;
        if (!m_inner && done)
            m_target.clear();
        if (done)
            removed.push_back(entry);
        return done;
    }
    std::string autostartTarget(const platform::AutostartEntry& entry) override
    {
        return m_inner ? m_inner->autostartTarget(entry) : m_target;
    }

private:
    std::unique_ptr<platform::Autostart> m_inner;
    std::string m_target; // the one entry kept in memory
};

} // namespace fake
