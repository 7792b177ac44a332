/*
 * Runs a global hotkey through the desktop portal as a chain of asynchronous D-Bus calls:
 * introspect, register where offered, create a session, bind the shortcut. Each answer starts the
 * next step, and m_step records which answer is expected, so signals arriving in another step are
 * ignored. m_generation is captured by each pending call and compared on return, which drops
 * answers that belong to a registration since ended. Once registerHotkey() has returned Pending,
 * failures end in deny() and success in onResponse(), both reporting through the grant handler.
 * After that, onActivated() turns presses into the stored callback until unregisterHotkey() tears
 * everything down.
 */
#include "PortalHotkey.h"

#include "PortalTrigger.h"
#include "WaylandActivation.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QXmlStreamReader>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRegistry = QStringLiteral("org.freedesktop.host.portal.Registry");
// Request and Session are interfaces of objects with paths of their own, not of kPath: the first
// is met at m_requestPath, the second at m_sessionHandle.
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
// Sent when binding and compared again in summonTrigger() and onActivated(), so all three must use
// the same id.
const QString kShortcutId = QStringLiteral("summon");

// One shortcut as the portal lists them: its id and a dictionary of details.
struct PortalShortcut
{
    QString id;
    QVariantMap details;
};

// The order of the fields is the wire format: a structure of a string and a string-to-variant
// dictionary, (sa{sv}). The reading operator must take them in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.details;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.details;
    argument.endStructure();
    return argument;
}

} // namespace

// Lets QVariant carry the structure, and has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(PortalShortcut)

namespace platform {

namespace {

// The interfaces an introspection document names for its object itself.
QStringList interfacesOf(const QString& xml)
{
    QStringList names;
    QXmlStreamReader reader(xml);
    // Depth tells the object's own interfaces from those of its children: the root node is depth
    // 1, its interfaces depth 2, and an interface inside a nested node depth 3, which is skipped.
    // Malformed XML ends the loop, and the names read up to there are returned.
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            if (depth == 2 && reader.name() == QLatin1String("interface"))
                names << reader.attributes().value(QLatin1String("name")).toString();
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
    return names;
}

// A handle in a Response's results: an object path, or a string in older portals.
QString handleOf(const QVariant& value)
{
    // A missing result is an invalid QVariant, which falls through to an empty string;
    // onResponse() relies on that to notice that no session was named.
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// Called for nonzero codes only. For example, code 1 with "shortcut" gives "the desktop's dialog
// for the shortcut was cancelled", and any other code gives "the desktop refused the shortcut".
std::string refusal(uint code, const char* what)
{
    // Request responses: 1 the user cancelled, 2 ended otherwise.
    if (code == 1)
        return std::string("the desktop's dialog for the ") + what + " was cancelled";
    return std::string("the desktop refused the ") + what;
}

} // namespace

PortalHotkey::PortalHotkey(const QDBusConnection& bus, QString appId)
    : m_bus(bus), m_appId(std::move(appId))
{
    // QtDBus can marshal the structure and its list only once both types are registered, so this
    // has to happen before bindShortcuts() sends them or summonTrigger() reads them.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalHotkey::~PortalHotkey()
{
    unregisterHotkey();
}

GlobalHotkey::Status PortalHotkey::registerHotkey(unsigned modifiers, int key,
                                                  std::function<void()> onPress)
{
    // Ends an earlier registration first, even if the new one then fails on its key or on the bus.
    // Those two failures are returned at once and the grant handler is not called for them.
    unregisterHotkey();
    m_reason.clear();
    m_trigger = posix::portalTrigger(modifiers, key);
    if (m_trigger.empty())
        return Status::UnknownKey;
    if (!m_bus.isConnected()) {
        m_reason = "no session bus to reach the desktop shortcut portal";
        return Status::Unavailable;
    }
    m_onPress = std::move(onPress);
    m_step = Step::Looking;
    // Unregistering a live registration also counts up: if the first one ran as 1, registering
    // again makes it 2 and then 3, so a late answer holding 1 is dropped.
    const int generation = ++m_generation;
    // Whether the portal offers global shortcuts, and the registry that newer portals want
    // callers from outside a sandbox to register with first.
    const QDBusMessage introspect = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("Introspect"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(introspect), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        const QDBusPendingReply<QString> reply = *watcher;
        if (reply.isError()) {
            deny("the session bus has no desktop portal (" + reply.error().message().toStdString() +
                 ")");
            return;
        }
        const QStringList interfaces = interfacesOf(reply.value());
        if (!interfaces.contains(kShortcuts)) {
            deny("the desktop portal offers no global shortcuts");
            return;
        }
        // Both signals are connected before a session exists, so none sent after binding is
        // missed; the handlers drop what arrives before Step::Bound.
        m_bus.connect(kService, kPath, kShortcuts, QStringLiteral("Activated"), this,
                      SLOT(onActivated(QDBusMessage)));
        m_bus.connect(kService, kPath, kShortcuts, QStringLiteral("ShortcutsChanged"), this,
                      SLOT(onShortcutsChanged(QDBusMessage)));
        if (!interfaces.contains(kRegistry)) {
            createSession();
            return;
        }
        m_step = Step::Registering;
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kRegistry, QStringLiteral("Register"));
        call << m_appId << QVariantMap();
        auto* registered = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        connect(registered, &QDBusPendingCallWatcher::finished, this,
                [this, registered, generation] {
                    registered->deleteLater();
                    // A refusal (already registered on this connection) does not stop the
                    // session: the portal says itself when it wants a registered caller.
                    if (generation == m_generation)
                        createSession();
                });
    });
    return Status::Pending;
}

void PortalHotkey::createSession()
{
    m_step = Step::Creating;
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"),
                   QStringLiteral("kestrovane_session%1").arg(++m_tokenCount));
    callWithRequest(QStringLiteral("CreateSession"), {}, options);
}

