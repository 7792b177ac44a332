// The launcher window: start-up and shutdown, the activity log, panels and the clip editor.

#include "LauncherTestKit.h"

#include <QProcess>

#include "IniFile.h"

#include <QLabel>
#include <QStringListModel>

using kit::Launcher;

namespace {

// A text as UTF-16 with its byte-order mark.
QByteArray utf16(const QString& text, bool littleEndian)
{
    QByteArray out(littleEndian ? "\xFF\xFE" : "\xFE\xFF");
    for (const QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8);
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        out += littleEndian ? lo : hi;
        out += littleEndian ? hi : lo;
    }
    return out;
}

} // namespace

class TestMainForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kit::installPrompt(); }
    // Drops reports left by an earlier test, so that a later isEmpty check speaks for the running
    // test only.
    void init() { kit::takeReports(); }

    // ---- Start-up and shutdown -------------------------------------------------------------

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
        // The size line gives the place that was asked for, so it says 1 and 1 even when the
        // platform has moved the window.
        QVERIFY(l.logEntries().contains(
            QStringLiteral("Info: Kestrovane Size: Width:1000 Top:1 LeftL:1")));
        // Starting alone must not create the settings file; the close does that.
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
        // The left value is found under [System], so the section name matches in any letter case.
        // "wide" and the empty top are not numbers and fall back to 1000 and 1.
        QTest::newRow("letters and nothing")
            << QByteArray("[System]\nWIDTH=wide\ntop=\nleft=7\n") << 1000 << QPoint(7, 1) << false;
        // From -300 a width of 900 reaches to 600, so a good part of the window can still be seen
        // and the stored place stands.
        QTest::newRow("partly off screen, kept")
            << QByteArray("[system]\nwidth=900\ntop=50\nleft=-300\n") << 900 << QPoint(-300, 50)
            << false;
        // A window that would lie wholly off every screen comes back onto the primary one.
        QTest::newRow("wholly off screen, back")
            << QByteArray("[system]\nwidth=900\ntop=-50\nleft=-3000\n") << 900 << QPoint(1, 1)
            << false;
        // Both coordinates are reset together: left=10 would be fine by itself, yet the window
        // goes to 1, 1.
        QTest::newRow("far below, back") << QByteArray("[system]\nwidth=900\ntop=90000\nleft=10\n")
                                         << 900 << QPoint(1, 1) << false;
        // 4294968296 is 2^32 + 1000, too large for a 32-bit int. The expected width is 1000, and
        // the absent top and left become 1 each.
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
        // Only rows whose frame stays clear of the screen edge can be compared by position; for
        // the others the size line above shows the place chosen.
        if (exact)
            QCOMPARE(f->geometry().topLeft(), placed);
        QVERIFY(QGuiApplication::primaryScreen()->geometry().intersects(f->frameGeometry()));
        // The close writes the inside of the window over whatever was stored, and the next start
        // puts it exactly there again.
        f->close();
        // Read back with -1 as the default, so a width that was never written cannot pass as a
        // stored one.
        TIniFile back(l.path("Kestrovane.sys").toStdString());
        QCOMPARE(back.ReadInteger("system", "width", -1), width);
        // A closed window is only hidden and keeps its geometry, so it can still be asked here.
        const QRect closed = f->geometry();
        QCOMPARE(back.ReadInteger("system", "top", -1), closed.y());
        QCOMPARE(back.ReadInteger("system", "left", -1), closed.x());
        if (exact) { // the end-to-end test checks the rest on a real X server
            // The first window has to go before the second start, and f is set anew because the
            // old pointer is then no longer valid.
            l.destroy();
            f = l.start();
            QCOMPARE(f->geometry(), closed);
        }
    }

    void closeKeepsOtherSettings()
    {
        Launcher l;
        // The section has left before top and no width, so the result shows both how existing keys
        // are treated and where a new one goes.
        l.write("Kestrovane.sys", "; mine\r\n[other]\r\nkey=value\r\n[system]\r\nleft=50\r\n"
                                  "top=40\r\n");
        l.start()->close();
        const QByteArray after = l.read("Kestrovane.sys");
        QVERIFY2(after.startsWith("; mine\r\n"), after.constData());
        QVERIFY2(after.contains("[other]\r\nkey=value\r\n"), after.constData());
        // Existing keys keep their order and are updated in place; width, which was absent, is
        // added at the end of the section. The window was not moved, so 50 and 40 come back
        // unchanged.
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
        // Makes the window differ from the stored width of 700, so that a write on exit would show
        // in the file.
        l.form->resize(900, 600);
        l.enter(word);
        // The request to end is counted, exactly one per word; the window lives on until
        // destroy().
        QCOMPARE(l.terminated, 1);
        l.destroy();
        QCOMPARE(l.read("Kestrovane.sys"), settings);
        // Read after destroy(), since the closing log line is written only then.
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
        // The whole list is compared, so a line added, dropped or moved fails here. FormClose
        // comes from close(), the last line from destroy().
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
        // A file that exists but cannot be read, even by root.
        Launcher l;
        // Opening this file works, but reading from its start fails, because nothing is mapped at
        // address 0 of the process.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), l.path("Kestrovane.sys")));
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), l.path("Kestrovane.clip")));
        TMainForm* f = l.start(QByteArray());
        // Skips the five lines up to "Info: Load Clips", which lifeCycleLogLines covers. The clips
        // file is tried before the settings file, and without settings the size falls back to
        // 1000, 1 and 1.
        QCOMPARE(l.logEntriesFrom(5), QStringList({
                                          QStringLiteral("Error: Error loading Kestrovane.clip"),
                                          QStringLiteral("Error: Error loading Kestrovane.sys"),
                                          QStringLiteral("Info: Kestrovane Version 1.1.31"),
                                          QStringLiteral("Info: Kestrovane Size: Width:1000 "
                                                         "Top:1 LeftL:1"),
                                          QStringLiteral("Info: LoadClipsFromFile"),
                                      }));
        // Without a clips object no word is found, and list prints its frame only.
        l.console()->clear();
        l.enter("anything");
        l.enter("list");
        QCOMPARE(l.console()->toPlainText(),
                 QStringLiteral("anything\nUnknown command: anything\nlist\n\nThis are your "
                                "external commands:\n\n"));
        // Without a settings object the close writes nothing over the file it could not read.
        f->close();
        // Still being a link shows that no new file was put in its place.
        QVERIFY(QFileInfo(l.path("Kestrovane.sys")).isSymLink());
        // FormClose stays the last line: no write was tried, so no Error line follows as in
        // failedSettingsWriteStillCloses.
        QCOMPARE(l.logEntries().last(), QStringLiteral("Info: FormClose"));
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
        // Date and time come from the launcher's own clock, so the text can be compared exactly.
        // Without a user name the first line is "Hello" with no trailing space.
        QCOMPARE(memo->toPlainText(),
                 first + QStringLiteral("\nToday is ") + kit::shortDate(l.clock) +
                     QStringLiteral(" and the time is ") + kit::longTime(l.clock) +
                     QStringLiteral("\nWelcome to Kestrovane Version 1.1.31> \n"));
        // characterCount includes the closing paragraph mark, so the last cursor position is one
        // less: the cursor stands at the very end, ready for input.
        QCOMPARE(memo->textCursor().position(), memo->document()->characterCount() - 1);
        QCOMPARE(l.child<QLabel>("KestrovaneLabel")->text(), QStringLiteral("Kestrovane"));
        QCOMPARE(l.frontPanel(), QStringLiteral("TextPanel"));
        // Qt reports no focus widget while the application is inactive, so the check has to wait
        // for activation.
        QVERIFY(QTest::qWaitForWindowActive(f));
        QCOMPARE(QApplication::focusWidget(), memo);
        // isHidden asks about the button's own state; isVisible would also be false when just a
        // parent is hidden.
        QVERIFY(l.child<QToolButton>("SaveClipButton")->isHidden());
        QCOMPARE(l.leftPanelWidth(), 80);
    }

    void missingClipsFileIsReportedAndWindowShown()
    {
        Launcher l;
        TMainForm* f = l.start(QByteArray());
        // Waits, as the report may arrive only after start() has returned.
        QTRY_COMPARE(kit::reports().size(), 1);
        // Only the beginning is compared; the reason after the colon is left open.
        QVERIFY(kit::reports().first().startsWith(QStringLiteral("Unable to open file \"") +
                                                  l.path("Kestrovane.clip") +
                                                  QStringLiteral("\": ")));
        QVERIFY(f->isVisible());
        // With no clips file the save button is offered, whereas after a normal start it is
        // hidden.
        QVERIFY(!l.child<QToolButton>("SaveClipButton")->isHidden());
        QVERIFY(l.clipMemo()->toPlainText().isEmpty());
        QCOMPARE(l.logEntries().last(), QStringLiteral("Info: LoadClipsFromFile"));
    }

    void closeButtonAndLogin()
    {
        Launcher l;
        TMainForm* f = l.start();
        QVERIFY(QTest::qWaitForWindowActive(f));
        l.child<QWidget>("ClipMemo")->setFocus();
        f->LoginBtnClick();
        QCOMPARE(QApplication::focusWidget(), l.console());
        // The button must do all that close() does: hide the window, write the settings and log
        // FormClose.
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
        // Made after the start, so that loading the settings is not disturbed and only the write
        // at the close fails.
        QVERIFY(QDir(l.dir.path()).mkdir("Kestrovane.sys")); // a folder where the file goes
        QVERIFY(f->close());
        QVERIFY(!f->isVisible());
        QVERIFY(kit::takeReports().isEmpty());
        const QString error = QStringLiteral("Unable to create file \"") +
                              l.path("Kestrovane.sys") + QStringLiteral("\": Is a directory");
        QVERIFY2(l.console()->toPlainText().endsWith(QStringLiteral("\nError: ") + error +
                                                     QLatin1Char('\n')),
                 qPrintable(l.console()->toPlainText()));
        // FormClose is logged before the write is tried, so the Error line comes after it and is
        // the last one.
        QCOMPARE(
            l.logEntries().mid(l.logEntries().size() - 2),
            QStringList({QStringLiteral("Info: FormClose"), QStringLiteral("Error: ") + error}));
    }

    // ---- Activity log ----------------------------------------------------------------------

    void logCapsAtThousandLines()
    {
        Launcher l;
        TMainForm* f = l.create();
        QByteArray thousand;
        for (int i = 0; i < 1000; ++i)
            thousand += "line " + QByteArray::number(i) + "\r\n";
        l.write("Kestrovane.log", thousand);
        f->log("one more", 1);
        QList<QByteArray> lines = l.logLines();
        QCOMPARE(lines.size(), 1001);
        QCOMPARE(lines.first(), QByteArray("line 0"));
        QVERIFY(lines.last().endsWith(" - Info: one more"));
        f->log("first of a new file", 3);
        lines = l.logLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().endsWith(" - System: first of a new file"));
        auto* model = qobject_cast<QStringListModel*>(l.child<QListView>("LBlog")->model());
        QCOMPARE(model->stringList(), QStringList{QString::fromUtf8(lines.first())});
    }

    void logLevels_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("ending"); // empty: no line
        QTest::newRow("info") << 1 << "hello"
                              << " - Info: hello";
        QTest::newRow("error") << 2 << "bad"
                               << " - Error: bad";
        QTest::newRow("system") << 3 << "sys"
                                << " - System: sys";
        QTest::newRow("empty info") << 1 << ""
                                    << " - Info: ";
        QTest::newRow("level 0") << 0 << "zero"
                                 << "";
        QTest::newRow("level 4") << 4 << "four"
                                 << "";
        QTest::newRow("non-ASCII") << 1 << "שלום café 🎉"
                                   << " - Info: שלום café 🎉";
    }
    void logLevels()
    {
        QFETCH(int, level);
        QFETCH(QString, message);
        QFETCH(QString, ending);
        Launcher l;
        TMainForm* f = l.create();
        const QByteArray before = l.read("Kestrovane.log");
        f->log(message, level);
        const QByteArray after = l.read("Kestrovane.log");
        if (ending.isEmpty()) {
            QCOMPARE(after, before);
            return;
        }
        QVERIFY(after.startsWith(before));
        const QByteArray added = after.mid(before.size());
        QCOMPARE(added, (kit::shortDate(l.clock) + QLatin1Char(' ') + kit::longTime(l.clock) +
                         ending + QStringLiteral("\r\n"))
                            .toUtf8());
    }

    void levelZeroStillAppliesTheCap()
    {
        Launcher l;
        TMainForm* f = l.create();
        l.write("Kestrovane.log", QByteArray("x\r\n").repeated(1001));
        f->log("ignored", 0);
        QCOMPARE(l.read("Kestrovane.log"), QByteArray());
    }

    void logFileFormat_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("kept"); // the old lines as written back
        QTest::newRow("LF only") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("CR only") << QByteArray("a\rb") << QByteArray("a\r\nb\r\n");
        QTest::newRow("BOM kept") << QByteArray("\xEF\xBB\xBF"
                                                "a\r\n")
                                  << QByteArray("\xEF\xBB\xBF"
                                                "a\r\n");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
    }
    void logFileFormat()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, kept);
        Launcher l;
        TMainForm* f = l.create();
        l.write("Kestrovane.log", file);
        f->log("new", 1);
        const QByteArray after = l.read("Kestrovane.log");
        QVERIFY2(after.startsWith(kept), after.constData());
        QVERIFY(after.endsWith(" - Info: new\r\n"));
        QCOMPARE(after.count('\n'), kept.count('\n') + 1);
    }

    void midnightCarriesTheDateAlone_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("withTime");
        QTest::newRow("00:00:00") << QTime(0, 0, 0) << false;
        QTest::newRow("00:00:00.999") << QTime(0, 0, 0, 999) << false;
        QTest::newRow("00:00:01") << QTime(0, 0, 1) << true;
        QTest::newRow("00:01:00") << QTime(0, 1, 0) << true;
    }
    void midnightCarriesTheDateAlone()
    {
        QFETCH(QTime, time);
        QFETCH(bool, withTime);
        Launcher l;
        TMainForm* f = l.create();
        l.clock = QDateTime(QDate(2025, 12, 31), time);
        f->log("tick", 1);
        const QString date = kit::shortDate(l.clock);
        const QString expected = withTime ? date + QLatin1Char(' ') + kit::longTime(l.clock) : date;
        QCOMPARE(QString::fromUtf8(l.logLines().last()),
                 expected + QStringLiteral(" - Info: tick"));
    }

    void timeFormatLosesItsZone_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("C") << "HH:mm:ss t"
                           << "HH:mm:ss";
        QTest::newRow("en_US") << "h:mm:ss\u202fAP t"
                               << "h:mm:ss\u202fAP";
        QTest::newRow("zone first") << "t HH:mm:ss"
                                    << "HH:mm:ss";
        QTest::newRow("quoted t kept") << "HH 'h' mm 'min' ss 's' t"
                                       << "HH 'h' mm 'min' ss 's'";
        QTest::newRow("no zone") << "HH.mm.ss"
                                 << "HH.mm.ss";
    }
    void timeFormatLosesItsZone()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(TMainForm::withoutTimeZone(format), expected);
    }

    void logListMirrorsTheFile_data()
    {
        QTest::addColumn<QByteArray>(
            "changedTo"); // the file as another program left it; null: as is
        QTest::newRow("only the new line") << QByteArray();
        QTest::newRow("a line changed")
            << QByteArray("edited\r\nx\r\ny\r\nz\r\nw\r\nv\r\nu\r\nt\r\ns\r\n");
        QTest::newRow("emptied") << QByteArray("");
        QTest::newRow("lines removed at the end") << QByteArray("a\r\n");
    }
    void logListMirrorsTheFile()
    {
        QFETCH(QByteArray, changedTo);
        Launcher l;
        TMainForm* f = l.start();
        l.child<QToolButton>("LogPanelButton")->click();
        if (!changedTo.isNull())
            l.write("Kestrovane.log", changedTo);
        f->log("shown at the end", 1);
        auto* view = l.child<QListView>("LBlog");
        const QStringList items = qobject_cast<QStringListModel*>(view->model())->stringList();
        QStringList file;
        for (const QByteArray& line : l.logLines())
            file.append(QString::fromUtf8(line));
        QCOMPARE(items, file);
        QVERIFY(items.last().endsWith(QStringLiteral(" - Info: shown at the end")));
        f->log("and one more", 1);
        file.clear();
        for (const QByteArray& line : l.logLines())
            file.append(QString::fromUtf8(line));
        QCOMPARE(qobject_cast<QStringListModel*>(view->model())->stringList(), file);
    }

    void logRewriteKeepsModeAndLink()
    {
        Launcher l;
        TMainForm* f = l.create();
        const QString real = l.path("elsewhere.log");
        QVERIFY(QFile::rename(l.path("Kestrovane.log"), real));
        QVERIFY(QFile::link(real, l.path("Kestrovane.log")));
        QVERIFY(
            QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        f->log("through the link", 1);
        QVERIFY(QFileInfo(l.path("Kestrovane.log")).isSymLink());
        QVERIFY(l.read("elsewhere.log").endsWith(" - Info: through the link\r\n"));
        QCOMPARE(QFile::permissions(real), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                               QFile::WriteUser | QFile::ReadGroup);
        QCOMPARE(QDir(l.dir.path()).entryList(QDir::Files | QDir::System).size(), 2);
    }

    // A log that cannot be written: one Error line in the console, the lines stay in the log
    // view, and the launcher works and ends as usual, without any error box.
    void unwritableLogGoesOn_data()
    {
        QTest::addColumn<bool>("immutableFolder"); // else a folder at the log's name
        QTest::newRow("folder at the log's name") << false;
        QTest::newRow("program folder cannot be written") << true;
    }
    void unwritableLogGoesOn()
    {
        QFETCH(bool, immutableFolder);
        Launcher l;
        l.write("Kestrovane.clip", "[Commands]\r\nw=text;clip found\r\n");
        if (immutableFolder) {
            if (QProcess::execute("chattr", {"+i", l.dir.path()}) != 0)
                QSKIP("the disk has no immutable flag");
        } else {
            QVERIFY(QDir(l.dir.path()).mkdir("Kestrovane.log"));
        }
        struct Undo
        {
            QString dir;
            ~Undo()
            {
                if (!dir.isEmpty())
                    QProcess::execute("chattr", {"-i", dir});
            }
        } undo{immutableFolder ? l.dir.path() : QString()};
        TMainForm* f = l.start(QByteArray());
        QVERIFY(f->isVisible());
        QVERIFY(kit::takeReports().isEmpty());
        l.enter("hi");
        l.enter("w");
        const QString text = l.console()->toPlainText();
        QVERIFY2(text.startsWith(QStringLiteral("Hello tester\n")), qPrintable(text));
        QCOMPARE(text.count(QStringLiteral("Error: Unable to create file \"") +
                            l.path("Kestrovane.log")),
                 1);
        QVERIFY2(text.endsWith(QStringLiteral("> \nError: Unable to create file \"") +
                               l.path("Kestrovane.log") + QStringLiteral("\": ") +
                               (immutableFolder ? "Operation not permitted" : "Is a directory") +
                               QStringLiteral("\nhi\nHello there!\nw\nclip found\n")),
                 qPrintable(text));
        QCOMPARE(l.clipMemo()->toPlainText(), QStringLiteral("[Commands]\nw=text;clip found\n"));
        // The log view holds every line of the run.
        const QStringList shown =
            qobject_cast<QStringListModel*>(l.child<QListView>("LBlog")->model())->stringList();
        QVERIFY(shown.first().endsWith(QStringLiteral("*** Kestrovane program start ***")));
        QVERIFY(shown.last().endsWith(QStringLiteral(" - Info: ShowTExtAndCopy: clip found")));
        l.enter("exit");
        QCOMPARE(l.terminated, 1);
        QVERIFY(f->close());
        QVERIFY(kit::takeReports().isEmpty());
        l.destroy();
        QVERIFY(kit::takeReports().isEmpty());
    }

    // ---- Panels and navigation -------------------------------------------------------------

    void navigation_data()
    {
        QTest::addColumn<QString>("action"); // "list:<item>" or a button name
        QTest::addColumn<bool>("saveBefore");
        QTest::addColumn<QString>("front");
        QTest::addColumn<bool>("saveAfter");
        QTest::addColumn<QString>("focus"); // control with the focus afterwards
        QTest::addColumn<bool>("lastLogSelected");

        QTest::newRow("list Text")
            << "list:Text" << true << "TextPanel" << true << "CommandMemo" << false;
        QTest::newRow("list Clip")
            << "list:Clip" << false << "ClipPanel" << false << "ClipMemo" << false;
        QTest::newRow("list Clip, button shown")
            << "list:Clip" << true << "ClipPanel" << true << "ClipMemo" << false;
        QTest::newRow("list Log") << "list:Log" << true << "LogPanel" << false << "LogPanel"
                                  << true;
        // The buttons give the focus to the view they bring forward, as the side list does.
        QTest::newRow("TextPanelButton")
            << "TextPanelButton" << true << "TextPanel" << false << "CommandMemo" << false;
        QTest::newRow("ClipPanelButton")
            << "ClipPanelButton" << false << "ClipPanel" << true << "ClipMemo" << false;
        QTest::newRow("LogPanelButton")
            << "LogPanelButton" << true << "LogPanel" << false << "LogPanel" << true;
    }
    void navigation()
    {
        QFETCH(QString, action);
        QFETCH(bool, saveBefore);
        QFETCH(QString, front);
        QFETCH(bool, saveAfter);
        QFETCH(QString, focus);
        QFETCH(bool, lastLogSelected);

        Launcher l;
        TMainForm* f = l.start();
        QVERIFY(QTest::qWaitForWindowActive(f));
        // Start with the focus in a view that is not in front, so that the move can be seen.
        (action.contains(QLatin1String("Clip")) ? static_cast<QWidget*>(l.console()) : l.clipMemo())
            ->setFocus();
        l.child<QToolButton>("SaveClipButton")->setVisible(saveBefore);
        auto* log = l.child<QListView>("LBlog");
        log->setCurrentIndex(QModelIndex());

        if (action.startsWith(QLatin1String("list:"))) {
            auto* list = l.child<QListWidget>("LeftPanelListView");
            QListWidgetItem* item = list->findItems(action.mid(5), Qt::MatchExactly).value(0);
            QVERIFY(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(item).center());
        } else {
            QTest::mouseClick(l.child<QToolButton>(action.toLatin1().constData()), Qt::LeftButton);
        }

        QCOMPARE(l.frontPanel(), front);
        QCOMPARE(!l.child<QToolButton>("SaveClipButton")->isHidden(), saveAfter);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        const int rows = log->model()->rowCount();
        QCOMPARE(log->currentIndex().row(), lastLogSelected ? rows - 1 : -1);
        QVERIFY(kit::takeReports().isEmpty());
    }

    void sideListEmptyAreaAndEmptyLog()
    {
        Launcher l;
        TMainForm* f = l.start();
        auto* list = l.child<QListWidget>("LeftPanelListView");
        list->clearSelection();
        f->LeftPanelListViewClick(); // a click with nothing selected
        QCOMPARE(l.frontPanel(), QStringLiteral("TextPanel"));
        // An empty log list selects nothing and raises nothing.
        qobject_cast<QStringListModel*>(l.child<QListView>("LBlog")->model())->setStringList({});
        list->setCurrentRow(2);
        f->LeftPanelListViewClick();
        QCOMPARE(l.frontPanel(), QStringLiteral("LogPanel"));
        QCOMPARE(l.child<QListView>("LBlog")->currentIndex().row(), -1);
    }

    void sideListErrorDisablesTheItem()
    {
        Launcher l;
        TMainForm* f = l.start();
        auto* list = l.child<QListWidget>("LeftPanelListView");
        l.clipMemo()->setEnabled(false); // its focus step fails
        list->setCurrentRow(1);
        f->LeftPanelListViewClick();
        QCOMPARE(l.frontPanel(), QStringLiteral("TextPanel"));
        QCOMPARE(list->item(1)->text(), QString());
        QVERIFY(kit::takeReports().isEmpty()); // the error goes no further

        l.clipMemo()->setEnabled(true);
        f->LeftPanelListViewClick();
        QCOMPARE(l.frontPanel(), QStringLiteral("TextPanel"));
        list->setCurrentRow(2);
        f->LeftPanelListViewClick(); // the other items still work
        QCOMPARE(l.frontPanel(), QStringLiteral("LogPanel"));
    }

    void sidePanelToggles()
    {
        Launcher l;
        TMainForm* f = l.start();
        auto* button = l.child<QToolButton>("SidePanelButton");
        QCOMPARE(l.leftPanelWidth(), 80);
        button->click();
        QCOMPARE(l.leftPanelWidth(), 0);
        button->click();
        QCOMPARE(l.leftPanelWidth(), 80);
        // Dragged wider, then hidden and shown: back to 80.
        auto* splitter = l.child<QSplitter>("LeftSplitter");
        const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
        splitter->setSizes({150, total - 150});
        QCOMPARE(l.leftPanelWidth(), 150);
        button->click();
        QCOMPARE(l.leftPanelWidth(), 0);
        button->click();
        QCOMPARE(l.leftPanelWidth(), 80);
        // The console's "panel" toggles the same state.
        splitter->setSizes({150, total - 150});
        l.enter("panel");
        QCOMPARE(l.leftPanelWidth(), 0);
        l.enter("panel");
        QCOMPARE(l.leftPanelWidth(), 80);
        // The right-hand area takes every change of the window's width.
        f->resize(f->width() + 200, f->height());
        QCoreApplication::processEvents();
        QCOMPARE(l.leftPanelWidth(), 80);
        f->ClientPanelClick();
        QTest::mouseClick(l.child<QWidget>("ClientPanel"), Qt::LeftButton);
        QVERIFY(kit::takeReports().isEmpty());
    }

    // The side panel follows a drag of the splitter to any width, down to 0.
    void splitterDraggedToAnyWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wider") << 150;
        QTest::newRow("narrower") << 40;
        QTest::newRow("a few pixels") << 3;
        QTest::newRow("none") << 0;
    }
    void splitterDraggedToAnyWidth()
    {
        QFETCH(int, width);
        Launcher l;
        l.start();
        QCOMPARE(l.leftPanelWidth(), 80);
        QSplitterHandle* handle = l.child<QSplitter>("LeftSplitter")->handle(1);
        const QPoint grip(handle->width() / 2, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip + QPoint(width - 80, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(width - 80, 0));
        QCOMPARE(l.leftPanelWidth(), width);
    }

    // ---- Clip editor -----------------------------------------------------------------------

    void clipEditorSave_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("shown");    // the memo after the load
        QTest::addColumn<QString>("typed");    // replaces the memo's text; null: left as loaded
        QTest::addColumn<QByteArray>("saved"); // the file after the save

        const QString longLine = QStringLiteral("x=text;") + QString(5000, QLatin1Char('w'));
        QTest::newRow("LF only") << QByteArray("[Commands]\nhi=text;yo\n")
                                 << "[Commands]\nhi=text;yo\n"
                                 << QString() << QByteArray("[Commands]\r\nhi=text;yo\r\n");
        QTest::newRow("CR only, no break at the end") << QByteArray("a\rb") << "a\nb\n"
                                                      << QString() << QByteArray("a\r\nb\r\n");
        QTest::newRow("BOM kept") << QByteArray("\xEF\xBB\xBF[Commands]\r\n") << "[Commands]\n"
                                  << QString() << QByteArray("\xEF\xBB\xBF[Commands]\r\n");
        QTest::newRow("empty last line kept") << QByteArray("a\r\n\r\n") << "a\n\n"
                                              << QString() << QByteArray("a\r\n\r\n");
        QTest::newRow("long line stays one line")
            << QByteArray("") << "" << longLine << (longLine + QStringLiteral("\r\n")).toUtf8();
        QTest::newRow("empty memo")
            << QByteArray("[Commands]\r\nhi=text;yo\r\n") << "[Commands]\nhi=text;yo\n"
            << "" << QByteArray("");
        QTest::newRow("no break at the end") << QByteArray("") << ""
                                             << "[Commands]\nnbsp=text;a\u00a0b"
                                             << QByteArray("[Commands]\r\nnbsp=text;a\xC2\xA0"
                                                           "b\r\n");
        QTest::newRow("not INI") << QByteArray("") << ""
                                 << "}{ = ;;\n[" << QByteArray("}{ = ;;\r\n[\r\n");
        const QString words = QStringLiteral("[Commands]\r\nhi=text;ünï ✓\r\n");
        QTest::newRow("UTF-16 LE kept") << utf16(words, true) << "[Commands]\nhi=text;ünï ✓\n"
                                        << QString() << utf16(words, true);
        QTest::newRow("UTF-16 BE, typed")
            << utf16(words, false) << "[Commands]\nhi=text;ünï ✓\n"
            << "[Commands]\nho=text;ö" << utf16("[Commands]\r\nho=text;ö\r\n", false);
        QTest::newRow("empty memo after a mark")
            << utf16(words, true) << "[Commands]\nhi=text;ünï ✓\n"
            << "" << QByteArray("");
        QTest::newRow("not UTF-8 kept")
            << QByteArray("[Commands]\r\ncaf\xE9=text;x\r\n") << "[Commands]\ncaf\uFFFD=text;x\n"
            << QString() << QByteArray("[Commands]\r\ncaf\xE9=text;x\r\n");
    }
    void clipEditorSave()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QByteArray, saved);
        Launcher l;
        TMainForm* f = l.start(file);
        QCOMPARE(l.clipMemo()->toPlainText(), shown);
        if (!typed.isNull())
            l.clipMemo()->setPlainText(typed);
        const qsizetype before = l.logEntries().size();
        l.child<QToolButton>("ClipPanelButton")->click();
        l.child<QToolButton>("SaveClipButton")->click();
        QCOMPARE(l.read("Kestrovane.clip"), saved);
        QCOMPARE(l.logEntriesFrom(before),
                 QStringList({QStringLiteral("Info: SaveClipButtonClick"),
                              QStringLiteral("Info: LoadClipsFromFile")}));
        QVERIFY(kit::takeReports().isEmpty());
        // The memo shows the file just written, and saving again changes nothing.
        f->SaveClipButtonClick();
        QCOMPARE(l.read("Kestrovane.clip"), saved);
    }

    void savedEntryIsFoundAtOnce()
    {
        Launcher l;
        l.start("[Commands]\r\n");
        l.enter("fresh");
        l.clipMemo()->setPlainText(QStringLiteral("[Commands]\nfresh=text;new entry\n"));
        l.child<QToolButton>("ClipPanelButton")->click();
        // The side list's Text leaves the save button as it is; the save still works.
        auto* list = l.child<QListWidget>("LeftPanelListView");
        list->setCurrentRow(0);
        l.form->LeftPanelListViewClick();
        QVERIFY(!l.child<QToolButton>("SaveClipButton")->isHidden());
        l.child<QToolButton>("SaveClipButton")->click();
        l.enter("fresh");
        QVERIFY(l.console()->toPlainText().endsWith(
            QStringLiteral("fresh\nUnknown command: fresh\nfresh\nnew entry\n")));
        // An empty file finds nothing afterwards.
        l.clipMemo()->clear();
        l.form->SaveClipButtonClick();
        l.enter("fresh");
        QVERIFY(l.console()->toPlainText().endsWith(QStringLiteral("Unknown command: fresh\n")));
    }

    // A UTF-16 clips file saved as loaded still answers its words.
    void utf16ClipsSavedUnchanged()
    {
        Launcher l;
        const QByteArray file = utf16(QStringLiteral("[Commands]\r\nwort=text;größer ✓\r\n"), true);
        l.start(file);
        l.child<QToolButton>("ClipPanelButton")->click();
        l.child<QToolButton>("SaveClipButton")->click();
        QCOMPARE(l.read("Kestrovane.clip"), file);
        l.enter("wort");
        QVERIFY(l.console()->toPlainText().endsWith(QStringLiteral("wort\ngrößer ✓\n")));
        QVERIFY(kit::takeReports().isEmpty());
    }

    // A changed line that held bytes of no valid text: the save is refused, the file, the memo
    // and the clips object stay.
    void saveRefusedForChangedUnreadableLine()
    {
        Launcher l;
        const QByteArray file("[Commands]\r\nold=text;caf\xE9\r\n");
        l.start(file);
        QString text = l.clipMemo()->toPlainText();
        text.replace(QStringLiteral("old="), QStringLiteral("new="));
        l.clipMemo()->setPlainText(text);
        l.child<QToolButton>("ClipPanelButton")->click();
        l.child<QToolButton>("SaveClipButton")->click();
        const QStringList r = kit::takeReports();
        QCOMPARE(r.size(), 1);
        QVERIFY2(r.first().startsWith(QStringLiteral("Unable to save file \"") +
                                      l.path("Kestrovane.clip") +
                                      QStringLiteral("\": line 2 was changed")),
                 qPrintable(r.first()));
        QCOMPARE(l.read("Kestrovane.clip"), file);
        QCOMPARE(l.clipMemo()->toPlainText(), text);
        l.enter("old");
        QVERIFY(l.console()->toPlainText().endsWith(QStringLiteral("old\ncaf\uFFFD\n")));
    }

    void saveOntoUnwritableClipsFile()
    {
        // A folder in the file's place: not writable, even for root.
        Launcher l;
        QVERIFY(QDir(l.dir.path()).mkdir("Kestrovane.clip"));
        l.start(QByteArray());
        QCOMPARE(kit::takeReports().size(), 1); // the load at start-up
        const QString typed = QStringLiteral("[Commands]\nhi2=text;kept\n");
        l.clipMemo()->setPlainText(typed);
        l.child<QToolButton>("SaveClipButton")->click();
        const QStringList r = kit::takeReports();
        QCOMPARE(r.size(), 1);
        QVERIFY2(r.first().startsWith(QStringLiteral("Unable to create file \"") +
                                      l.path("Kestrovane.clip") + QStringLiteral("\": ")),
                 qPrintable(r.first()));
        QCOMPARE(l.clipMemo()->toPlainText(), typed);
        QVERIFY(QFileInfo(l.path("Kestrovane.clip")).isDir());
        QCOMPARE(
            l.logEntries().mid(l.logEntries().size() - 2),
            QStringList({QStringLiteral("Info: SaveClipButtonClick"),
                         QStringLiteral("Error: Unable to create file \"") +
                             l.path("Kestrovane.clip") + QStringLiteral("\": Is a directory")}));
        // No clips object until the next good save: nothing found, list prints its frame only.
        l.console()->clear();
        l.enter("hi2");
        l.enter("list");
        QCOMPARE(l.console()->toPlainText(),
                 QStringLiteral("hi2\nUnknown command: hi2\nlist\n\nThis are your external "
                                "commands:\n\n"));
    }
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
