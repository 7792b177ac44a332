#pragma once

#include "TextFile.h"

#include <QString>

// The launcher's files hold the user's own text (every command typed in the log and the history,
// clips, settings): a file it makes is readable by the user alone (0600 where the system has
// modes). A file already there keeps its mode, as every rewrite keeps it.
namespace privatefile {

// Called before a write: makes the file, empty, when nothing is at its name. A link that is not
// followed goes first, so that the write's new file is made this way too. A failure changes
// nothing: the write that follows reports it.
void makeIfMissing(const QString& path, textfile::Links links);

} // namespace privatefile
