/*
 * Makes the platform services together and lends them out as references, which are valid only
 * while this object lives.
 */
#include "system/SystemTargets.h"

#include "Autostart.h"
#include "BusyFiles.h"
#include "InstallRecord.h"
#include "ProgramList.h"
#include "Shortcuts.h"

SystemTargets::SystemTargets()
    : m_record(platform::createInstallRecord()), m_shortcuts(platform::createShortcuts()),
      m_programs(platform::createProgramList()), m_busyFiles(platform::createBusyFiles()),
      m_autostart(platform::createAutostart())
{
}

// Defined here because unique_ptr needs the complete service types to delete them.
SystemTargets::~SystemTargets() = default;

InstallTargets SystemTargets::targets() const
{
    return {*m_record, *m_shortcuts, *m_programs, *m_busyFiles, *m_autostart};
}
