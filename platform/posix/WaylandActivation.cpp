#include "WaylandActivation.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWindow>

namespace platform::posix {

void activateWithToken(std::uintptr_t window, const std::string& token)
{
    if (token.empty() || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (w->handle() && std::uintptr_t(w->winId()) == window) {
            // Qt's xdg-shell integration (6.4) takes the token from the environment on the
            // next activation request, and clears it there.
            qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(token));
            w->requestActivate();
            return;
        }
    }
}

} // namespace platform::posix
