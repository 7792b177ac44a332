/*
 * Checks the rule that picks the launcher's config and state folders. The program's folder, the
 * home and the two XDG values go to launcherFoldersFor() as plain strings, so a row describes a
 * whole case and the test neither reads the environment nor creates folders. One slot runs over
 * the table and compares the packaged flag first, then both folders, then whether sample clips are
 * named.
 */
#include "LauncherFolders.h"

#include <QtTest>

// Where the launcher keeps its files: beside the program, unless the system's package manager
// put it in /usr/bin, which the user cannot write.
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
        // The XDG values are set here but have no effect, because they count only for a packaged
        // install.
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
        // The program's folder must be /usr/bin itself: a test for a path that merely starts with
        // it would wrongly take this one as packaged.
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
        // Slashes at the end are dropped before comparing and joining, so "/usr/bin//" still
        // matches and "/home/u/" gives no double slash.
        QTest::newRow("package, trailing slashes") << "/usr/bin//"
                                                   << "/home/u/"
                                                   << ""
                                                   << "" << true << "/home/u/.config/kestrovane/"
                                                   << "/home/u/.local/state/kestrovane/";
        // One value ends in a slash and the other does not, yet both results have a single slash
        // before "kestrovane".
        QTest::newRow("package, XDG variables") << "/usr/bin"
                                                << "/home/u"
                                                << "/cfg"
                                                << "/st/" << true << "/cfg/kestrovane/"
                                                << "/st/kestrovane/";
        // Neither value starts with a slash. The tilde is not expanded, so "~/st" is relative too,
        // and both folders fall back to the home.
        QTest::newRow("package, relative XDG variables are ignored")
            << "/usr/bin"
            << "/home/u"
            << "cfg"
            << "~/st" << true << "/home/u/.config/kestrovane/"
            << "/home/u/.local/state/kestrovane/";
        // Without a home the install does not count as packaged, even though both XDG values are
        // absolute and would be enough to build the paths.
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
        const platform::LauncherFolders f =
            platform::launcherFoldersFor(program.toStdString(), home.toStdString(),
                                         configHome.toStdString(), stateHome.toStdString());
        QCOMPARE(f.packaged, packaged);
        QCOMPARE(QString::fromStdString(f.config), config);
        QCOMPARE(QString::fromStdString(f.state), state);
        // Sample clips are named for a packaged install and left empty otherwise.
        QCOMPARE(f.sampleClips.empty(), !packaged);
    }
};

QTEST_GUILESS_MAIN(TestLauncherFolders)
#include "tst_launcherfolders.moc"
