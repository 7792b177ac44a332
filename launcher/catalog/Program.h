#pragma once

#include <QString>
#include <QStringList>

// One installed program as the launcher finds it by name and starts it.
struct Program
{
    QString id;            // desktop-file ID ("org.mozilla.firefox.desktop"); Windows: .lnk path
    QString name;          // Name, localized
    QString genericName;   // GenericName, localized; may be empty
    QStringList keywords;  // Keywords, localized
    QString program;       // what to start: Exec's first word after unquoting (as written:
                           // a bare name is looked up on PATH by the starter)
    QStringList arguments; // the rest of Exec, unquoted, field codes handled
    QString workingFolder; // Path=, empty: none
    bool terminal = false; // Terminal=true
    bool dbusActivatable = false;
    QString icon; // Icon=
    QString file; // the .desktop file's full path
};
