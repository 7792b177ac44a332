// The standard streams on POSIX: a terminal told from a file or pipe, and whether a display
// server answers. The terminal takes the program's bytes as they are: there is no console call
// to write through, and a program started from a terminal already writes to it.
#include "Console.h"

#include <QString>
#include <QtGlobal>
#include <unistd.h>
#include <xcb/xcb.h>

namespace platform {

namespace {

class PosixConsole : public Console
{
public:
    bool outputIsTerminal() override;
    void useParentConsole() override {}
    bool writeConsole(bool, const std::string&) override { return false; }
    bool hasDisplay() override;
};

} // namespace

bool PosixConsole::hasDisplay()
{
    const QString qpa = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Plugins that need no display server (offscreen, vnc, ...) always have one.
    if (!qpa.isEmpty() && !qpa.startsWith(QLatin1String("xcb")) &&
        !qpa.startsWith(QLatin1String("wayland")))
        return true;
    if (!qpa.startsWith(QLatin1String("xcb")) && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answered = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return answered;
}

bool PosixConsole::outputIsTerminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

std::unique_ptr<Console> createConsole()
{
    return std::make_unique<PosixConsole>();
}

} // namespace platform
