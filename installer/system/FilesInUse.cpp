/*
 * Turns the files that other programs hold into one text for the user. The relative paths become
 * full native ones and go to the platform query batch by batch; the answers are gathered before
 * any text is made, because the closing line depends on their total.
 */
#include "system/FilesInUse.h"

#include "BusyFiles.h"

#include <QDir>
#include <algorithm>
#include <string>
#include <vector>

namespace filesinuse {

QString refusal(platform::BusyFiles& busyFiles, const QString& folder, const PathList& paths)
{
    // Asked in batches: the full paths of 200,000 files at once would take tens of MiB.
    constexpr std::size_t kBatch = 4096;
    const QDir dir(folder);
    std::vector<platform::FileInUse> inUse;
    std::vector<std::string> files;
    // With 10,000 paths the batches start at 0, 4096 and 8192, and std::min ends the last one at
    // 10,000. An empty list asks nothing and gives an empty text.
    for (std::size_t from = 0; from < paths.size(); from += kBatch) {
        files.clear();
        for (std::size_t i = from; i < std::min(paths.size(), from + kBatch); ++i)
            files.push_back(QDir::toNativeSeparators(dir.filePath(paths.text(i))).toStdString());
        std::vector<platform::FileInUse> held = busyFiles.filesInUse(files);
        inUse.insert(inUse.end(), held.begin(), held.end());
    }
    if (inUse.empty())
        return {};
    QStringList lines;
    for (const platform::FileInUse& file : inUse) {
        const QString program = QString::fromStdString(file.program);
        lines << QStringLiteral("%1 is used by %2.")
                     .arg(QString::fromStdString(file.path),
                          program.isEmpty() ? QStringLiteral("another program") : program);
    }
    lines << (inUse.size() == 1 ? QStringLiteral("Close it and try again.")
                                : QStringLiteral("Close them and try again."));
    return lines.join(u'\n');
}

} // namespace filesinuse
