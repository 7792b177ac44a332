#pragma once

#include "ProgramList.h"
#include "manifest/Manifest.h"
#include "setupinfo/Product.h"

#include <QDate>
#include <QString>

// The entry of the system's list of installed programs (Windows: Apps) for an install: names,
// version, publisher, folder, the copied installer's uninstall commands, the program's icon, the
// size of what was installed, the day and the product's web address. Pure.
//
// installFolder: where it is installed; program: the copied installer's full path; icon: the file
// whose icon the list shows (the installed program, or the installer when there is none); listed:
// what the install folder holds by the manifest.
platform::ProgramEntry appsEntry(const Product& product, const QString& installFolder,
                                 const QString& program, const QString& icon,
                                 const manifest::Manifest& listed, const QDate& today);
// The same with the installed files' bytes counted already.
platform::ProgramEntry appsEntry(const Product& product, const QString& installFolder,
                                 const QString& program, const QString& icon, qint64 installedBytes,
                                 const QDate& today);
