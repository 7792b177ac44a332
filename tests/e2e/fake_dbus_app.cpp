// A D-Bus activatable application for the end-to-end tests: it owns its name on the session bus
// and writes "Activate" to a file when org.freedesktop.Application.Activate is called, as a
// desktop entry with DBusActivatable=true is started.
// Usage: kv_fake_dbus_app <bus name> <file>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QVariantMap>

class FakeApplication : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit FakeApplication(QString file) : m_file(std::move(file)) {}

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData)
    {
        Q_UNUSED(platformData);
        QFile f(m_file);
        if (f.open(QIODevice::Append))
            f.write("Activate\n");
    }

private:
    QString m_file;
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString name = QString::fromLocal8Bit(argv[1]);
    FakeApplication object(QString::fromLocal8Bit(argv[2]));
    QString path = QLatin1Char('/') + name;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(path, &object, QDBusConnection::ExportScriptableSlots) ||
        !bus.registerService(name))
        return 1;
    return app.exec();
}

#include "fake_dbus_app.moc"
