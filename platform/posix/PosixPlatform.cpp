#include "PosixPlatform.h"

// Placeholder: filled in by the OS-layer work.
namespace platform {

bool PosixPlatform::userName(std::string&) { return false; }
void PosixPlatform::shellOpen(const std::string&) {}
bool PosixPlatform::openDocument(const std::string&) { return false; }
bool PosixPlatform::readRecord(const std::string&, const std::string&, std::string&) { return false; }
bool PosixPlatform::writeRecord(const std::string&, const std::string&, const std::string&)
{
    return false;
}
std::string PosixPlatform::desktopFolder() { return {}; }
void PosixPlatform::createDesktopShortcut(const std::string&, const std::string&,
                                          const std::string&)
{
}

std::unique_ptr<Platform> createPlatform() { return std::make_unique<PosixPlatform>(); }

} // namespace platform