void PortalHotkey::bindShortcuts()
{
    m_step = Step::Binding;
    QVariantMap details;
    details.insert(QStringLiteral("description"),
                   QStringLiteral("Bring the launcher to the front"));
    details.insert(QStringLiteral("preferred_trigger"), QString::fromStdString(m_trigger));
    // A list of one shortcut; callWithRequest() appends the options as the last argument of the
    // call.
    const QList<PortalShortcut> shortcuts{{kShortcutId, details}};
    callWithRequest(QStringLiteral("BindShortcuts"),
                    {QVariant::fromValue(QDBusObjectPath(m_sessionHandle)),
                     QVariant::fromValue(shortcuts), QString()},
                    {});
}

void PortalHotkey::callWithRequest(const QString& method, QList<QVariant> arguments,
                                   QVariantMap options)
{
    // The Request object is named from the caller's unique name and the token, so that the
    // Response cannot come before the match for it is in place.
    const QString token = QStringLiteral("kestrovane%1").arg(++m_tokenCount);
    options.insert(QStringLiteral("handle_token"), token);
    // The unique name loses its colon and its dots become underscores: ":1.42" gives "1_42". In a
    // first registration the session token takes count 1, so CreateSession listens on
    // /org/freedesktop/portal/desktop/request/1_42/kestrovane2 and BindShortcuts on the same path
    // ending in kestrovane3.
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    listenForRequest(kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kShortcuts, method);
    arguments << options;
    call.setArguments(arguments);
    const int generation = m_generation;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation, method] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        // The reply only names the Request object; the outcome itself comes through onResponse().
        // An error here means that the call failed, so deny() is told of no refusal by the
        // desktop.
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            deny("the desktop portal refused " + method.toStdString() + " (" +
                 reply.error().message().toStdString() + ")");
            return;
        }
        // An older portal may name the Request otherwise: listen there instead.
        if (reply.value().path() != m_requestPath)
            listenForRequest(reply.value().path());
    });
}

void PortalHotkey::listenForRequest(const QString& path)
{
    // One Request is awaited at a time: the match for the previous path goes before m_requestPath
    // is overwritten, as that field is the only record of what to disconnect.
    stopListening();
    m_requestPath = path;
    m_bus.connect(kService, path, kRequest, QStringLiteral("Response"), this,
                  SLOT(onResponse(QDBusMessage)));
}

void PortalHotkey::stopListening()
{
    if (m_requestPath.isEmpty())
        return;
    m_bus.disconnect(kService, m_requestPath, kRequest, QStringLiteral("Response"), this,
                     SLOT(onResponse(QDBusMessage)));
    m_requestPath.clear();
}

void PortalHotkey::onResponse(const QDBusMessage& signal)
{
    if (signal.path() != m_requestPath || signal.arguments().size() < 2)
        return;
    // A Request answers once. Listening has to stop before bindShortcuts() below, which sets up
    // the next Request; stopping afterwards would remove that new match.
    stopListening();
    const uint code = signal.arguments().at(0).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(signal.arguments().at(1));
    if (m_step == Step::Creating) {
        if (code != 0) {
            deny(refusal(code, "shortcut session"), true);
            return;
        }
        m_sessionHandle = handleOf(results.value(QStringLiteral("session_handle")));
        if (m_sessionHandle.isEmpty()) {
            deny("the desktop portal named no shortcut session");
            return;
        }
        bindShortcuts();
    } else if (m_step == Step::Binding) {
        if (code != 0) {
            deny(refusal(code, "shortcut"), true);
            return;
        }
        std::string trigger;
        // Code 0 alone is not enough: the results must also list the shortcut, otherwise this
        // counts as a refusal.
        if (!summonTrigger(results.value(QStringLiteral("shortcuts")), trigger)) {
            deny("the desktop bound no trigger to the shortcut", true);
            return;
        }
        // The state is complete before the handler runs, so a handler that unregisters or
        // registers again finds a bound shortcut to take down.
        m_step = Step::Bound;
        m_granted = trigger;
        if (m_onGrant)
            m_onGrant(Grant{true, false, trigger, m_trigger, {}});
    }
}

