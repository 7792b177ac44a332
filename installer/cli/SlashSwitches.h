#pragma once

#include <QString>
#include <QStringList>

// The switches Windows installers are usually driven with, as spellings of the installer's own
// options: /S, /SILENT and /VERYSILENT = --silent; /D=<folder> and /DIR=<folder> = --dir;
// /? = --help; /UNINSTALL = --uninstall. Letter case does not matter.
namespace slashswitches {

// The arguments (the program's name first) with every such switch in its long form; anything
// else stays as it is, for the parser to judge. As with other installers, /D= ends the command
// line: the words after it belong to the folder (a folder with blanks needs no quotes there).
// Pure.
QStringList expand(const QStringList& arguments);

// What this system's build does: expand() on Windows, the arguments unchanged elsewhere.
QStringList forThisSystem(const QStringList& arguments);
// The lines the usage text gets on this system (empty where no such switches exist).
QString usageForThisSystem();

} // namespace slashswitches
