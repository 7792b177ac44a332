// Where the launcher's single-instance channel lies: the launcher and setup both take it from
// instancechannel::location, so a wrong choice of folder would leave setup unable to reach it.
#include "InstanceChannel.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// QtTest runs place once for each row of place_data; a row says which folders can be had and where
// the channel must then lie. Expected names are built with instancechannel::baseName, so the rows
// pin down the folder and the .lock suffix, not the base name itself.
class TestInstanceChannel : public QObject
{
    Q_OBJECT

private slots:
    void place_data()
    {
        QTest::addColumn<bool>("runtimeUsable"); // runtimeDir names an existing absolute folder
        QTest::addColumn<QString>("runtimeDir"); // used when runtimeUsable is false
        QTest::addColumn<bool>("hasPrivate");
        QTest::addColumn<bool>("privateEmpty");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("in"); // "runtime", "private", "bare"
        QTest::newRow("runtime folder") << true << QString() << true << false << true << "runtime";
        QTest::newRow("runtime folder, no private")
            << true << QString() << false << false << true << "runtime";
        QTest::newRow("no runtime") << false << QString() << true << false << true << "private";
        // The path is not absolute, so it must be passed over for the private folder, just like an
        // empty one.
        QTest::newRow("relative runtime")
            << false << QString("run/user") << true << false << true << "private";
        QTest::newRow("missing runtime")
            << false << QString("/no/such/folder/here") << true << false << true << "private";
        // Here the callback returns an optional holding an empty QString: a private place without
        // a folder. That differs from the std::nullopt of the next row, which leaves no place at
        // all.
        QTest::newRow("system names") << false << QString() << true << true << true << "bare";
        QTest::newRow("no place") << false << QString() << false << false << false << QString();
    }

    void place()
    {
        QFETCH(bool, runtimeUsable);
        QFETCH(QString, runtimeDir);
        QFETCH(bool, hasPrivate);
        QFETCH(bool, privateEmpty);
        // Both folders are new for each row and are deleted when place returns.
        QTemporaryDir runtime, privateDir;
        QVERIFY(runtime.isValid() && privateDir.isValid());
        if (runtimeUsable)
            runtimeDir = runtime.path();
        int asked = 0;
        const QString home = QStringLiteral("/home/tovrik");
        const instancechannel::Location at =
            instancechannel::location(QStringLiteral("/opt/kv"), home, runtimeDir,
                                      [&](const QString& forHome) -> std::optional<QString> {
                                          ++asked;
                                          // A request for any other home gets nothing, so passing
                                          // on the wrong folder fails the rows that expect a
                                          // private place.
                                          if (forHome != home || !hasPrivate)
                                              return std::nullopt;
                                          return privateEmpty ? QString() : privateDir.path();
                                      });
        QTEST(at.ok, "ok");
        // The private place is made on request: it is not asked while the runtime folder serves.
        QCOMPARE(asked, runtimeUsable ? 0 : 1);
        QFETCH(QString, in);
        if (in.isEmpty()) {
            QVERIFY(at.serverName.isEmpty() && at.lockFileName.isEmpty());
            return;
        }
        const QString base = instancechannel::baseName(QStringLiteral("/opt/kv"), home);
        if (in == QLatin1String("bare")) {
            QCOMPARE(at.serverName, base);
            // The lock file needs a real path even when the server name has no folder, so it goes
            // to the temporary folder.
            QCOMPARE(at.lockFileName, QDir::tempPath() + '/' + base + ".lock");
            return;
        }
        const QString dir = in == QLatin1String("runtime") ? runtime.path() : privateDir.path();
        QCOMPARE(at.serverName, dir + '/' + base);
        QCOMPARE(at.lockFileName, dir + '/' + base + ".lock");
    }
};

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
