/*
 * Clears stale temporaries in two stages: a wildcard listing finds names of the right length, then
 * each hit must pass the checks on type, suffix and age before it is deleted.
 */
#include "WriterLeftovers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace writerleftovers {

namespace {

bool isRandomPart(QStringView part)
{
    if (part.size() != 6)
        return false;
    for (const QChar c : part) {
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}

} // namespace

int remove(const QString& target, int ageSeconds)
{
    const QFileInfo info(target);
    const QDir folder = info.dir();
    const QString prefix = info.fileName() + u'.';
    // With 60 seconds, a file last written at 12:00:00 qualifies from 12:01:00 on.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-ageSeconds);
    int removed = 0;
    // "?" matches any character, so isRandomPart() still has to refuse a suffix such as "old-12".
    const QFileInfoList found = folder.entryInfoList({prefix + QStringLiteral("??????")},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : found) {
        if (file.isSymLink() || !file.isFile() ||
            !isRandomPart(QStringView(file.fileName()).mid(prefix.size())) ||
            file.lastModified().toUTC() > before)
            continue;
        // A file that cannot be deleted is not counted and does not stop the loop.
        removed += QFile::remove(file.filePath()) ? 1 : 0;
    }
    return removed;
}

} // namespace writerleftovers
