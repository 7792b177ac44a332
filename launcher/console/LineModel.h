#pragma once

#include <QString>
#include <QStringList>

// The console's line model: lines are counted as a string list counts them, so a line break at
// the very end of the text opens no further line, and an empty text has no lines.
namespace linemodel {

// Pure functions on a whole text ('\n' as the line break).
int count(const QString& text);
// The line at index count-1; empty for an empty text.
QString lastLine(const QString& text);
// The text that Lines.Add(s) appends at the end of `text`.
QString addition(const QString& text, const QString& s);
// Leading and trailing characters up to and including the blank removed.
QString trimCommand(const QString& line);
// A line cut into pieces of at most `size` characters, each ending at a blank where one lies in
// its last quarter, never inside a surrogate pair or before a combining mark. Joined, the pieces
// are the line.
QStringList pieces(const QString& line, qsizetype size);

} // namespace linemodel
