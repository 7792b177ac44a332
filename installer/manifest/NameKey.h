#pragma once

#include <QString>
#include <QStringList>

// The unpacker's one name rule (unzip/archive/NameRule.h) for the steps around it: the
// set-aside step, the keep list, the install list and the uninstall compare names by these keys,
// so that "./readme.txt", "a//x", "a\x" and, where the disk ignores case, "Übung.txt" and
// "übung.txt" are the names the unpacker makes of them.
namespace namekey {

// Whether the disk of the folder (which must exist) takes names that differ in letter case only
// for one: asked of the disk itself, by the unpacker's probe, as case-insensitive folders are
// per folder on Linux (ext4's casefold, vfat, SMB) and may be case-sensitive on Windows.
bool ignoresCase(const QString& folder);

// The name as placed ('/' between parts, no "." or empty part), case folded when
// `ignoresCase`; empty for a name the unpacker refuses.
QString key(const QString& name, bool ignoresCase);
// The name as the unpacker places it; empty when refused.
QString normalized(const QString& name);

// Whether a path matches one of Setup.info's Keep= patterns ("*" and "?" wildcards), whole or
// by its file name, under the same rule.
bool matchesKeep(const QString& path, const QStringList& patterns, bool ignoresCase);

} // namespace namekey
