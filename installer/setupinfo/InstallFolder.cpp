/*
 * Turns a folder text into an absolute path, tells why a folder may not take an install, and
 * counts the files below one. The functions share no state, and the rules that differ per OS come
 * from setupdefaults. A refusal is a message for the user; an empty string means the folder
 * passes.
 */
#include "setupinfo/InstallFolder.h"

#include "setupinfo/SetupDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace installfolder {

QString absolute(const QString& folder, const QString& base)
{
    // An absolute folder stays exactly as given (the record and shortcut keep its spelling).
    if (folder.isEmpty() || !QDir::isRelativePath(folder))
        return folder;
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(base).absoluteFilePath(folder)));
}

QString refusal(const QString& folder)
{
    const QString badName = setupdefaults::folderNameRefusal(folder);
    if (!badName.isEmpty())
        return badName;
    // The canonical path resolves links, so a link to the home folder is refused too. It is empty
    // for a path that does not exist, and two empty results must not count as a match.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    for (const QString& protectedFolder : setupdefaults::protectedFolders()) {
        const QString other = QFileInfo(protectedFolder).canonicalFilePath();
        if (setupdefaults::sameFolder(folder, protectedFolder) ||
            (!canonical.isEmpty() && !other.isEmpty() &&
             setupdefaults::sameFolder(canonical, other)))
            return QStringLiteral("The folder \"%1\" cannot be an install folder: it holds the "
                                  "system's or your own files. Choose a folder of its own, for "
                                  "example a new folder inside it.")
                .arg(QDir::toNativeSeparators(folder));
    }
    return QString();
}

int countFiles(const QString& folder, int limit)
{
    if (!QFileInfo(folder).isDir())
        return 0;
    int count = 0;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // Testing the limit first ends the walk of a huge tree early.
    while (count < limit && it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

} // namespace installfolder
