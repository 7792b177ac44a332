/*
 * Asks the platform which of a run's files other programs hold and turns the answer into a message
 * for the user, one line a file; an empty string means that none is held and the run may go on.
 */
#include "FilesInUse.h"

#include "Platform.h"

#include <QDir>
#include <string>
#include <vector>

namespace filesinuse {

QString refusal(platform::Platform& os, const QString& folder, const QStringList& paths)
{
    std::vector<std::string> files;
    files.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths)
        files.push_back(QDir::toNativeSeparators(QDir(folder).filePath(path)).toStdString());
    const std::vector<platform::FileInUse> inUse = os.filesInUse(files);
    if (inUse.empty())
        return {};
    QStringList lines;
    for (const platform::FileInUse& file : inUse) {
        const QString program = QString::fromStdString(file.program);
        lines << QStringLiteral("%1 is used by %2.")
                     .arg(QString::fromStdString(file.path),
                          program.isEmpty() ? QStringLiteral("another program") : program);
    }
    // Files are counted, not programs: two files held by one program still read "Close them".
    lines << (inUse.size() == 1 ? QStringLiteral("Close it and try again.")
                                : QStringLiteral("Close them and try again."));
    return lines.join(u'\n');
}

} // namespace filesinuse
