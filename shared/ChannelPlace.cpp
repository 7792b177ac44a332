#include "ChannelPlace.h"

#include "PrivatePlace.h"

namespace instancechannel {

Location channelLocation(const QString& folder, const QString& home, const QString& runtimeDir,
                         bool make)
{
    // A runtime folder that others could enter is no place for them: another user could make
    // the lock and socket first.
    return location(folder, home,
                    QString::fromStdString(platform::privateRuntimeDir(runtimeDir.toStdString())),
                    [make](const QString& forHome) -> std::optional<QString> {
                        const platform::PrivatePlace place =
                            platform::privateRuntimePlace(forHome.toStdString(), make);
                        if (!place.ok)
                            return std::nullopt;
                        return QString::fromStdString(place.folder);
                    });
}

} // namespace instancechannel
