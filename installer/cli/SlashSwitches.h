#pragma once

#include <QString>
#include <QStringList>

// The switches Windows installers are usually driven with, as spellings of the installer's own
// options: /S, /SILENT and /VERYSILENT = --silent; /D=<folder> and /DIR=<folder> = --dir;
// /? = --help; /UNINSTALL = --uninstall; /LOG and /LOG=<file> = --log. What deployment tools
// send beside them is taken as this setup always behaves: /SUPPRESSMSGBOXES (a silent run shows
// no box), /NORESTART (it never restarts) and /CURRENTUSER (the only scope) are dropped;
// /ALLUSERS becomes --all-users, which the parser refuses. Letter case does not matter.
namespace slashswitches {

// The arguments (the program's name first) with every such switch in its long form; anything
// else stays as it is, for the parser to judge. As with other installers, /D= ends the command
// line: the words after it belong to the folder (a folder with blanks needs no quotes there).
// Pure.
// defaultLog: the file /LOG without a name writes to (the temporary folder's, as other installers
// do).
QStringList expand(const QStringList& arguments, const QString& defaultLog = QString());

// What this system's build does: expand() on Windows, the arguments unchanged elsewhere.
QStringList forThisSystem(const QStringList& arguments);
// The lines the usage text gets on this system (empty where no such switches exist).
QString usageForThisSystem();

} // namespace slashswitches
