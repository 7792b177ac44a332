#include "LauncherFolders.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Where the launcher keeps its files: beside the program, unless the system's package manager
// put it in /usr/bin, which the user cannot write, or others may write the program's folder.
class TestLauncherFolders : public QObject
{
    Q_OBJECT
private slots:
    void folders_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<QString>("stateHome");
        QTest::addColumn<bool>("packaged");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("state");

        QTest::newRow("own folder") << "/home/u/Applications/Kestrovane"
                                    << "/home/u"
                                    << ""
                                    << "" << false << "/home/u/Applications/Kestrovane/"
                                    << "/home/u/Applications/Kestrovane/";
        QTest::newRow("cmake --install prefix") << "/home/u/.local/lib/kestrovane"
                                                << "/home/u"
                                                << "/x"
                                                << "/y" << false << "/home/u/.local/lib/kestrovane/"
                                                << "/home/u/.local/lib/kestrovane/";
        QTest::newRow("another bin folder") << "/usr/local/bin"
                                            << "/home/u"
                                            << ""
                                            << "" << false << "/usr/local/bin/"
                                            << "/usr/local/bin/";
        QTest::newRow("a folder below /usr/bin") << "/usr/bin/kv"
                                                 << "/home/u"
                                                 << ""
                                                 << "" << false << "/usr/bin/kv/"
                                                 << "/usr/bin/kv/";
        QTest::newRow("package, XDG defaults") << "/usr/bin"
                                               << "/home/u"
                                               << ""
                                               << "" << true << "/home/u/.config/kestrovane/"
                                               << "/home/u/.local/state/kestrovane/";
        QTest::newRow("package, trailing slashes") << "/usr/bin//"
                                                   << "/home/u/"
                                                   << ""
                                                   << "" << true << "/home/u/.config/kestrovane/"
                                                   << "/home/u/.local/state/kestrovane/";
        QTest::newRow("package, XDG variables") << "/usr/bin"
                                                << "/home/u"
                                                << "/cfg"
                                                << "/st/" << true << "/cfg/kestrovane/"
                                                << "/st/kestrovane/";
        QTest::newRow("package, relative XDG variables are ignored")
            << "/usr/bin"
            << "/home/u"
            << "cfg"
            << "~/st" << true << "/home/u/.config/kestrovane/"
            << "/home/u/.local/state/kestrovane/";
        QTest::newRow("shared program folder: the user's folders, no sample")
            << "/srv/shared/kv!"
            << "/home/u"
            << ""
            << "" << false << "/home/u/.config/kestrovane/"
            << "/home/u/.local/state/kestrovane/";
        QTest::newRow("package without a home stays beside the program")
            << "/usr/bin"
            << ""
            << "/cfg"
            << "/st" << false << "/usr/bin/"
            << "/usr/bin/";
    }
    void folders()
    {
        QFETCH(QString, program);
        QFETCH(QString, home);
        QFETCH(QString, configHome);
        QFETCH(QString, stateHome);
        QFETCH(bool, packaged);
        QFETCH(QString, config);
        QFETCH(QString, state);
        // A trailing "!" marks a program folder that others may write.
        const bool shared = program.endsWith(QLatin1Char('!'));
        if (shared)
            program.chop(1);
        const platform::LauncherFolders f =
            platform::launcherFoldersFor(program.toStdString(), home.toStdString(),
                                         configHome.toStdString(), stateHome.toStdString(), shared);
        QCOMPARE(f.packaged, packaged);
        QCOMPARE(f.sharedProgramFolder, shared);
        QCOMPARE(QString::fromStdString(f.config), config);
        QCOMPARE(QString::fromStdString(f.state), state);
        QCOMPARE(f.sampleClips.empty(), !packaged);
    }

    // Who else may write the program's folder, told from its owner and mode.
    void othersMayWrite_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherOwner");
        QTest::addColumn<bool>("others");
        QTest::newRow("own, 0755") << 0755 << false << false;
        QTest::newRow("own, 0700") << 0700 << false << false;
        QTest::newRow("own, open to all") << 0777 << false << true;
        QTest::newRow("shared like /tmp") << 01777 << false << true;
        QTest::newRow("another user's, 0755") << 0755 << true << true;
    }
    void othersMayWrite()
    {
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray path = QFile::encodeName(dir.path());
        QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
        if (otherOwner) {
            if (::geteuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QCOMPARE(::chown(path.constData(), 65534, ::getegid()), 0);
        }
        QTEST(platform::othersMayWrite(path.toStdString()), "others");
    }
};

QTEST_GUILESS_MAIN(TestLauncherFolders)
#include "tst_launcherfolders.moc"
