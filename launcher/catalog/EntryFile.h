#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

// One desktop entry file read as text: its [Desktop Entry] group and the value types of the
// format. A reader of its own, since QSettings rewrites keys and values.
namespace entryfile {

using Keys = QHash<QString, QString>;

// Larger files are not desktop entries a person wrote; they are skipped unread.
constexpr qint64 maxFileSize = 1024 * 1024;

// The keys of the [Desktop Entry] group, values as written (escapes kept, blanks around '='
// dropped); the first of a repeated key counts. Other groups and comments are ignored.
Keys parseGroup(const QByteArray& utf8);
// Reads and parses the file; false when it cannot be read, is larger than maxFileSize or has no
// [Desktop Entry] group.
bool readGroup(const QString& path, Keys& keys);

// A string value with \s \n \t \r \\ resolved; any other backslash stays as written.
QString unescape(QStringView raw);
// A list value split at ';' ("\;" is a ';' inside an item), items unescaped, empty ones dropped.
QStringList splitList(QStringView raw);
// The raw value of key[locale] for the first locale present, else of the plain key.
QString localized(const Keys& keys, const QString& key, const QStringList& locales);

} // namespace entryfile
