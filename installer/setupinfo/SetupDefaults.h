#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The install folder's per-OS rules: the values proposed when Setup.info names none, and how a
// SetupPath from Setup.info becomes a folder. One implementation per OS is chosen by the build
// (posix/, windows/); the expansion itself is shared and pure.
namespace setupdefaults {

// The folder proposed when Setup.info names none.
QString defaultSetupPath();
// The program the desktop shortcut starts when Setup.info names none, appended to the folder.
QString defaultLinkName();
// The name setup's copy of itself has in the install folder, whatever the file that ran was
// called ("Kestrovane-setup-1.1.31.exe" too): one uninstaller, replaced by every run.
QString installedSetupName();
// A SetupPath as Setup.info gives it, ready to propose: on Windows %NAME% environment variables
// are expanded (e.g. %LOCALAPPDATA%\Programs\Kestrovane); elsewhere a '%' is an ordinary
// character of a file name and the text stays as it is.
QString setupPathFromInfo(const QString& text);

// Why the system cannot hold a folder of that name (on Windows: a device name, a trailing blank
// or dot, a reserved character or an over-long name in any part); empty when it can.
QString folderNameRefusal(const QString& folder);

// Folders that are never an install folder themselves: the root of a disk, the home folder and
// the system's own folders (their subfolders are fine).
QStringList protectedFolders();
// Whether two paths name the same folder on this system (letter case counts only where the
// system's names are case-sensitive).
bool sameFolder(const QString& a, const QString& b);

// Looks a variable up: true and its value when it is set.
using VariableLookup = std::function<bool(const QString& name, QString& value)>;
// Replaces each %NAME% whose variable is set by its value, left to right. As on Windows, an
// unknown name stays as written with its percent signs, and a lone '%' is kept.
QString expandPercentVariables(const QString& text, const VariableLookup& lookup);

} // namespace setupdefaults
