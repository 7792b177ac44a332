#pragma once

#include "setupinfo/Product.h"
#include "system/InstallTargets.h"

#include <QString>
#include <QStringList>
#include <functional>

// What the uninstall works with: the install folder and the product of Setup.info.
struct UninstallChoices
{
    QString installFolder;
    Product product;
    QString runningProgram; // the uninstaller's own file, which some systems cannot remove now
    // Called before each file is opened ("open"), hashed ("hash") and removed ("remove"), with
    // its path: tests change the folder there.
    std::function<void(const char* step, const QString& path)> stepHook;
};

struct UninstallResult
{
    QStringList kept;      // changed since the install (or no longer a plain file): left alone
    QStringList atRestart; // could not be removed now; the system removes them when it restarts
    QStringList failed;    // could not be removed
    QStringList running;   // the running uninstaller, which neither way could remove
    QStringList restored;  // files of the user's that the install had replaced, put back
    QStringList leftovers; // files an interrupted run left (".kvunzip-*"), found afterwards
    bool folderRemoved = false;
    // There was no list of installed files (a killed uninstall, a folder the user deleted):
    // only the shortcut, menu entry, record and system's entry that pointed into the folder
    // were removed.
    bool withoutList = false;
};

// Removes what the install listed in its manifest, as far as it is unchanged, then the folders
// that became empty, the desktop shortcut, the menu entry, the start at login, the entry in the system's list of programs and the
// install record. Nothing outside the install folder or not in the manifest is touched: every
// file is reached, hashed and removed through the folder handles checked on the way, never
// through a link. When anything could not be removed, or leftovers of an interrupted run remain,
// the list, the shortcut, the record and the system's entry stay, so that a later uninstall can
// finish. status receives one line per step. Without a list (nothing at its name) only what
// points into the folder from outside goes (see withoutList). Throws std::runtime_error when the
// list is damaged or not a plain file of the user's; nothing is removed then.
UninstallResult uninstall(const InstallTargets& os, const UninstallChoices& choices,
                          const std::function<void(const QString&)>& status);
