#include "Platform.h"

#include <QFileInfo>

namespace platform {

std::string executablePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString();
}

void allowForegroundHandOver()
{
    // X11 has no foreground lock.
}

} // namespace platform
