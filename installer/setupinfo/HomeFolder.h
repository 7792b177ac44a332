#pragma once

// The install folder of Setup.info as the wizard proposes it: a leading "~/" (or "~" alone)
// stands for the current user's home, so one shipped file suits every user.
#include <QString>

// `home` is the user's home folder; the result has the system's own separators.
QString expandHomeFolder(const QString& setupPath, const QString& home);
