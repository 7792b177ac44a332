// A desktop shortcut portal for the end-to-end tests: it owns org.freedesktop.portal.Desktop on
// the (private) session bus, answers GlobalShortcuts' CreateSession and BindShortcuts through
// Request objects as the real portal does, and writes each call to a file, one line each.
// Usage: kv_fake_portal <file> [--no-registry] [--no-shortcuts] [--refuse-bind]
//                       [--grant <trigger description>]
//        kv_fake_portal --press [activation token]   the user presses the shortcut
//        kv_fake_portal --change <trigger description>   the user gives it another trigger
//        kv_fake_portal --ping   succeeds once the portal serves
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>

namespace {

// Plays either side of a test: given a file name it serves the portal from its event loop; given
// --press, --change or --ping it sends one method call to that running portal and turns the reply
// into its exit code. The serving side sorts messages by interface in handleMessage. The session
// handle made by CreateSession is the state the rest depends on: BindShortcuts is compared with
// it, and the signals behind --press and --change carry it. A client therefore has to create its
// session before a test presses or changes the shortcut.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRegistry = QStringLiteral("org.freedesktop.host.portal.Registry");
const QString kControl = QStringLiteral("org.kv.FakePortal");

// One element of the portal's shortcut lists; on the bus a structure of a string and a
// string-to-variant map, (sa{sv}).
struct Shortcut
{
    QString id;
    QVariantMap details;
};

} // namespace

// The macro has to stand at global scope, so the unnamed namespace closes before it and opens
// again further down.
Q_DECLARE_METATYPE(Shortcut)

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.details;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut)
{
    // Reads the fields in the order operator<< writes them; the two must change together, or the
    // lists no longer fit their signature.
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.details;
    argument.endStructure();
    return argument;
}

namespace {

class FakePortal : public QDBusVirtualObject
{
public:
    FakePortal(QString file, QStringList options) : m_file(std::move(file)), m_options(options) {}

    QString introspect(const QString& path) const override
    {
        if (path != kPath)
            return {};
        QString xml;
        if (!m_options.contains(QStringLiteral("--no-shortcuts")))
            xml += QStringLiteral("<interface name=\"%1\"/>").arg(kShortcuts);
        if (!m_options.contains(QStringLiteral("--no-registry")))
            xml += QStringLiteral("<interface name=\"%1\"/>").arg(kRegistry);
        // Listed whatever the switches say, so the description of kPath is never empty.
        xml += QStringLiteral("<interface name=\"org.freedesktop.portal.Settings\"/>");
        return xml;
    }

    // True means the reply was sent here; false leaves the message to Qt, which answers the caller
    // with an error. A switched-off interface fails that way too: with --no-registry, Register
    // skips the first branch, is no control call, and ends at the kShortcuts test.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override
    {
        const QString member = message.member();
        if (message.interface() == kRegistry &&
            !m_options.contains(QStringLiteral("--no-registry")) && member == "Register") {
            record("Register " + message.arguments().value(0).toString());
            bus.send(message.createReply());
            return true;
        }
        if (message.interface() == kControl)
            return control(message, bus);
        if (message.interface() != kShortcuts ||
            m_options.contains(QStringLiteral("--no-shortcuts")))
            return false;
        if (member == QLatin1String("CreateSession")) {
            const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(0));
            // Sender ":1.42" with the token "kv" gets
            // /org/freedesktop/portal/desktop/session/1_42/kv. A second CreateSession replaces the
            // handle, and binding the first session is then logged as wrong-session.
            m_session = kPath + "/session/" + sender(message) + '/' +
                        options.value("session_handle_token").toString();
            record("CreateSession");
            respond(message, bus, options, 0, {{"session_handle", m_session}});
            return true;
        }
        if (member == QLatin1String("BindShortcuts")) {
            // Argument 2, the parent window, is not read.
            const QList<QVariant> args = message.arguments();
            const QString session = args.value(0).value<QDBusObjectPath>().path();
            const auto shortcuts = qdbus_cast<QList<Shortcut>>(args.value(1));
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
            // A foreign session is only noted in the line; the call is still answered. A normal
            // line reads "BindShortcuts summon ALT+space", with one id and trigger pair per
            // shortcut.
            QString line = "BindShortcuts" + QString(session == m_session ? "" : " wrong-session");
            for (const Shortcut& s : shortcuts)
                line += ' ' + s.id + ' ' + s.details.value("preferred_trigger").toString();
            record(line);
            // The method call itself succeeds even now; the refusal shows only in the Response's
            // code and its empty results.
            if (m_options.contains(QStringLiteral("--refuse-bind"))) {
                respond(message, bus, options, 2, {});
                return true;
            }
            // One granted description goes to every shortcut of the call, whatever each preferred.
            // Without the option indexOf gives -1 and each keeps its preferred trigger as the
            // description.
            const int grant = m_options.indexOf(QStringLiteral("--grant"));
            QList<Shortcut> bound;
            for (const Shortcut& s : shortcuts) {
                QVariantMap details{{"description", s.details.value("description")}};
                details.insert("trigger_description",
                               grant >= 0 ? m_options.value(grant + 1)
                                          : s.details.value("preferred_trigger").toString());
                bound.append({s.id, details});
            }
            respond(message, bus, options, 0, {{"shortcuts", QVariant::fromValue(bound)}});
            return true;
        }
        return false;
    }

private:
    static QString sender(const QDBusMessage& message)
    {
        // Drops the leading colon and replaces the dots, which an object path may not contain:
        // ":1.42" becomes "1_42". A client can work out the same path and listen on it before it
        // calls.
        QString name = message.service().mid(1);
        name.replace('.', '_');
        return name;
    }

