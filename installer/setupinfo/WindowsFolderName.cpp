/*
 * Checks the names in a Windows folder path one by one and returns a message for the first that
 * cannot be used, or an empty string. The root is skipped first, be it a drive, a share or a
 * prefixed form. The rest is split at either separator, and each part is tested as a device name,
 * then for its characters, ending and length. The work is done on the text alone, without looking
 * at the disk.
 */
#include "setupinfo/WindowsFolderName.h"

#include <QDir>
#include <QStringList>

namespace installfolder {

namespace {

bool isSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

// The position after `count` names from `pos` on (each with its separator).
qsizetype skipNames(const QString& folder, qsizetype pos, int count)
{
    for (int i = 0; i < count && pos < folder.size(); ++i) {
        while (pos < folder.size() && !isSeparator(folder.at(pos)))
            ++pos;
        if (pos < folder.size())
            ++pos;
    }
    return pos;
}

// Where the names below the root begin: after "X:", after "\\server\share" (also behind the
// "\\?\" prefix, whose "UNC\" form names a share). The root's own names are the system's.
qsizetype namesBegin(const QString& folder)
{
    qsizetype pos = 0;
    const bool prefixed =
        folder.size() >= 4 && isSeparator(folder.at(0)) && isSeparator(folder.at(1)) &&
        (folder.at(2) == u'?' || folder.at(2) == u'.') && isSeparator(folder.at(3));
    if (prefixed) {
        pos = 4;
        // In "\\?\UNC\server\share\a" the server begins at index 8, behind "UNC\", and server and
        // share are skipped from there.
        if (folder.mid(pos, 4).compare(QLatin1String("UNC\\"), Qt::CaseInsensitive) == 0)
            return skipNames(folder, pos + 4, 2);
    }
    // The colon of "C:" must be stepped over here, since whyNot refuses a colon in a name; "C:\a"
    // gives 2 and "\\?\C:\a" gives 6.
    if (folder.size() >= pos + 2 && folder.at(pos + 1) == u':' && folder.at(pos).isLetter())
        return pos + 2;
    // Without the prefix test, "\\?\" would be read as the start of a share on a server called
    // "?". For "\\server\share\a" the result is 15, the index of "a".
    if (!prefixed && folder.size() >= 2 && isSeparator(folder.at(0)) && isSeparator(folder.at(1)))
        return skipNames(folder, 2, 2);
    return pos;
}

bool isDeviceName(const QString& part)
{
    // The device is what comes before the first dot, blanks before that dot ignored.
    QString base = part.left(part.indexOf(u'.') < 0 ? part.size() : part.indexOf(u'.'));
    // So "nul .txt" is cut to "nul " and then to "nul", which matches once it is in upper case.
    while (base.endsWith(u' '))
        base.chop(1);
    base = base.toUpper();
    static const QStringList kPlain{QStringLiteral("CON"),    QStringLiteral("PRN"),
                                    QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                    QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (kPlain.contains(base))
        return true;
    // Exactly four characters: "COM10" is no device, and the check keeps at(3) in range.
    if (base.size() != 4 ||
        !(base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))))
        return false;
    // COM1-COM9 and LPT1-LPT9, and the superscript digits Windows takes for them too.
    const QChar n = base.at(3);
    return (n >= u'1' && n <= u'9') || n == QChar(0x00B9) || n == QChar(0x00B2) ||
           n == QChar(0x00B3);
}

QString whyNot(const QString& part)
{
    // Tested first, so "NUL." is reported as a device and not for its dot.
    if (isDeviceName(part))
        return QStringLiteral("\"%1\" is the name of a device on Windows.").arg(part);
    for (const QChar c : part) {
        if (c.unicode() < 0x20)
            return QStringLiteral("\"%1\" holds a control character.").arg(part);
        if (QStringLiteral("<>:\"|?*").contains(c))
            return QStringLiteral("\"%1\" holds the character %2, which Windows keeps out of "
                                  "names.")
                .arg(part, c);
    }
    if (part.endsWith(u' '))
        return QStringLiteral("\"%1\" ends in a blank, which Windows drops.").arg(part);
    if (part.endsWith(u'.'))
        return QStringLiteral("\"%1\" ends in a dot, which Windows drops.").arg(part);
    if (part.size() > kMaxWindowsName)
        return QStringLiteral("the name \"%1…\" is %2 characters long; Windows takes at most %3.")
            .arg(part.left(32))
            .arg(part.size())
            .arg(kMaxWindowsName);
    return QString();
}

} // namespace

QString windowsFolderRefusal(const QString& folder)
{
    const qsizetype begin = namesBegin(folder);
    qsizetype pos = begin;
    while (pos < folder.size()) {
        while (pos < folder.size() && isSeparator(folder.at(pos)))
            ++pos;
        qsizetype end = pos;
        while (end < folder.size() && !isSeparator(folder.at(end)))
            ++end;
        const QString part = folder.mid(pos, end - pos);
        // Moved on before the skip below; otherwise a "." part would be read again forever.
        pos = end;
        // "." and ".." are steps, not names: Windows resolves them.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        const QString why = whyNot(part);
        // Both texts go in with one arg call, so a "%2" within the folder's name is not taken for
        // a placeholder.
        if (!why.isEmpty())
            return QStringLiteral("The folder \"%1\" cannot be an install folder on Windows: %2 "
                                  "Choose another name for that part.")
                .arg(QDir::toNativeSeparators(folder), why);
    }
    return QString();
}

} // namespace installfolder
