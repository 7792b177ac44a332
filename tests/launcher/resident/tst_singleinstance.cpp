// One launcher per folder: the names, the hand-over between two processes, a lock and socket
// left by a process that ended abruptly, and the cases that cannot be settled.
// The test program is its own second process: run with "--claim" it claims a folder, with
// "--claim-and-die" it claims one, listens and ends without cleaning up.

#include "resident/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Exit codes of the second process: the hand-over ends with 0, as the launcher does.
int exitCode(SingleInstance::Claim claim)
{
    switch (claim) {
    case SingleInstance::Claim::HandedOver:
        return 0;
    case SingleInstance::Claim::First:
        return 10;
    case SingleInstance::Claim::Alone:
        return 11;
    }
    return 12;
}

// args: mode folder home runtime [waitMs]
int child(int argc, char* argv[])
{
    const QString mode = QString::fromLocal8Bit(argv[1]);
    SingleInstance instance(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                            QString::fromLocal8Bit(argv[4]));
    const int waitMs = argc > 5 ? std::atoi(argv[5]) : 3000;
    const SingleInstance::Claim claim = instance.claim(waitMs);
    if (mode == QLatin1String("--claim-and-die")) {
        QCoreApplication app(argc, argv);
        if (claim != SingleInstance::Claim::First || !instance.listen())
            return 20;
        std::fputs("listening\n", stdout);
        std::fflush(stdout);
        std::_Exit(0); // no destructors: the lock file and the socket stay behind
    }
    return exitCode(claim);
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_runtime;
    QString m_home;

    QString folder(const QString& name) const
    {
        const QString path = m_tmp.path() + QLatin1Char('/') + name;
        QDir().mkpath(path);
        return path;
    }
    // Runs the test program as a second process; returns its exit code.
    int second(const QString& mode, const QString& dir, int waitMs = 3000, QString* out = nullptr,
               const QString* runtime = nullptr)
    {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(),
                {mode, dir, m_home, runtime ? *runtime : m_runtime, QString::number(waitMs)});
        // Served by this process's event loop while the other one waits for the answer.
        if (!p.waitForStarted(10000))
            return -1;
        while (p.state() != QProcess::NotRunning)
            QTest::qWait(5);
        if (out)
            *out = QString::fromLocal8Bit(p.readAllStandardOutput());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_runtime = folder(QStringLiteral("runtime"));
        // As the system makes it: the user's own, no rights for others.
        QVERIFY(QFile::setPermissions(m_runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner));
        m_home = folder(QStringLiteral("home"));
        qunsetenv("XDG_CACHE_HOME"); // the private folder's place is then the home's
    }

    void names_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("same folder") << "app"
                                     << "app" << true;
        QTest::newRow("trailing slash") << "app"
                                        << "app/" << true;
        QTest::newRow("dot dot") << "app"
                                 << "app/../app" << true;
        QTest::newRow("through a link") << "app"
                                        << "link" << true;
        QTest::newRow("other folder") << "app"
                                      << "app2" << false;
        QTest::newRow("letter case") << "app"
                                     << "App" << false;
    }
    void names()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        folder(QStringLiteral("app"));
        folder(QStringLiteral("app2"));
        folder(QStringLiteral("App"));
        QFile::link(m_tmp.path() + QStringLiteral("/app"), m_tmp.path() + QStringLiteral("/link"));
        const QString nameA = SingleInstance::baseName(m_tmp.path() + QLatin1Char('/') + a, m_home);
        const QString nameB = SingleInstance::baseName(m_tmp.path() + QLatin1Char('/') + b, m_home);
        QTEST(nameA == nameB, "same");
        QVERIFY(nameA.startsWith(QLatin1String("Kestrovane-")));
        QCOMPARE(nameA.size(), 11 + 32);
    }

    void otherUserOtherName()
    {
        const QString app = folder(QStringLiteral("app"));
        QVERIFY(SingleInstance::baseName(app, m_home) !=
                SingleInstance::baseName(app, folder(QStringLiteral("home2"))));
    }

    void namesPlacedInTheRuntimeFolder()
    {
        SingleInstance inRuntime(folder(QStringLiteral("app")), m_home, m_runtime);
        QCOMPARE(QFileInfo(inRuntime.serverName()).absolutePath(), m_runtime);
        QCOMPARE(inRuntime.lockFileName(), inRuntime.serverName() + QStringLiteral(".lock"));
        // No usable runtime folder: a private folder in the home, never a shared name.
        for (const QString& none : {QString(), QStringLiteral("relative/dir")}) {
            SingleInstance noRuntime(folder(QStringLiteral("app")), m_home, none);
            const QString place = m_home + QStringLiteral("/.cache/Kestrovane");
            QCOMPARE(QFileInfo(noRuntime.serverName()).absolutePath(), place);
            QCOMPARE(noRuntime.lockFileName(), noRuntime.serverName() + QStringLiteral(".lock"));
            QCOMPARE(QFileInfo(place).permissions() & 0x7777,
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                         QFile::WriteUser | QFile::ExeUser);
        }
    }

    // A runtime folder that others could enter is passed over for the private place: another
    // user could make the lock and socket there first.
    void runtimeFolderOnlyWhenPrivate_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("open to all") << "mode";
        QTest::newRow("a link to the user's own") << "link";
        QTest::newRow("another user's") << "owner";
    }
    void runtimeFolderOnlyWhenPrivate()
    {
        QFETCH(QString, kind);
        QString runtime = folder(QStringLiteral("runtime-") + kind);
        if (kind == QLatin1String("mode")) {
            QVERIFY(QFile::setPermissions(runtime, QFileDevice::Permissions(0x7777)));
        } else if (kind == QLatin1String("link")) {
            const QString link = runtime + QStringLiteral("-link");
            QVERIFY(QFile::link(m_runtime, link));
            runtime = link;
        } else {
            if (::geteuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QVERIFY(QFile::setPermissions(
                runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
            QCOMPARE(::chown(QFile::encodeName(runtime).constData(), 65534, 65534), 0);
        }
        SingleInstance instance(folder(QStringLiteral("app")), m_home, runtime);
        QCOMPARE(QFileInfo(instance.lockFileName()).absolutePath(),
                 m_home + QStringLiteral("/.cache/Kestrovane"));
    }

    // A named cache folder that others share, or one whose Kestrovane folder another user made
    // first: the home's cache serves instead, and nothing is left behind in the shared one.
    void sharedNamedCacheIsPassedOver_data()
    {
        QTest::addColumn<bool>("takenByOther"); // else: the cache folder itself is open to all
        QTest::newRow("cache open to all") << false;
        QTest::newRow("Kestrovane folder of another user") << true;
    }
    void sharedNamedCacheIsPassedOver()
    {
        QFETCH(bool, takenByOther);
        if (takenByOther && ::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        const QString shared = folder(QStringLiteral("shared-cache-%1").arg(takenByOther));
        const QString userHome = folder(QStringLiteral("home-shared-%1").arg(takenByOther));
        if (takenByOther) {
            // Sticky and open to all, as /tmp: the user cannot move another user's folder aside.
            QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
            const QString theirs = shared + QStringLiteral("/Kestrovane");
            QVERIFY(QDir().mkpath(theirs));
            QCOMPARE(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
            QCOMPARE(::chown(QFile::encodeName(shared).constData(), 65534, 65534), 0);
        } else {
            QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
        }
        qputenv("XDG_CACHE_HOME", QFile::encodeName(shared));
        const QString lock =
            SingleInstance(folder(QStringLiteral("app")), userHome, QString()).lockFileName();
        qunsetenv("XDG_CACHE_HOME");
        QCOMPARE(QFileInfo(lock).absolutePath(), userHome + QStringLiteral("/.cache/Kestrovane"));
        QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 takenByOther ? QStringList{QStringLiteral("Kestrovane")} : QStringList{});
    }

    // The user's own cache folder, when named, holds the private folder; a relative name is not
    // a place and is passed over.
    void privateFolderInTheNamedCache()
    {
        const QString cache = folder(QStringLiteral("named-cache"));
        const QString app = folder(QStringLiteral("app"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        const QString named =
            QFileInfo(SingleInstance(app, m_home, QString()).lockFileName()).absolutePath();
        qputenv("XDG_CACHE_HOME", "relative/cache");
        const QString relative =
            QFileInfo(SingleInstance(app, m_home, QString()).lockFileName()).absolutePath();
        qunsetenv("XDG_CACHE_HOME");
        QCOMPARE(named, cache + QStringLiteral("/Kestrovane"));
        QCOMPARE(relative, m_home + QStringLiteral("/.cache/Kestrovane"));
    }

    // The private folder was there before, but not as the user's own private folder (another
    // user made it first, or it is open to others, or a link): it is refused and made again,
    // and whatever was in it is not used.
    void privateFolderMadeFirstByOthers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("another user's") << "owner";
        QTest::newRow("open to all") << "mode";
        QTest::newRow("a link to a shared folder") << "link";
        QTest::newRow("a file") << "file";
    }
    void privateFolderMadeFirstByOthers()
    {
        QFETCH(QString, kind);
        const QString userHome = folder(QStringLiteral("home-") + kind);
        const QString place = userHome + QStringLiteral("/.cache/Kestrovane");
        QVERIFY(QDir().mkpath(userHome + QStringLiteral("/.cache")));
        const QString shared = folder(QStringLiteral("shared-") + kind);
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(shared, place));
        } else if (kind == QLatin1String("file")) {
            QFile f(place);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(place));
            QVERIFY(QFile::setPermissions(place, QFileDevice::Permissions(0x7777)));
            if (kind == QLatin1String("owner")) {
                if (::geteuid() != 0)
                    QSKIP("giving a folder to another user needs root");
                QCOMPARE(::chown(QFile::encodeName(place).constData(), 65534, 65534), 0);
            }
            // What the other user left there: a lock that would keep the launcher waiting.
            QFile trap(place + QStringLiteral("/trap"));
            QVERIFY(trap.open(QIODevice::WriteOnly));
        }
        const QString app = folder(QStringLiteral("app"));
        SingleInstance instance(app, userHome, QString());
        QCOMPARE(QFileInfo(instance.lockFileName()).absolutePath(), place);
        struct stat st = {};
        QCOMPARE(::lstat(QFile::encodeName(place).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, ::geteuid());
        QCOMPARE(st.st_mode & 0777, 0700u);
        QVERIFY(!QFileInfo::exists(place + QStringLiteral("/trap")));
        QCOMPARE(instance.claim(300), SingleInstance::Claim::First);
        QVERIFY(instance.listen());
        QVERIFY(QDir(shared).isEmpty());
    }

    // A client that says nothing is dropped after 2 s; only a few are served at once, and the
    // launcher still answers a real request meanwhile.
    void idleClientsAreDropped()
    {
        const QString app = folder(QStringLiteral("idle"));
        SingleInstance first(app, m_home, m_runtime);
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        QVERIFY(first.listen());
        QSignalSpy summoned(&first, &SingleInstance::summoned);
        std::vector<std::unique_ptr<QLocalSocket>> idle;
        for (int i = 0; i < 40; ++i) {
            idle.push_back(std::make_unique<QLocalSocket>());
            idle.back()->connectToServer(first.serverName());
            QVERIFY(idle.back()->waitForConnected(2000));
        }
        // Beyond the cap, connections are closed at once.
        QTRY_VERIFY(std::count_if(idle.begin(), idle.end(), [](const auto& s) {
                        return s->state() == QLocalSocket::UnconnectedState;
                    }) >= 30);
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(idle.begin(), idle.end(),
                        [](const auto& s) { return s->state() == QLocalSocket::UnconnectedState; }),
            5000);
        QVERIFY(clock.elapsed() < 4000);
        // The channel is free again.
        QCOMPARE(second(QStringLiteral("--claim"), app), 0);
        QCOMPARE(summoned.size(), 1);
    }

    // A second process for the same folder hands over and ends with 0; this one is summoned.
    void secondStartHandsOver()
    {
        const QString app = folder(QStringLiteral("handover"));
        SingleInstance first(app, m_home, m_runtime);
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        QVERIFY(first.listen());
        QSignalSpy summoned(&first, &SingleInstance::summoned);
        QCOMPARE(second(QStringLiteral("--claim"), app), 0);
        QCOMPARE(summoned.size(), 1);
        // Another folder runs side by side.
        QCOMPARE(second(QStringLiteral("--claim"), folder(QStringLiteral("other"))), 10);
        QCOMPARE(summoned.size(), 1);
    }

    // One launcher per folder whatever the environment of each start: the first started without
    // a runtime folder, the second with one still finds it and hands over.
    void secondStartWithAnotherEnvironmentHandsOver()
    {
        const QString app = folder(QStringLiteral("handover-env"));
        SingleInstance first(app, m_home, QString());
        QCOMPARE(QFileInfo(first.lockFileName()).absolutePath(),
                 m_home + QStringLiteral("/.cache/Kestrovane"));
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        QVERIFY(first.listen());
        QSignalSpy summoned(&first, &SingleInstance::summoned);
        QCOMPARE(second(QStringLiteral("--claim"), app, 3000, nullptr, &m_runtime), 0);
        QCOMPARE(summoned.size(), 1);
        // And no lock of the second start stays in its own place.
        QVERIFY(QDir(m_runtime).entryList({QStringLiteral("*.lock")}, QDir::Files).isEmpty());
    }

    // A launcher that ended abruptly left its lock file and socket: neither blocks the next.
    void staleLockAndSocket()
    {
        const QString app = folder(QStringLiteral("crashed"));
        QString out;
        QCOMPARE(second(QStringLiteral("--claim-and-die"), app, 3000, &out), 0);
        QCOMPARE(out, QStringLiteral("listening\n"));
        SingleInstance next(app, m_home, m_runtime);
        QVERIFY(QFileInfo::exists(next.lockFileName()));
        QVERIFY(QFileInfo::exists(next.serverName()));

        QCOMPARE(next.claim(500), SingleInstance::Claim::First);
        QVERIFY(next.listen());
        QSignalSpy summoned(&next, &SingleInstance::summoned);
        QCOMPARE(second(QStringLiteral("--claim"), app), 0);
        QCOMPARE(summoned.size(), 1);
    }

    // The lock is held but nobody answers (the holder hangs): the start goes on by itself.
    void holderThatDoesNotAnswer()
    {
        const QString app = folder(QStringLiteral("silent"));
        SingleInstance holder(app, m_home, m_runtime);
        QCOMPARE(holder.claim(), SingleInstance::Claim::First);
        QCOMPARE(second(QStringLiteral("--claim"), app, 300), 11);
    }

    // No lock file can be made (a folder stands where it goes): no hand-over, the start goes on.
    void lockCannotBeMade()
    {
        const QString app = folder(QStringLiteral("nolock"));
        SingleInstance instance(app, m_home, m_runtime);
        QVERIFY(QDir().mkpath(instance.lockFileName()));
        QCOMPARE(instance.claim(300), SingleInstance::Claim::Alone);
    }

    // Anything else on the socket summons nothing.
    void otherRequestsIgnored()
    {
        const QString app = folder(QStringLiteral("noise"));
        SingleInstance first(app, m_home, m_runtime);
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        QVERIFY(first.listen());
        QSignalSpy summoned(&first, &SingleInstance::summoned);
        QLocalSocket socket;
        socket.connectToServer(first.serverName());
        QVERIFY(socket.waitForConnected(2000));
        socket.write("hello there, anything\n");
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(summoned.size(), 0);
    }
};

int main(int argc, char* argv[])
{
    if (argc > 4 && (qstrcmp(argv[1], "--claim") == 0 || qstrcmp(argv[1], "--claim-and-die") == 0))
        return child(argc, argv);
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
