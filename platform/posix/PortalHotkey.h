#pragma once

#include "GlobalHotkey.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace platform {

// The hotkey as a shortcut of the desktop's global-shortcuts portal
// (org.freedesktop.portal.GlobalShortcuts on the session bus), where a program of a Wayland
// session cannot grab keys: the program registers with the host registry where the portal has
// one, opens a shortcut session and binds one shortcut "summon" with the combination as its
// preferred trigger. The desktop grants a trigger (perhaps another) or refuses; every call
// answers later through a Request object's Response signal, so a registration is Pending and
// its outcome goes to the grant handler.
class PortalHotkey : public QObject, public GlobalHotkey
{
    Q_OBJECT
public:
    // appId: the program's desktop-file ID without ".desktop".
    PortalHotkey(const QDBusConnection& bus, QString appId);
    ~PortalHotkey() override;

    Status registerHotkey(unsigned modifiers, int key, std::function<void()> onPress) override;
    void unregisterHotkey() override;
    std::string way() const override;
    std::string reason() const override { return m_reason; }
    void setGrantHandler(std::function<void(const Grant&)> onGrant) override;
    // Uses the activation token of the last press, or the one a start brought (Wayland).
    void activateWindow(std::uintptr_t window, const FocusTokens& tokens) override;

private slots:
    void onResponse(const QDBusMessage& signal);
    void onActivated(const QDBusMessage& signal);
    void onShortcutsChanged(const QDBusMessage& signal);

private:
    enum class Step { Idle, Looking, Registering, Creating, Binding, Bound };

    void createSession();
    void bindShortcuts();
    // Calls a portal method whose answer comes as the Response of a Request object: listens on
    // the object's path (known before the call from handle_token) first.
    void callWithRequest(const QString& method, QList<QVariant> arguments, QVariantMap options);
    void closeSession();
    // refused: the desktop answered no, rather than there being no portal to ask.
    void deny(const std::string& reason, bool refused = false);
    // The granted trigger in the Response or ShortcutsChanged shortcuts; false without "summon".
    bool summonTrigger(const QVariant& shortcuts, std::string& trigger) const;
    void listenForRequest(const QString& path);
    void stopListening();

    QDBusConnection m_bus;
    QString m_appId;
    Step m_step = Step::Idle;
    std::string m_trigger;   // asked for, in the portal's syntax
    std::string m_granted;   // as the desktop described it
    QString m_requestPath;   // the Request whose Response is awaited
    QString m_sessionHandle; // the shortcut session, once created
    int m_generation = 0;    // answers to an earlier registration are dropped
    unsigned m_tokenCount = 0;
    std::function<void()> m_onPress;
    std::function<void(const Grant&)> m_onGrant;
    std::string m_pressToken; // the activation token the last Activated carried
    std::string m_reason;     // why a registration found no bus
};

} // namespace platform
