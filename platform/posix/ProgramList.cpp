// POSIX desktops keep no list of installed programs: the applications menu is where a user finds
// the program, and the uninstall is offered there.
#include "ProgramList.h"

namespace platform {

namespace {

class NoProgramList : public ProgramList
{
public:
    bool writeProgramEntry(const ProgramEntry&) override { return false; }
    bool removeProgramEntry(const std::string&) override { return false; }
};

} // namespace

std::unique_ptr<ProgramList> createProgramList()
{
    return std::make_unique<NoProgramList>();
}

} // namespace platform
