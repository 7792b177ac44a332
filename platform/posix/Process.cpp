#include "Process.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace platform {

std::string executablePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString();
}

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    std::vector<std::string> arguments;
    // The bytes as given: Qt 6 takes the locale's text to be UTF-8 here, and a caller that must
    // tell a name that is not valid UTF-8 needs to see it before it is decoded.
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    return arguments;
}

void allowForegroundHandOver()
{
    // X11 has no foreground lock.
}

bool startOnItsOwn(const std::string& program, const std::string& folder,
                   const std::vector<std::string>& arguments)
{
    // Qt opens its own files close-on-exec; the standard streams are the ones a child would
    // otherwise keep, holding a pipe of whoever started the caller open.
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    process.setArguments(list);
    process.setWorkingDirectory(QString::fromStdString(folder));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace platform
