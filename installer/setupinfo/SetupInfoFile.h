#pragma once

#include "setupinfo/Product.h"

#include <QString>
#include <QStringList>

// Setup.info as the runs use it: the product, the proposed folder and the keep list.
struct SetupInfo
{
    Product product;
    QString setupPath;
    QStringList keep; // [Files] Keep=, split at ';'
    // [Shortcut] StartAtLogin=yes: the install offers to start the program at login.
    bool startAtLogin = false;
};

// Whether a StartAtLogin= value says yes ("yes", "true" or "1", in any letter case).
bool isYes(const QString& value);

// The largest Setup.info read; a larger one is refused before it is read.
constexpr qint64 kMaxSetupInfoBytes = 1024 * 1024;

// Why the installer folder's Setup.info cannot drive a run: missing, larger than
// kMaxSetupInfoBytes, empty, or neither UTF-8 nor UTF-16 with a byte-order mark (UTF-32 is
// refused). Empty when it can.
QString setupInfoProblem(const QString& installerFolder);

// Reads Setup.info with the wizard's defaults; a relative SetupPath is taken from the home
// folder. Throws std::runtime_error with setupInfoProblem's text.
SetupInfo readSetupInfo(const QString& installerFolder);

// The keep list of a Keep= value.
QStringList keepPatterns(const QString& value);
