#include "SetAsideFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace setaside {

QStringList removeIn(const QString& folder)
{
    QStringList stay;
    const QDir dir(folder);
    // Links are listed as what they point to: a link to a folder is left to the folder filter.
    const QFileInfoList found =
        dir.entryInfoList({prefix() + u'*'}, QDir::Files | QDir::System | QDir::Hidden);
    for (const QFileInfo& info : found) {
        // Name filters ignore case on Windows only; the names are made in lower case.
        if (!info.fileName().startsWith(prefix()))
            continue;
        const QString path = info.filePath();
        if (QFile::remove(path))
            continue;
        // A read-only file goes once it is writable (not through a link, which has no mode).
        if (!info.isSymLink() &&
            QFile::setPermissions(path, info.permissions() | QFileDevice::WriteOwner |
                                            QFileDevice::WriteUser) &&
            QFile::remove(path))
            continue;
        stay << info.fileName();
    }
    return stay;
}

} // namespace setaside
