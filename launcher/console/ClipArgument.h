#pragma once

#include <QString>

// Clips that take an argument: a `site` or `text` clip whose command holds {q} takes the rest of
// the typed line after its key and one blank, put where {q} stands. Window-free.
namespace cliparg {

// The placeholder the argument goes to.
inline QString placeholder()
{
    return QStringLiteral("{q}");
}

// Whether a clip of this type and command takes an argument (`run` clips never do: their
// command stays one file name).
bool takesArgument(const QString& type, const QString& command);

// The command with the argument in place of every {q}. `site`: encoded by where {q} stands: in
// the address's query as a form value (blank as "+"), elsewhere (path, fragment) percent-encoded
// ("/" too). `text`: as typed. An empty argument: a `site` clip opens its address up to the root
// of its path ("https://www.google.com/"), a `text` clip shows its text without the placeholder.
QString fill(const QString& type, const QString& command, const QString& argument);

} // namespace cliparg
