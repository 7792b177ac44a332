#pragma once

#include <QString>
#include <QStringList>

#include "TextFile.h"

// The typed commands kept from run to run, for Up: one per line in UTF-8, oldest first, in a file
// of the user's own (mode 0600: commands may name private things).
namespace historyfile {

// Beside the settings file.
constexpr const char* kFileName = "Kestrovane.history";

// The most commands the file keeps; a longer command is not kept at all.
constexpr qsizetype kCommands = 500;
constexpr qsizetype kCommandChars = 4096;

// The commands in the file, at most the last kCommands of them; none when it is missing or
// cannot be read, or larger than any file this writes.
QStringList read(const QString& path, textfile::Links links);

// Replaces the file with the last kCommands commands (those short enough to keep). A new file is
// made readable by its owner alone. Throws std::runtime_error as textfile::writeLines does.
void write(const QString& path, const QStringList& commands, textfile::Links links);

} // namespace historyfile
