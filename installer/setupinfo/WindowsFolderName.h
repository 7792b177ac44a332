#pragma once

#include <QString>

// The rule a Windows install folder's names follow, the same that the unpacker applies to the
// archive's entries: a folder Windows cannot hold by those names is refused before the run
// writes anything, naming the part at fault. Pure, so that it is tested on every system; only
// the Windows build applies it (setupdefaults::folderNameRefusal).
namespace installfolder {

// Longest name of one folder that Windows' file systems take, in UTF-16 units.
constexpr int kMaxWindowsName = 255;

// Why `folder` (absolute: "C:\a\b", "C:/a/b" or "\\server\share\a") cannot be made on Windows:
// a part that is a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, in any
// letter case, also with an extension), ends in a blank or a dot, holds one of < > : " | ? * or
// a control character, or is longer than kMaxWindowsName. Empty when it can.
QString windowsFolderRefusal(const QString& folder);

} // namespace installfolder
