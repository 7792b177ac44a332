/*
 * Resolves the kernel's /proc/self/exe link to find the executable, giving an empty path when that
 * fails, and converts each locale-encoded argument to UTF-8.
 */
#include "Platform.h"

#include <QFileInfo>

namespace platform {

std::string executablePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString();
}

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(QString::fromLocal8Bit(argv[i]).toStdString());
    return arguments;
}

void allowForegroundHandOver()
{
    // X11 has no foreground lock.
}

} // namespace platform
