// Which way the hotkey takes on this desktop: the X11 grab on an X11 session, the desktop's
// shortcut portal on a Wayland session or where the grab is refused.
#include "GlobalHotkey.h"

#include "PortalHotkey.h"
#include "WaylandActivation.h"
#include "X11Hotkey.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <xcb/xcb.h>

namespace platform {

namespace {

// The desktop-file ID the portal knows the program by: the one the program gives its windows
// (its package's desktop entry), else its own name.
QString appId()
{
    const QString id = QGuiApplication::desktopFileName();
    return id.isEmpty() ? QStringLiteral("kestrovane") : id;
}

std::string refusalText(GlobalHotkey::Status status)
{
    return status == GlobalHotkey::Status::Taken ? "another program holds it for the X11 grab"
                                                 : "the X server refused the grab";
}

class DesktopHotkey : public GlobalHotkey
{
public:
    // x11: the grab on the X server Qt talks to, if any. wayland: the session is a Wayland one
    // (the grab, through XWayland, would see keys only while an X11 window has the focus).
    DesktopHotkey(std::unique_ptr<X11Hotkey> x11, bool wayland)
        : m_x11(std::move(x11)), m_wayland(wayland),
          m_portal(std::make_unique<PortalHotkey>(QDBusConnection::sessionBus(), appId()))
    {
        m_portal->setGrantHandler([this](const Grant& grant) { portalAnswered(grant); });
    }

    Status registerHotkey(unsigned modifiers, int key, std::function<void()> onPress) override
    {
        unregisterHotkey();
        m_modifiers = modifiers;
        m_key = key;
        m_onPress = onPress;
        m_x11Refusal.clear();
        m_reason.clear();
        if (m_x11 && !m_wayland) {
            const Status status = m_x11->registerHotkey(modifiers, key, onPress);
            if (status == Status::Registered || status == Status::UnknownKey)
                return status;
            m_x11Refusal = refusalText(status);
            m_x11Status = status;
        }
        const Status status = m_portal->registerHotkey(modifiers, key, std::move(onPress));
        if (status == Status::Pending)
            return status;
        if (!m_x11Refusal.empty())
            return m_x11Status; // the X11 refusal is what the user can act on
        if (m_x11 && m_wayland)
            return grabThroughXWayland(m_portal->reason());
        m_reason = m_portal->reason();
        return status;
    }

    void unregisterHotkey() override
    {
        if (m_x11)
            m_x11->unregisterHotkey();
        m_portal->unregisterHotkey();
        m_onPress = nullptr;
    }

    std::string way() const override
    {
        const std::string portal = m_portal->way();
        if (!portal.empty())
            return portal;
        return m_x11 ? m_x11->way() : std::string();
    }

    std::string reason() const override { return m_reason; }

    void setGrantHandler(std::function<void(const Grant&)> onGrant) override
    {
        m_onGrant = std::move(onGrant);
    }

    void activateWindow(std::uintptr_t window, const FocusTokens& tokens) override
    {
        if (m_x11)
            m_x11->activateWindow(window, tokens);
        m_portal->activateWindow(window, tokens);
    }

private:
    void portalAnswered(const Grant& grant)
    {
        Grant answer = grant;
        if (!grant.granted && !grant.refused && m_x11 && m_wayland && m_x11Refusal.empty()) {
            // No portal on a Wayland session: the grab through XWayland serves X11 windows. A
            // shortcut the desktop (its user) refused is not taken behind its back.
            const Status status = grabThroughXWayland(grant.reason);
            answer.granted = status == Status::Registered;
            answer.reason = answer.granted ? m_reason : grant.reason + "; " + refusalText(status);
            answer.asked.clear(); // the grab has no trigger of the desktop's choosing
        } else if (!grant.granted && !m_x11Refusal.empty()) {
            answer.reason = m_x11Refusal + ", and " + grant.reason;
        }
        if (m_onGrant)
            m_onGrant(answer);
    }

    Status grabThroughXWayland(const std::string& noPortal)
    {
        const Status status = m_x11->registerHotkey(m_modifiers, m_key, m_onPress);
        if (status == Status::Registered)
            m_reason = noPortal + "; through XWayland the grab sees the keys only while a "
                                  "window of an X11 program has the focus";
        return status;
    }

    std::unique_ptr<X11Hotkey> m_x11;
    bool m_wayland;
    std::unique_ptr<PortalHotkey> m_portal;
    std::function<void(const Grant&)> m_onGrant;
    std::function<void()> m_onPress;
    unsigned m_modifiers = 0;
    int m_key = 0;
    std::string m_x11Refusal; // why the grab was refused, when it was tried first
    Status m_x11Status = Status::Failed;
    std::string m_reason;
};

// No desktop at all (offscreen): nothing to grab, nothing to report.
class NoHotkey : public GlobalHotkey
{
public:
    Status registerHotkey(unsigned, int, std::function<void()>) override
    {
        return Status::NoDesktop;
    }
    void unregisterHotkey() override {}
    std::string way() const override { return {}; }
    void activateWindow(std::uintptr_t, const FocusTokens&) override {}
};

} // namespace

std::unique_ptr<GlobalHotkey> createGlobalHotkey()
{
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const QString platform = gui ? QGuiApplication::platformName() : QString();
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // Only the xcb platform: others (offscreen) may answer for X11 without a connection.
    if (platform == QLatin1String("xcb")) {
        auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
        if (xcb_connection_t* c = x11 ? x11->connection() : nullptr) {
            const xcb_setup_t* setup = xcb_get_setup(c);
            xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
            return std::make_unique<DesktopHotkey>(
                std::make_unique<X11Hotkey>(c, screen.data->root), wayland);
        }
    }
    if (platform.startsWith(QLatin1String("wayland")))
        return std::make_unique<DesktopHotkey>(nullptr, true);
    return std::make_unique<NoHotkey>();
}

} // namespace platform
