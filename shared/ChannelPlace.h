#pragma once

#include "InstanceChannel.h"

#include <QString>

// Where the launcher's single-instance channel of a folder lies for this user, as both programs
// must name it: in the runtime folder when the user alone can enter it, else in the user's
// private place (see PrivatePlace.h).
namespace instancechannel {

// make false: a private place is only looked for, never made (not ok when there is none).
Location channelLocation(const QString& folder, const QString& home, const QString& runtimeDir,
                         bool make = true);

} // namespace instancechannel
