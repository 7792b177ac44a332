// The launcher window: start-up and shutdown.

#include "LauncherTestKit.h"
#include "console/MemoLines.h"

#include "IniFile.h"

#include <QLabel>

#include <sys/stat.h>

using kit::Launcher;

class TestMainForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kit::installPrompt(); }
    void init() { kit::takeReports(); }

    void firstStartWithoutSettings()
    {
        Launcher l;
        TMainForm* f = l.start();
        QCOMPARE(f->windowTitle(), QStringLiteral("Kestrovane Version 1.1.31"));
        QCOMPARE(f->width(), 1000);
        QCOMPARE(f->height(), 694);
        // At 1, 1; the offscreen platform pulls the frame around it onto the screen.
        const QPoint at = f->geometry().topLeft();
        QVERIFY(at == QPoint(1, 1) || f->frameGeometry().topLeft() == QPoint(1, 1));
        QVERIFY(l.logEntries().contains(
            QStringLiteral("Info: Kestrovane Size: Width:1000 Top:1 LeftL:1")));
        QVERIFY(!l.exists("Kestrovane.sys"));

        f->close();
        QCOMPARE(l.read("Kestrovane.sys"),
                 QStringLiteral("[system]\r\nwidth=1000\r\ntop=%1\r\nleft=%2\r\n")
                     .arg(at.y())
                     .arg(at.x())
                     .toUtf8());
        QVERIFY(kit::takeReports().isEmpty());
    }

    void storedGeometry_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("width");
        QTest::addColumn<QPoint>("placed"); // where the window was put (the size line)
        QTest::addColumn<bool>("exact"); // false: the test platform pulls a frame off the edge in
        QTest::newRow("stored") << QByteArray("[system]\nwidth=800\ntop=20\nleft=30\n") << 800
                                << QPoint(30, 20) << true;
        QTest::newRow("letters and nothing")
            << QByteArray("[System]\nWIDTH=wide\ntop=\nleft=7\n") << 1000 << QPoint(7, 1) << false;
        QTest::newRow("partly off screen, kept")
            << QByteArray("[system]\nwidth=900\ntop=50\nleft=-300\n") << 900 << QPoint(-300, 50)
            << false;
        // A window that would lie wholly off every screen comes back onto the primary one.
        QTest::newRow("wholly off screen, back")
            << QByteArray("[system]\nwidth=900\ntop=-50\nleft=-3000\n") << 900 << QPoint(1, 1)
            << false;
        QTest::newRow("far below, back") << QByteArray("[system]\nwidth=900\ntop=90000\nleft=10\n")
                                         << 900 << QPoint(1, 1) << false;
        // Values at the ends of 32 bits must not wrap around while the window is placed.
        QTest::newRow("left at the 32-bit end")
            << QByteArray("[system]\nwidth=900\ntop=50\nleft=2147483647\n") << 900 << QPoint(1, 1)
            << false;
        QTest::newRow("top at the 32-bit start")
            << QByteArray("[system]\nwidth=900\ntop=-2147483648\nleft=10\n") << 900 << QPoint(1, 1)
            << false;
        // No wider than the screen (the tests' screen is 1920 wide).
        QTest::newRow("width at the 32-bit end")
            << QByteArray("[system]\nwidth=2147483647\ntop=20\nleft=30\n") << 1920 << QPoint(30, 20)
            << false;
        QTest::newRow("wider than the screen and off it to the left")
            << QByteArray("[system]\nwidth=5000\ntop=20\nleft=-4000\n") << 1920 << QPoint(1, 1)
            << false;
        QTest::newRow("beyond 32 bits")
            << QByteArray("[system]\nwidth=4294968296\n") << 1000 << QPoint(1, 1) << false;
    }
    void storedGeometry()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, width);
        QFETCH(QPoint, placed);
        QFETCH(bool, exact);
        Launcher l;
        l.write("Kestrovane.sys", settings);
        TMainForm* f = l.start();
        QCOMPARE(f->width(), width);
        QVERIFY(l.logEntries().contains(QStringLiteral("Info: Kestrovane Size: Width:%1 Top:%2 "
                                                       "LeftL:%3")
                                            .arg(width)
                                            .arg(placed.y())
                                            .arg(placed.x())));
        if (exact)
            QCOMPARE(f->geometry().topLeft(), placed);
        QVERIFY(QGuiApplication::primaryScreen()->geometry().intersects(f->frameGeometry()));
        // The close writes the inside of the window over whatever was stored, and the next start
        // puts it exactly there again.
        f->close();
        TIniFile back(l.path("Kestrovane.sys").toStdString());
        QCOMPARE(back.ReadInteger("system", "width", -1), width);
        const QRect closed = f->geometry();
        QCOMPARE(back.ReadInteger("system", "top", -1), closed.y());
        QCOMPARE(back.ReadInteger("system", "left", -1), closed.x());
        if (exact) { // the end-to-end test checks the rest on a real X server
            l.destroy();
            f = l.start();
            QCOMPARE(f->geometry(), closed);
        }
    }

    void closeKeepsOtherSettings()
    {
        Launcher l;
        l.write("Kestrovane.sys", "; mine\r\n[other]\r\nkey=value\r\n[system]\r\nleft=50\r\n"
                                  "top=40\r\n");
        l.start()->close();
        const QByteArray after = l.read("Kestrovane.sys");
        QVERIFY2(after.startsWith("; mine\r\n"), after.constData());
        QVERIFY2(after.contains("[other]\r\nkey=value\r\n"), after.constData());
        QVERIFY2(after.endsWith("[system]\r\nleft=50\r\ntop=40\r\nwidth=1000\r\n"),
                 after.constData());
    }

    void exitLeavesSettingsUntouched_data()
    {
        QTest::addColumn<QString>("word");
        QTest::newRow("exit") << "exit";
        QTest::newRow("bye") << "bye";
    }
    void exitLeavesSettingsUntouched()
    {
        QFETCH(QString, word);
        Launcher l;
        const QByteArray settings("[system]\nwidth=700\ntop=9\nleft=8\n");
        l.write("Kestrovane.sys", settings);
        l.start();
        l.form->resize(900, 600);
        l.enter(word);
        QCOMPARE(l.terminated, 1);
        l.destroy();
        QCOMPARE(l.read("Kestrovane.sys"), settings);
        const QStringList log = l.logEntries();
        QVERIFY(!log.contains(QStringLiteral("Info: FormClose")));
        QCOMPARE(log.last(), QStringLiteral("System: *** Kestrovane program ended ***"));
    }

    void lifeCycleLogLines()
    {
        Launcher l;
        l.start()->close();
        l.destroy();
        const QString app = l.dir.path() + QLatin1Char('/');
        QCOMPARE(l.logEntries(), QStringList({
                                     QStringLiteral("  :  *** Kestrovane program start ***"),
                                     QStringLiteral("  :  Error loading log file"),
                                     QStringLiteral("System: *** Kestrovane program start ***"),
                                     QStringLiteral("System: App Path: ") + app,
                                     QStringLiteral("Info: Load Clips"),
                                     QStringLiteral("Info: Kestrovane Version 1.1.31"),
                                     QStringLiteral("Info: Kestrovane Size: Width:1000 Top:1 "
                                                    "LeftL:1"),
                                     QStringLiteral("Info: LoadClipsFromFile"),
                                     QStringLiteral("Info: FormClose"),
                                     QStringLiteral("System: *** Kestrovane program ended ***"),
                                 }));
    }

    void unreadableFilesAreLoggedAndStartGoesOn()
    {
        // Files that cannot be read, even by root: links beside the program are not followed.
        Launcher l;
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), l.path("Kestrovane.sys")));
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), l.path("Kestrovane.clip")));
        TMainForm* f = l.start(QByteArray());
        const QString unreadable = QStringLiteral("Error: Unable to open file \"") +
                                   l.path("Kestrovane.clip") +
                                   QStringLiteral("\": Too many levels of symbolic links");
        QCOMPARE(l.logEntriesFrom(5), QStringList({
                                          QStringLiteral("Error: Error loading Kestrovane.clip"),
                                          QStringLiteral("Error: Error loading Kestrovane.sys"),
                                          QStringLiteral("Info: Kestrovane Version 1.1.31"),
                                          QStringLiteral("Info: Kestrovane Size: Width:1000 "
                                                         "Top:1 LeftL:1"),
                                          QStringLiteral("Info: LoadClipsFromFile"),
                                          unreadable,
                                      }));
        // One Error line in the console, no box.
        QCOMPARE(l.console()->toPlainText().count(QStringLiteral("Error: ")), 1);
        QVERIFY(l.console()->toPlainText().contains(unreadable));
        QVERIFY(kit::takeReports().isEmpty());
        // Without a clips object no word is found, and list prints its frame only.
        l.console()->clear();
        l.enter("anything");
        l.enter("list");
        QCOMPARE(l.console()->toPlainText(),
                 QStringLiteral("anything\nUnknown command: anything\nlist\n\nThis are your "
                                "external commands:\n\n"));
        // Without a settings object the close writes nothing over the file it could not read.
        f->close();
        QVERIFY(QFileInfo(l.path("Kestrovane.sys")).isSymLink());
        QCOMPARE(l.logEntries().last(), QStringLiteral("Info: FormClose"));
    }

    // Links another user planted beside the program are never followed: the files they name
    // are neither read nor written, and a file of the launcher's own takes a link's place.
    void plantedLinksAreNeverFollowed()
    {
        Launcher l;
        l.write("victim.sys", "[mine]\r\nkeep=1\r\n");
        l.write("victim.history", "secret\r\n");
        QVERIFY(QFile::link(l.path("victim.sys"), l.path("Kestrovane.sys")));
        QVERIFY(QFile::link(l.path("victim.history"), l.path("Kestrovane.history")));
        TMainForm* f = l.start();
        QTest::keyClick(l.console(), Qt::Key_Up);
        QCOMPARE(MemoLines(l.console()).input(), QString()); // the other file's commands: none
        l.enter("hi");
        QVERIFY(f->close());
        QCOMPARE(l.read("victim.sys"), QByteArray("[mine]\r\nkeep=1\r\n"));
        QCOMPARE(l.read("victim.history"), QByteArray("secret\r\n"));
        QVERIFY(!QFileInfo(l.path("Kestrovane.history")).isSymLink());
        QCOMPARE(l.read("Kestrovane.history"), QByteArray("hi\r\n"));
        QVERIFY(kit::takeReports().isEmpty());
    }

    // What the launcher writes holds the user's own text: a file it makes is the user's alone,
    // a file already there keeps its mode.
    void filesItMakesAreTheUsersAlone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("before"); // the mode of the file there before; -1: none
        QTest::addColumn<int>("after");
        for (const char* name : {"Kestrovane.log", "Kestrovane.sys", "Kestrovane.history"}) {
            QTest::addRow("%s made", name) << name << -1 << 0600;
            QTest::addRow("%s kept", name) << name << 0644 << 0644;
        }
    }
    void filesItMakesAreTheUsersAlone()
    {
        QFETCH(QString, name);
        QFETCH(int, before);
        QFETCH(int, after);
        Launcher l;
        const QByteArray file = QFile::encodeName(l.path(name));
        if (before >= 0) {
            l.write(name, "");
            QCOMPARE(::chmod(file.constData(), mode_t(before)), 0);
        }
        TMainForm* f = l.start();
        l.enter("hi");
        QVERIFY(f->close());
        struct stat st = {};
        QCOMPARE(::stat(file.constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), after);
    }

    void greeting_data()
    {
        QTest::addColumn<bool>("knowsUser");
        QTest::addColumn<QString>("first");
        QTest::newRow("user") << true << "Hello tester";
        QTest::newRow("no user") << false << "Hello";
    }
    void greeting()
    {
        QFETCH(bool, knowsUser);
        QFETCH(QString, first);
        Launcher l;
        l.calls->knowsUser = knowsUser;
        TMainForm* f = l.start();
        QPlainTextEdit* memo = l.console();
        QCOMPARE(memo->toPlainText(),
                 first + QStringLiteral("\nToday is ") + kit::shortDate(l.clock) +
                     QStringLiteral(" and the time is ") + kit::longTime(l.clock) +
                     QStringLiteral("\nWelcome to Kestrovane Version 1.1.31> \n"));
        QCOMPARE(memo->textCursor().position(), memo->document()->characterCount() - 1);
        QCOMPARE(l.child<QLabel>("KestrovaneLabel")->text(), QStringLiteral("Kestrovane"));
        QCOMPARE(l.frontPanel(), QStringLiteral("TextPanel"));
        QVERIFY(QTest::qWaitForWindowActive(f));
        QCOMPARE(QApplication::focusWidget(), memo);
        QVERIFY(l.child<QToolButton>("SaveClipButton")->isHidden());
        QCOMPARE(l.leftPanelWidth(), 80);
    }

    // A missing clips file is an empty one: no box, a line that says where it will be, and the
    // editor's first save makes it.
    void missingClipsFileIsAnEmptyOne()
    {
        Launcher l;
        TMainForm* f = l.start(QByteArray());
        QCoreApplication::processEvents();
        QVERIFY(kit::takeReports().isEmpty());
        QVERIFY(f->isVisible());
        QVERIFY(l.console()->toPlainText().endsWith(
            QStringLiteral("No clips file yet: the clip editor saves it as ") +
            QDir::toNativeSeparators(l.path("Kestrovane.clip")) + QStringLiteral("\n")));
        QVERIFY(l.clipMemo()->toPlainText().isEmpty());
        QCOMPARE(l.logEntries().last(), QStringLiteral("Info: LoadClipsFromFile"));
        l.child<QToolButton>("ClipPanelButton")->click();
        QTest::keyClicks(l.clipMemo(), "[Commands]");
        QVERIFY(f->SaveClipButtonClick());
        QCOMPARE(l.read("Kestrovane.clip"), QByteArray("[Commands]\r\n"));
        QVERIFY(kit::takeReports().isEmpty());
    }

    void closeButtonAndLogin()
    {
        Launcher l;
        TMainForm* f = l.start();
        QVERIFY(QTest::qWaitForWindowActive(f));
        l.child<QWidget>("ClipMemo")->setFocus();
        f->LoginBtnClick();
        QCOMPARE(QApplication::focusWidget(), l.console());
        f->CloseBtnClick();
        QVERIFY(!f->isVisible());
        QVERIFY(l.exists("Kestrovane.sys"));
        QCOMPARE(l.logEntries().last(), QStringLiteral("Info: FormClose"));
    }

    // A settings file that cannot be written: one Error line in the console and the log, and
    // the window closes all the same.
    void failedSettingsWriteStillCloses()
    {
        Launcher l;
        TMainForm* f = l.start();
        QVERIFY(QDir(l.dir.path()).mkdir("Kestrovane.sys")); // a folder where the file goes
        QVERIFY(f->close());
        QVERIFY(!f->isVisible());
        QVERIFY(kit::takeReports().isEmpty());
        const QString error = QStringLiteral("Unable to create file \"") +
                              l.path("Kestrovane.sys") + QStringLiteral("\": Is a directory");
        QVERIFY2(l.console()->toPlainText().endsWith(QStringLiteral("\nError: ") + error +
                                                     QLatin1Char('\n')),
                 qPrintable(l.console()->toPlainText()));
        QCOMPARE(
            l.logEntries().mid(l.logEntries().size() - 2),
            QStringList({QStringLiteral("Info: FormClose"), QStringLiteral("Error: ") + error}));
    }
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
