#include "manifest/NameKey.h"

#include "uninstall/SafeFolder.h"
#include "unzip/OutputSink.h"
#include "unzip/archive/NameRule.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

namespace namekey {

bool ignoresCase(const QString& folder)
{
    // A name already there, looked up in the other case, answers without writing anything: the
    // folder's time stays as it was when the run is refused later. The folder is read only up to
    // the first name with letters.
    if (const auto root = safefolder::Folder::open(folder)) {
        QDirIterator it(folder,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString name = it.nextFileInfo().fileName();
            const QString other = name.toUpper() != name ? name.toUpper() : name.toLower();
            if (other == name || name.startsWith(QLatin1String(".kvunzip-")))
                continue;
            const safefolder::Identity named = root->identity(name);
            if (!named.known())
                continue;
            return root->identity(other) == named;
        }
    }
    const std::unique_ptr<unpack::OutputSink> sink = unpack::makeOutputSink();
    if (!sink->openRoot(QDir::toNativeSeparators(folder).toStdString()))
        return sink->windowsNames(); // no folder to ask: Windows' disks ignore case
    return sink->ignoresCase();
}

QString key(const QString& name, bool ignoresCase)
{
    return QString::fromStdString(unpack::nameKey(name.toStdString(), ignoresCase));
}

QString normalized(const QString& name)
{
    return key(name, false);
}

bool matchesKeep(const QString& path, const QStringList& patterns, bool ignoresCase)
{
    const QString whole = key(path, ignoresCase);
    const QString name = whole.section(u'/', -1);
    for (const QString& pattern : patterns) {
        const QString spelled = pattern.trimmed();
        if (spelled.isEmpty())
            continue;
        // The pattern's letters are folded by the same rule as the name, never by the regular
        // expression's own.
        const QString folded =
            ignoresCase ? QString::fromStdString(unpack::foldCase(spelled.toStdString())) : spelled;
        const QRegularExpression re(
            QRegularExpression::wildcardToRegularExpression(QDir::fromNativeSeparators(folded)));
        if (re.match(whole).hasMatch() || re.match(name).hasMatch())
            return true;
    }
    return false;
}

} // namespace namekey
