// The "~/" of a setup description's install folder; see HomeFolder.h.
#include "setupinfo/HomeFolder.h"

#include <QDir>

QString expandHomeFolder(const QString& setupPath, const QString& home)
{
    if (setupPath == QLatin1String("~"))
        return QDir::toNativeSeparators(home);
    if (!setupPath.startsWith(QLatin1String("~/")))
        return setupPath; // taken as it stands, as before
    QString base = home;
    while (base.size() > 1 && (base.endsWith('/') || base.endsWith('\\')))
        base.chop(1);
    return QDir::toNativeSeparators(base + setupPath.mid(1));
}
