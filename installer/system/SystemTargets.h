#pragma once

#include "system/InstallTargets.h"

#include <memory>

// The install targets of the system the program runs on, made and owned together.
class SystemTargets
{
public:
    SystemTargets();
    ~SystemTargets();
    SystemTargets(const SystemTargets&) = delete;
    SystemTargets& operator=(const SystemTargets&) = delete;

    InstallTargets targets() const;

private:
    std::unique_ptr<platform::InstallRecord> m_record;
    std::unique_ptr<platform::Shortcuts> m_shortcuts;
    std::unique_ptr<platform::ProgramList> m_programs;
    std::unique_ptr<platform::BusyFiles> m_busyFiles;
    std::unique_ptr<platform::Autostart> m_autostart;
};
