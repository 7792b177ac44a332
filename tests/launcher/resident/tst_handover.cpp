// The focus handed over: the tokens a later start brings from the desktop travel over the
// single-instance channel to the running launcher. The test program is its own later start:
// run with "--claim" or "--toggle" it claims a folder that this process holds.

#include "resident/HandOverRequest.h"
#include "resident/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// args: mode folder home runtime
int child(char* argv[])
{
    // The order is the one p.start() uses below. The folders must be those the parent holds, or
    // this process would have no running launcher to reach.
    SingleInstance instance(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                            QString::fromLocal8Bit(argv[4]));
    const bool toggle = qstrcmp(argv[1], "--toggle") == 0;
    // The exit code tells the parent how it went: 0 for handed over, 10 for any other result of
    // claim(). The tokens are not passed here; the parent puts them in this process's environment.
    return instance.claim(3000, toggle) == SingleInstance::Claim::HandedOver ? 0 : 10;
}

} // namespace

class TestHandOver : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;

private slots:
    void requests_data()
    {
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<QByteArray>("activation");
        QTest::addColumn<QByteArray>("startupId");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("activationAfter"); // as the running launcher reads it
        QTest::addColumn<QByteArray>("startupIdAfter");

        const QByteArray none;
        QTest::newRow("plain") << false << none << none << QByteArray("summon\n") << none << none;
        QTest::newRow("toggle") << true << none << none << QByteArray("toggle\n") << none << none;
        QTest::newRow("Wayland token") << false << QByteArray("kwin-5-7d2f") << none
                                       << QByteArray("summon activation-token=kwin-5-7d2f\n")
                                       << QByteArray("kwin-5-7d2f") << none;
        // A value may hold "=" itself: the name ends at the first one, so "a/b=c" comes back
        // whole. Fields are parted by a blank.
        QTest::newRow("both, with toggle")
            << true << QByteArray("a/b=c") << QByteArray("gnome-shell/Term/12-0-host_TIME4242")
            << QByteArray("toggle activation-token=a/b=c "
                          "startup-id=gnome-shell/Term/12-0-host_TIME4242\n")
            << QByteArray("a/b=c") << QByteArray("gnome-shell/Term/12-0-host_TIME4242");
        // A token that would break the line, or no desktop makes, stays behind.
        QTest::newRow("token with a blank")
            << false << QByteArray("a b") << QByteArray("x") << QByteArray("summon startup-id=x\n")
            << none << QByteArray("x");
        // Sent as it is, this token would end the line early and put "close" on a line of its own.
        // It is left out whole rather than cut, and the request still goes.
        QTest::newRow("token with a line break")
            << false << QByteArray("a\nclose") << none << QByteArray("summon\n") << none << none;
        // The limit is inclusive: kMaxToken characters pass, as the next row shows, and one more
        // drops the token.
        QTest::newRow("overlong token") << false << QByteArray(handover::kMaxToken + 1, 'a') << none
                                        << QByteArray("summon\n") << none << none;
        QTest::newRow("longest token")
            << false << QByteArray(handover::kMaxToken, 'a') << none
            << QByteArray("summon activation-token=" + QByteArray(handover::kMaxToken, 'a') + "\n")
            << QByteArray(handover::kMaxToken, 'a') << none;
    }
    void requests()
    {
        QFETCH(bool, toggle);
        QFETCH(QByteArray, activation);
        QFETCH(QByteArray, startupId);
        const QByteArray line =
            handover::encode(toggle, {activation.toStdString(), startupId.toStdString()});
        QTEST(line, "line");
        // encode() ends the line with a break, while decode() is given the line without it.
        const handover::Request read = handover::decode(line.chopped(1));
        QCOMPARE(read.kind, toggle ? handover::Request::Toggle : handover::Request::Summon);
        QTEST(QByteArray::fromStdString(read.tokens.activationToken), "activationAfter");
        QTEST(QByteArray::fromStdString(read.tokens.startupId), "startupIdAfter");
    }

    // What a client writes is read with care: unknown words are no request, unknown names and
    // bad values are skipped.
    void strangeLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        // In these rows 0 is what an unknown word gives, 1 is a summon and 2 a toggle.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("activation");
        // The first word must match in full: "summonx" is no summon, and the token after it does
        // not come out either.
        QTest::newRow("unknown word")
            << QByteArray("summonx activation-token=a") << 0 << QByteArray();
        // Skipping goes field by field, so the token after "colour=red" is still found.
        QTest::newRow("unknown name")
            << QByteArray("summon colour=red activation-token=t") << 1 << QByteArray("t");
        QTest::newRow("no value") << QByteArray("summon activation-token=") << 1 << QByteArray();
        QTest::newRow("no name") << QByteArray("toggle =t") << 2 << QByteArray();
        // The value is dropped whole, not cut before the control character, so not even "a" comes
        // out.
        QTest::newRow("control character")
            << QByteArray("summon activation-token=a\x01z") << 1 << QByteArray();
        QTest::newRow("blanks doubled")
            << QByteArray("summon  activation-token=t") << 1 << QByteArray("t");
    }
    void strangeLines()
    {
        QFETCH(QByteArray, line);
        const handover::Request read = handover::decode(line);
        QTEST(int(read.kind), "kind");
        QTEST(QByteArray::fromStdString(read.tokens.activationToken), "activation");
    }

    // A real later start: what its environment holds reaches the running launcher's signal.
    void laterStartPassesItsTokens_data()
    {
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<QString>("activation");
        QTest::addColumn<QString>("startupId");
        QTest::newRow("Wayland, plain start") << false << "wl-token-1"
                                              << "";
        QTest::newRow("X11, --toggle") << true << ""
                                       << "kwin-3-host_TIME1234";
        QTest::newRow("none") << false << ""
                              << "";
    }
    void laterStartPassesItsTokens()
    {
        QFETCH(bool, toggle);
        QFETCH(QString, activation);
        QFETCH(QString, startupId);
        QVERIFY(m_tmp.isValid());
        const QString app = m_tmp.filePath(QStringLiteral("app"));
        const QString home = m_tmp.filePath(QStringLiteral("home"));
        const QString runtime = m_tmp.filePath(QStringLiteral("runtime"));
        for (const QString& dir : {app, home, runtime})
            QVERIFY(QDir().mkpath(dir));
        // The owner alone gets rights, 0700, as the XDG standard asks of a runtime folder;
        // mkpath() would leave the mode to the umask.
        QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner));
        SingleInstance first(app, home, runtime);
        // Claiming and listening come before the child starts, or it would find nobody to hand
        // over to. `first` ends with the row, so the next row can claim the same folders and be
        // First again.
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        QVERIFY(first.listen());
        // Both signals are counted, so that a wrong or a second one shows up and not just a
        // missing one.
        int summons = 0, toggles = 0;
        platform::FocusTokens got;
        connect(&first, &SingleInstance::summoned, this, [&](const platform::FocusTokens& t) {
            ++summons;
            got = t;
        });
        connect(&first, &SingleInstance::toggled, this, [&](const platform::FocusTokens& t) {
            ++toggles;
            got = t;
        });

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The test may itself have been started by a desktop that set these; inherited values
        // would spoil the rows that expect an empty token.
        env.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        env.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        // An empty column means the variable is left unset, not set to an empty value.
        if (!activation.isEmpty())
            env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), activation);
        if (!startupId.isEmpty())
            env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), startupId);
        p.setProcessEnvironment(env);
        p.start(
            QCoreApplication::applicationFilePath(),
            {toggle ? QStringLiteral("--toggle") : QStringLiteral("--claim"), app, home, runtime});
        QVERIFY(p.waitForStarted(10000));
        // Served by this process's event loop while the other one waits for the answer.
        while (p.state() != QProcess::NotRunning)
            QTest::qWait(5);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(summons, toggle ? 0 : 1);
        QCOMPARE(toggles, toggle ? 1 : 0);
        // No row sets more than one token, so the other field must be empty; a mix-up of the two
        // would fail here.
        QCOMPARE(QString::fromStdString(got.activationToken), activation);
        QCOMPARE(QString::fromStdString(got.startupId), startupId);
    }
};

int main(int argc, char* argv[])
{
    // The child leaves before QTest could take "--claim" for an option of its own, and before a
    // QCoreApplication exists, so its claim runs without an event loop. The count must be at least
    // 5 because child() reads up to argv[4].
    if (argc >= 5 && (qstrcmp(argv[1], "--claim") == 0 || qstrcmp(argv[1], "--toggle") == 0))
        return child(argv);
    QCoreApplication app(argc, argv);
    TestHandOver test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_handover.moc"
