#pragma once

#include "catalog/Program.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The installed programs as the freedesktop desktop entries list them. Plain Qt Core: the rules
// are those of Linux desktops, the code runs and is tested anywhere.
namespace desktopentries {

// $XDG_DATA_HOME/applications then each $XDG_DATA_DIRS entry's applications, in that order;
// defaults per the XDG base directories ($HOME/.local/share; /usr/local/share:/usr/share),
// relative entries ignored, duplicates once.
QStringList applicationFolders(const QString& home, const QString& xdgDataHome,
                               const QString& xdgDataDirs);
// The locale names to try, most specific first, from LC_MESSAGES / LANG style values
// ("de_DE.UTF-8@euro" -> de_DE@euro, de_DE, de@euro, de). LC_MESSAGES wins when set; C and
// POSIX give none.
QStringList localesFrom(const QString& lcMessages, const QString& lang);
// Parses one Exec value (string escapes already resolved) by the quoting rules of desktop
// entries into program + arguments; field codes: %f %F %u %U dropped (removed as whole
// arguments), %i -> "--icon" "<Icon>" (nothing when no icon), %c -> the (localized) name, %k ->
// the file's path, %% -> %, deprecated %d %D %n %N %v %m dropped. False for an Exec that cannot
// be parsed (unbalanced quotes, an unknown field code, empty).
bool parseExec(const QString& exec, const QString& name, const QString& icon, const QString& file,
               QString& program, QStringList& arguments);
// Every program of the folders (in precedence order): desktop-file IDs with subfolders joined by
// '-', the first ID found wins (a later one of the same ID is not read, even if the first is
// hidden). Only Type=Application; skip Hidden=true, NoDisplay=true, a TryExec that `found`
// says is missing, OnlyShowIn/NotShowIn against `desktops` (XDG_CURRENT_DESKTOP split at ':'),
// entries without Name or without a parsable Exec unless DBusActivatable=true. Only the
// [Desktop Entry] group counts. Localized keys Name[xx], GenericName[xx], Keywords[xx] by
// `locales`. Keywords split at ';' (escaped "\;" kept). Values unescaped (\s \n \t \r \\).
// found(program): whether a TryExec value names an existing executable (absolute path, or on
// PATH); the caller passes the real check, tests a fake.
std::vector<Program> read(const QStringList& folders, const QStringList& desktops,
                          const QStringList& locales,
                          const std::function<bool(const QString&)>& found);
// The real TryExec check: absolute executable file, or a name found on PATH.
bool executableFound(const QString& program);

} // namespace desktopentries
