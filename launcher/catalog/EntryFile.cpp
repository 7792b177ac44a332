/*
 * Reads one desktop entry file into a table of raw strings and decodes single values on request.
 * readGroup bounds the size and passes the bytes to parseGroup, which scans the lines once and
 * keeps values undecoded, because the decoding depends on the value's type. A caller picks the raw
 * value, through localized where translations exist, and then applies either unescape or splitList
 * to it, once.
 */
#include "catalog/EntryFile.h"

#include <QFile>

namespace entryfile {

namespace {

// The result is a view into the caller's text and must not outlive it. Dropping '\r' at the end
// lets files with CRLF line ends parse.
QStringView trimmed(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && (s[begin] == u' ' || s[begin] == u'\t'))
        ++begin;
    while (end > begin && (s[end - 1] == u' ' || s[end - 1] == u'\t' || s[end - 1] == u'\r'))
        --end;
    return s.mid(begin, end - begin);
}

// Appends the character that backslash + c stands for; false when c is no escape of the format.
bool appendEscape(QString& out, QChar c)
{
    switch (c.unicode()) {
    case 's':
        out += u' ';
        return true;
    case 'n':
        out += u'\n';
        return true;
    case 't':
        out += u'\t';
        return true;
    case 'r':
        out += u'\r';
        return true;
    case '\\':
        out += u'\\';
        return true;
    default:
        // Nothing has been appended here, so the caller can still keep the backslash as an
        // ordinary character.
        return false;
    }
}

} // namespace

Keys parseGroup(const QByteArray& utf8)
{
    Keys keys;
    QString text = QString::fromUtf8(utf8);
    // A byte order mark left in front of '[' would keep the group header from being recognized.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringView all(text);
    bool inGroup = false;
    bool seenGroup = false;
    qsizetype pos = 0;
    while (pos < all.size()) {
        // The last line may lack its newline; pos then ends up past the size, which stops the
        // loop.
        qsizetype end = all.indexOf(u'\n', pos);
        if (end < 0)
            end = all.size();
        const QStringView line = trimmed(all.mid(pos, end - pos));
        pos = end + 1;
        if (line.isEmpty() || line.front() == u'#')
            continue;
        if (line.front() == u'[') {
            // The entry's group comes first; whatever follows it is actions and extensions.
            if (inGroup)
                break;
            inGroup = line == u"[Desktop Entry]";
            seenGroup = seenGroup || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        // The first '=' splits the line, so Exec=env A=1 app keeps "env A=1 app" as its value. A
        // line without '=' or with nothing before it is ignored.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = trimmed(line.left(eq)).toString();
        if (key.isEmpty() || keys.contains(key))
            continue;
        keys.insert(key, trimmed(line.mid(eq + 1)).toString());
    }
    if (!seenGroup)
        keys.clear();
    return keys;
}

// A group without any keys also gives false. keys is untouched if the file cannot be opened or is
// too large, and otherwise replaced.
bool readGroup(const QString& path, Keys& keys)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileSize)
        return false;
    // The size may not be known ahead (a pipe, a growing file): read one byte past the limit.
    const QByteArray bytes = file.read(maxFileSize + 1);
    if (bytes.size() > maxFileSize)
        return false;
    keys = parseGroup(bytes);
    return !keys.isEmpty();
}

QString unescape(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // Both characters are consumed together, so a doubled backslash followed by n gives a
        // backslash and an n, not a newline.
        if (c == u'\\' && i + 1 < raw.size() && appendEscape(out, raw[i + 1])) {
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

QStringList splitList(QStringView raw)
{
    QStringList items;
    QString item;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u'\\' && i + 1 < raw.size()) {
            const QChar next = raw[i + 1];
            if (next == u';') {
                item += u';';
                ++i;
                continue;
            }
            if (appendEscape(item, next)) {
                ++i;
                continue;
            }
        }
        if (c == u';') {
            if (!item.isEmpty())
                items.append(item);
            item.clear();
            continue;
        }
        item += c;
    }
    if (!item.isEmpty())
        items.append(item);
    return items;
}

// The order of locales decides. A translation that is present but empty is still returned, without
// falling back to the plain key.
QString localized(const Keys& keys, const QString& key, const QStringList& locales)
{
    for (const QString& locale : locales) {
        const auto it = keys.constFind(key + u'[' + locale + u']');
        if (it != keys.constEnd())
            return it.value();
    }
    return keys.value(key);
}

} // namespace entryfile
