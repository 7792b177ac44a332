#include "catalog/ProgramStarter.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace catalog {

QString start(const Program& entry)
{
    if (entry.program.isEmpty())
        return QStringLiteral("it starts only through D-Bus activation, which is not supported");
    QString program = entry.program;
    QStringList arguments = entry.arguments;
    // Terminal=true: in the system's terminal emulator (Debian's alternative), as its -e command.
    if (entry.terminal) {
        arguments.prepend(program);
        arguments.prepend(QStringLiteral("-e"));
        program = QStringLiteral("x-terminal-emulator");
    }
    if (!QDir::isAbsolutePath(program)) {
        const QString found = QStandardPaths::findExecutable(program);
        if (found.isEmpty())
            return QStringLiteral("no program \"%1\" on the PATH").arg(program);
        program = found;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(entry.workingFolder.isEmpty() ? QDir::homePath()
                                                              : entry.workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached() ? QString() : QStringLiteral("the program could not be started");
}

} // namespace catalog