// Returns true with an empty text when the shortcut is listed without a description, and leaves
// trigger untouched when it is not listed.
bool PortalHotkey::summonTrigger(const QVariant& shortcuts, std::string& trigger) const
{
    for (const PortalShortcut& shortcut : qdbus_cast<QList<PortalShortcut>>(shortcuts)) {
        if (shortcut.id == kShortcutId) {
            trigger = shortcut.details.value(QStringLiteral("trigger_description"))
                          .toString()
                          .toStdString();
            return true;
        }
    }
    return false;
}

void PortalHotkey::onActivated(const QDBusMessage& signal)
{
    const QList<QVariant> args = signal.arguments();
    if (m_step != Step::Bound || args.size() < 2 || handleOf(args.at(0)) != m_sessionHandle ||
        args.at(1).toString() != kShortcutId)
        return;
    const QVariantMap options =
        args.size() > 3 ? qdbus_cast<QVariantMap>(args.at(3)) : QVariantMap();
    // Replaced at each press, so a press without a token empties it and an older token is not used
    // for it.
    m_pressToken = options.value(QStringLiteral("activation_token")).toString().toStdString();
    // The callback may register again: it runs on a copy.
    const std::function<void()> onPress = m_onPress;
    if (onPress)
        onPress();
}

void PortalHotkey::onShortcutsChanged(const QDBusMessage& signal)
{
    const QList<QVariant> args = signal.arguments();
    if (m_step != Step::Bound || args.size() < 2 || handleOf(args.at(0)) != m_sessionHandle)
        return;
    std::string trigger;
    // A change that leaves the shortcut out or keeps the same description is not reported.
    if (!summonTrigger(args.at(1), trigger) || trigger == m_granted)
        return;
    m_granted = trigger;
    if (m_onGrant)
        m_onGrant(Grant{true, true, trigger, m_trigger, {}});
}

void PortalHotkey::deny(const std::string& reason, bool refused)
{
    // The handler is called last because it may register again: resetting the step or the callback
    // after it would wipe out the new registration.
    closeSession();
    m_step = Step::Idle;
    m_onPress = nullptr;
    if (m_onGrant)
        m_onGrant(Grant{false, false, {}, m_trigger, reason, refused});
}

void PortalHotkey::closeSession()
{
    stopListening();
    // Close is sent without waiting for an answer. The handle is cleared even when the bus is
    // gone, so a later registration does not start with a stale one.
    if (!m_sessionHandle.isEmpty() && m_bus.isConnected()) {
        m_bus.send(QDBusMessage::createMethodCall(kService, m_sessionHandle, kSession,
                                                  QStringLiteral("Close")));
    }
    m_sessionHandle.clear();
}

void PortalHotkey::unregisterHotkey()
{
    if (m_step == Step::Idle)
        return;
    // Counted up first so that replies still under way are ignored. The grant handler is kept for
    // the next registration and is not told of this end.
    ++m_generation;
    closeSession();
    m_bus.disconnect(kService, kPath, kShortcuts, QStringLiteral("Activated"), this,
                     SLOT(onActivated(QDBusMessage)));
    m_bus.disconnect(kService, kPath, kShortcuts, QStringLiteral("ShortcutsChanged"), this,
                     SLOT(onShortcutsChanged(QDBusMessage)));
    m_step = Step::Idle;
    m_onPress = nullptr;
    m_granted.clear();
}

std::string PortalHotkey::way() const
{
    // Names the portal as soon as a registration is under way, not only once a trigger is granted.
    return m_step == Step::Idle ? std::string() : "desktop shortcut portal";
}

void PortalHotkey::setGrantHandler(std::function<void(const Grant&)> onGrant)
{
    m_onGrant = std::move(onGrant);
}

void PortalHotkey::activateWindow(std::uintptr_t window, const FocusTokens& tokens)
{
    const std::string token =
        tokens.activationToken.empty() ? m_pressToken : tokens.activationToken;
    // The press token is dropped even when the caller's token was preferred, so one press serves
    // at most one activation.
    m_pressToken.clear();
    posix::activateWithToken(window, token);
}

} // namespace platform
