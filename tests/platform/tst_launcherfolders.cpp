/*
 * Checks which folders the launcher picks for its config, its state and its sample clips. The
 * table test fills a LauncherPlace by hand and passes it to launcherFoldersFor(), so any mix of
 * rights, home and XDG variables can be tried without such folders existing. The other two tests
 * work on real temporary folders: one lets launcherFolders() read the rights itself, the other
 * asks othersMayWrite() about a folder's mode and owner. Steps that need root or the immutable
 * flag are skipped where they are not possible. The tests share no members, only the process
 * environment.
 */
#include "LauncherFolders.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Where the launcher keeps its files: beside the program when this user alone may write its
// folder, else in the user's folders, whatever the prefix.
class TestLauncherFolders : public QObject
{
    Q_OBJECT
private slots:
    void folders_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("userMayWrite");
        QTest::addColumn<bool>("othersMayWrite");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<QString>("stateHome");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("sample");

        const QString own = QStringLiteral("/home/u/Applications/Kestrovane/");
        const QString cfg = QStringLiteral("/home/u/.config/kestrovane/");
        const QString st = QStringLiteral("/home/u/.local/state/kestrovane/");
        // Must stay equal to the shareFolder set in folders() plus "/Kestrovane.clip". A row
        // expects it only when the files go to the user's folders and nobody else may write the
        // program's folder.
        const QString sample = QStringLiteral("/share/kestrovane/Kestrovane.clip");
        QTest::newRow("setup's install")
            << "/home/u/Applications/Kestrovane" << true << false << "/home/u"
            << ""
            << "" << own << own << "";
        // Absolute XDG variables change nothing here: the rights on the program's folder are
        // decided first, and /x and /y matter only once the user's folders are chosen.
        QTest::newRow("portable copy, XDG variables set")
            << "/home/u/Applications/Kestrovane" << true << false << "/home/u"
            << "/x"
            << "/y" << own << own << "";
        QTest::newRow("cmake --install into ~/.local")
            << "/home/u/.local/lib/kestrovane" << true << false << "/home/u"
            << ""
            << ""
            << "/home/u/.local/lib/kestrovane/"
            << "/home/u/.local/lib/kestrovane/"
            << "";
        QTest::newRow("cmake --install into /usr")
            << "/usr/lib/kestrovane" << false << false << "/home/u"
            << ""
            << "" << cfg << st << sample;
        QTest::newRow("cmake --install into /opt/kv")
            << "/opt/kv/lib64/kestrovane" << false << false << "/home/u"
            << ""
            << "" << cfg << st << sample;
        QTest::newRow("the package's /usr/bin") << "/usr/bin" << false << false << "/home/u"
                                                << ""
                                                << "" << cfg << st << sample;
        // Slashes at the end of the inputs must not double up: the home "/home/u/" still gives
        // "/home/u/.config/kestrovane/".
        QTest::newRow("read-only image, trailing slashes")
            << "/tmp/.mount_kv/usr/lib/kestrovane//" << false << false << "/home/u/"
            << ""
            << "" << cfg << st << sample;
        QTest::newRow("XDG variables") << "/usr/lib/kestrovane" << false << false << "/home/u"
                                       << "/cfg"
                                       << "/st/"
                                       << "/cfg/kestrovane/"
                                       << "/st/kestrovane/" << sample;
        // Only a value starting with "/" counts. The tilde in "~/st" is not expanded, so it is as
        // relative as "cfg" and both fall back to the defaults under the home.
        QTest::newRow("relative XDG variables are ignored")
            << "/usr/lib/kestrovane" << false << false << "/home/u"
            << "cfg"
            << "~/st" << cfg << st << sample;
        // The user's own right to write is not enough: with others able to write too, the files
        // move to the user's folders and the sample stays empty.
        QTest::newRow("writable by others too: no sample")
            << "/srv/shared/kv" << true << true << "/home/u"
            << ""
            << "" << cfg << st << "";
        QTest::newRow("another user's folder: no sample")
            << "/home/w/kv" << false << true << "/home/u"
            << ""
            << "" << cfg << st << "";
        // An empty home outweighs both the missing write right and the absolute XDG variables, so
        // /cfg and /st go unused and no sample is offered.
        QTest::newRow("without a home the files stay beside the program")
            << "/usr/lib/kestrovane" << false << false << ""
            << "/cfg"
            << "/st"
            << "/usr/lib/kestrovane/"
            << "/usr/lib/kestrovane/"
            << "";
    }
    void folders()
    {
        QFETCH(QString, program);
        QFETCH(bool, userMayWrite);
        QFETCH(bool, othersMayWrite);
        QFETCH(QString, home);
        QFETCH(QString, configHome);
        QFETCH(QString, stateHome);
        QFETCH(QString, config);
        QFETCH(QString, state);
        QFETCH(QString, sample);
        platform::LauncherPlace place;
        place.programFolder = program.toStdString();
        place.userMayWrite = userMayWrite;
        place.othersMayWrite = othersMayWrite;
        place.home = home.toStdString();
        place.xdgConfigHome = configHome.toStdString();
        place.xdgStateHome = stateHome.toStdString();
        place.shareFolder = "/share/kestrovane";
        const platform::LauncherFolders f = platform::launcherFoldersFor(place);
        QCOMPARE(QString::fromStdString(f.config), config);
        QCOMPARE(QString::fromStdString(f.state), state);
        // Derives the two flags from the expected path instead of adding columns. For /usr/bin the
        // config is under /home/u, so beside is false and userFolders must be true; in the row
        // without a home the config starts with the program's folder, so userFolders must be
        // false.
        const bool beside = config.startsWith(program);
        QCOMPARE(f.userFolders, !beside);
        QCOMPARE(f.sharedProgramFolder, othersMayWrite && !beside);
        QCOMPARE(QString::fromStdString(f.sampleClips), sample);
    }

    // The rights launcherFolders() reads from the folder itself: one the user may write keeps
    // the files beside the program; one the user cannot write (immutable here, as root is
    // stopped by nothing else) sends them to the user's folders.
    void rightsOfTheProgramFolder()
    {
        QTemporaryDir program;
        QVERIFY(program.isValid());
        const std::string folder = QFile::encodeName(program.path()).toStdString();
        // QTemporaryDir makes a folder that only its owner may enter or write, so this first call
        // must answer with the folder itself plus a slash.
        QCOMPARE(platform::launcherFolders(folder).config, folder + '/');
        // A result other than 0 also covers a chattr that is not installed, since execute() then
        // returns a negative number. QSKIP leaves the function here, with the folder still
        // writable.
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), program.path()}) !=
            0)
            QSKIP("chattr +i is not possible here (needs root and a file system that has it)");
        // The expected path below is the default under the home, which a value inherited from the
        // caller's environment would replace.
        qunsetenv("XDG_CONFIG_HOME");
        const platform::LauncherFolders f = platform::launcherFolders(folder);
        // The flag comes off before the checks, because a failing QVERIFY returns at once and
        // QTemporaryDir could not delete a folder that is still immutable.
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), program.path()});
        QVERIFY(f.userFolders);
        QVERIFY(!f.sharedProgramFolder);
        QCOMPARE(QString::fromStdString(f.config), QDir::homePath() + "/.config/kestrovane/");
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
        // The sticky bit stops others from deleting files they do not own, but not from adding new
        // ones, so 01777 counts as open.
        QTest::newRow("shared like /tmp") << 01777 << false << true;
        // The same 0755 that is private for one's own folder is not here: the write bit belongs to
        // the owner, who is somebody else.
        QTest::newRow("another user's, 0755") << 0755 << true << true;
    }
    void othersMayWrite()
    {
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray path = QFile::encodeName(dir.path());
        // An explicit chmod gives exactly the row's mode, whatever the umask; the folder starts
        // out as 0700.
        QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
        if (otherOwner) {
            if (::geteuid() != 0)
                QSKIP("giving a folder to another user needs root");
            // The group stays the process's own, so the owner is the only thing that differs from
            // the first row.
            QCOMPARE(::chown(path.constData(), 65534, ::getegid()), 0);
        }
        QTEST(platform::othersMayWrite(path.toStdString()), "others");
    }
};

QTEST_GUILESS_MAIN(TestLauncherFolders)
#include "tst_launcherfolders.moc"
