#pragma once

#include <QString>

// The product as Setup.info names it: what the install record, the shortcut, the menu entry and
// the system's list of programs are made from. A run and its journal carry it whole.
struct Product
{
    QString appName;
    QString companyName;
    QString linkName; // the program's path below the install folder, joined as it stands
    QString version;  // the application's version for the system's list of programs; may be empty
    QString iconName; // the icon's path below the install folder, joined as it stands; may be empty
    QString siteUrl;  // the product's web address for that list; may be empty
};
