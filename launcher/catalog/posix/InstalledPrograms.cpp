/*
 * Gathers the session's data folders, desktop names and language from the environment and hands
 * them to desktopentries, which does the reading. The variables are looked up anew on every call.
 */
#include "catalog/InstalledPrograms.h"

#include "catalog/DesktopEntries.h"

#include <QDir>

namespace catalog {

QStringList programFolders()
{
    return desktopentries::applicationFolders(QDir::homePath(),
                                              qEnvironmentVariable("XDG_DATA_HOME"),
                                              qEnvironmentVariable("XDG_DATA_DIRS"));
}

std::vector<Program> installedPrograms()
{
    const QStringList folders = programFolders();
    // "ubuntu:GNOME" gives two names; an unset variable gives an empty list.
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    // LC_ALL overrides every category, LC_MESSAGES included.
    QString messages = qEnvironmentVariable("LC_ALL");
    // A variable set to nothing counts as unset here.
    if (messages.isEmpty())
        messages = qEnvironmentVariable("LC_MESSAGES");
    const QStringList locales = desktopentries::localesFrom(messages, qEnvironmentVariable("LANG"));
    return desktopentries::read(folders, desktops, locales, desktopentries::executableFound);
}

} // namespace catalog
