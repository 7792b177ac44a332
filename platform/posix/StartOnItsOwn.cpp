#include "Platform.h"

#include <QProcess>
#include <QString>

namespace platform {

bool startOnItsOwn(const std::string& program, const std::string& folder)
{
    // Qt opens its own files close-on-exec; the standard streams are the ones a child would
    // otherwise keep, holding a pipe of whoever started the caller open.
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setWorkingDirectory(QString::fromStdString(folder));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace platform
