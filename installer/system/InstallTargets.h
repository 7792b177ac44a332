#pragma once

namespace platform {
class Autostart;
class BusyFiles;
class InstallRecord;
class ProgramList;
class Shortcuts;
} // namespace platform

// The OS services an install, an update and an uninstall change the system through: the install
// record, the shortcuts that start the program, the system's list of installed programs, files
// that programs hold, and the start at login. The caller owns them; they outlive every run given
// them.
struct InstallTargets
{
    platform::InstallRecord& record;
    platform::Shortcuts& shortcuts;
    platform::ProgramList& programs;
    platform::BusyFiles& busyFiles;
    platform::Autostart& autostart;
};
