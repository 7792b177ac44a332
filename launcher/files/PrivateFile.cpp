#include "files/PrivateFile.h"

#include <QFile>
#include <QFileInfo>

namespace privatefile {

void makeIfMissing(const QString& path, textfile::Links links)
{
    const QFileInfo info(path);
    if (links == textfile::Links::NotFollowed && info.isSymLink())
        QFile::remove(path);
    // exists() follows a link: a followed link to a missing file is made through the link.
    if (QFileInfo::exists(path) || (links == textfile::Links::NotFollowed && info.isSymLink()))
        return;
    QFile fresh(path);
    if (fresh.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        fresh.close();
}

} // namespace privatefile