    // The reply names the Request object; its Response follows, as the portal answers later.
    void respond(const QDBusMessage& message, const QDBusConnection& bus,
                 const QVariantMap& options, uint code, const QVariantMap& results)
    {
        const QString request =
            kPath + "/request/" + sender(message) + '/' + options.value("handle_token").toString();
        // The reply goes first, so a client that learns the path from it has the path before the
        // signal arrives. The caller must pass a handle_token: without one the path would end in a
        // slash, which D-Bus does not allow.
        bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response =
            QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
        response << code << results;
        bus.send(response);
    }

    bool control(const QDBusMessage& message, const QDBusConnection& bus)
    {
        const QString argument = message.arguments().value(0).toString();
        // Returns ahead of record(), so polling for readiness leaves no line in the file.
        if (message.member() == QLatin1String("Ping")) {
            bus.send(message.createReply());
            return true;
        }
        if (message.member() == QLatin1String("Press")) {
            QDBusMessage activated = QDBusMessage::createSignal(kPath, kShortcuts, "Activated");
            QVariantMap options;
            if (!argument.isEmpty())
                options.insert("activation_token", argument);
            // The id is fixed, so the client must have bound its shortcut as "summon" to recognise
            // the signal.
            activated << QVariant::fromValue(QDBusObjectPath(m_session)) << QString("summon")
                      << qulonglong(1000) << options;
            bus.send(activated);
        } else if (message.member() == QLatin1String("Change")) {
            QDBusMessage changed =
                QDBusMessage::createSignal(kPath, kShortcuts, "ShortcutsChanged");
            const QList<Shortcut> shortcuts{
                {"summon", {{"description", "summon"}, {"trigger_description", argument}}}};
            changed << QVariant::fromValue(QDBusObjectPath(m_session))
                    << QVariant::fromValue(shortcuts);
            bus.send(changed);
        } else {
            return false;
        }
        // Signal and file line both come before the reply: once the --press or --change process
        // exits with 0, a test can read the line.
        record(message.member());
        bus.send(message.createReply());
        return true;
    }

    void record(const QString& line)
    {
        // Opened and closed for each line, so nothing stays in a buffer while the portal keeps
        // running.
        QFile f(m_file);
        if (f.open(QIODevice::Append))
            f.write(line.toUtf8() + '\n');
    }

    QString m_file;
    QStringList m_options;
    QString m_session;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The list needs a registration of its own besides its element; without both, QtDBus could not
    // marshal the QVariants that carry shortcuts.
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (args.first() == QLatin1String("--press") || args.first() == QLatin1String("--change") ||
        args.first() == QLatin1String("--ping")) {
        // "--press" becomes "Press", the member name that control() compares with.
        QString method = args.first().mid(2);
        method[0] = method[0].toUpper();
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kControl, method);
        call << args.value(1);
        // Blocks until the reply; an error, such as no portal owning the name, gives 1. A test can
        // repeat --ping until it gives 0.
        return bus.call(call).type() == QDBusMessage::ReplyMessage ? 0 : 1;
    }
    FakePortal portal(args.first(), args.mid(1));
    // The object comes before the name, so whoever sees the name on the bus finds the object
    // already there.
    if (!bus.registerVirtualObject(kPath, &portal) || !bus.registerService(kService))
        return 1;
    return app.exec();
}
