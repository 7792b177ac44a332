#pragma once

#include <QString>
#include <QStringList>

// Files an update could not remove because they ran: Windows lets a running program's file be
// renamed but neither removed nor replaced, so setup renames it ".kvunzip-aside-<hex>" in the
// install folder (installer/unzip/OutputSink.h, kSetAsidePrefix). Whichever program next starts
// on the folder, setup or the launcher, removes those that no longer run.
namespace setaside {

inline QString prefix()
{
    return QStringLiteral(".kvunzip-aside-");
}

// Removes the files set aside in the folder itself (not below it); a link at such a name goes,
// never what it points to. Returns the names of those that stay (still running).
QStringList removeIn(const QString& folder);

} // namespace setaside
