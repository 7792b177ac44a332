// The launcher's activity log: the file, its lines and the log view.

#include "LauncherTestKit.h"

#include <QProcess>
#include <QStringListModel>

using kit::Launcher;

// Drives the launcher's log() against a log file in a launcher folder and checks what reaches the
// file, the LBlog list and the console. The tests that log build their own Launcher, get the form
// from create() or start(), and usually put a prepared file in place after that, so that lines
// from startup do not count. They then log through the form and read the result back with
// logLines() or read(). Expected time stamps are built from l.clock, so the clock must be set
// before the entry is logged. The _data() functions supply the rows for the test of the same name.
class TestActivityLog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test.
    void initTestCase() { kit::installPrompt(); }
    // Runs before each test function and each data row. The result is dropped on purpose: reports
    // left by an earlier test would otherwise fail the isEmpty() checks in unwritableLogGoesOn().
    void init() { kit::takeReports(); }

    // The cap looks at the file as it is before the entry. With exactly 1,000 lines the entry is
    // still appended, giving 1,001; the next entry finds more than 1,000, so the old lines go and
    // it stands alone.
    void logCapsAtThousandLines()
    {
        Launcher l;
        TMainForm* f = l.create();
        QByteArray thousand;
        for (int i = 0; i < 1000; ++i)
            thousand += "line " + QByteArray::number(i) + "\r\n";
        // Written after create(), so this content replaces whatever the launcher logged while it
        // was being created, and the count starts at exactly 1,000.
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
        // The list must drop the old lines together with the file, not just add the new one to
        // what it showed.
        auto* model = qobject_cast<QStringListModel*>(l.child<QListView>("LBlog")->model());
        QCOMPARE(model->stringList(), QStringList{QString::fromUtf8(lines.first())});
    }

    // Bounded in bytes too: a long line is written cut, a file over 8 MiB is started afresh
    // as one over 1,000 lines is.
    void logCapsInBytes_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("messageChars");
        QTest::addColumn<int>("lines");     // in the file after the entry
        // -1 marks a line that must come out whole, with its full message at the end.
        QTest::addColumn<int>("lastChars"); // of the entry's line
        // Fewer than 1,000 lines either way, so that only the bytes can count.
        const QByteArray line = QByteArray(9000, 'x') + "\r\n";
        // One old line and the entry make 2 lines.
        QTest::newRow("short line, small file") << QByteArray("old\r\n") << 10 << 2 << -1;
        // The stamp and " - Info: " take 28 characters, so 5,000 more would make 5,028; the line
        // is cut to 4,096, its closing ellipsis included.
        QTest::newRow("long line cut") << QByteArray("old\r\n") << 5000 << 2 << 4096;
        // 28 characters of prefix and 4,068 of message make exactly 4,096, which must stay whole
        // and get no ellipsis.
        QTest::newRow("line just at the bound") << QByteArray() << 4096 - 28 << 1 << 4096;
        // Each line is 9,002 bytes with its line end, so 950 of them make 8,551,900 bytes, above
        // the 8,388,608 of 8 MiB. Only the new entry remains.
        QTest::newRow("file over 8 MiB started afresh") << line.repeated(950) << 10 << 1 << -1;
        QTest::newRow("file under 8 MiB kept") << line.repeated(900) << 10 << 901 << -1;
    }
    void logCapsInBytes()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, messageChars);
        QFETCH(int, lines);
        QFETCH(int, lastChars);
        Launcher l;
        TMainForm* f = l.create();
        l.write("Kestrovane.log", before);
        // This character takes two bytes in UTF-8, so a cut that counted bytes instead of
        // characters would give a shorter line than the 4,096 expected.
        const QString message(messageChars, QChar(u'\u00e9'));
        f->log(message, 1);
        const QList<QByteArray> written = l.logLines();
        QCOMPARE(written.size(), lines);
        const QString last = QString::fromUtf8(written.last());
        if (lastChars < 0) {
            QVERIFY(last.endsWith(QStringLiteral(" - Info: ") + message));
        } else {
            QCOMPARE(last.size(), lastChars);
            QCOMPARE(last.endsWith(QChar(0x2026)), messageChars > 4096 - 28);
        }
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
        // An empty message is still an entry: the line is written with its level and nothing after
        // the space.
        QTest::newRow("empty info") << 1 << ""
                                    << " - Info: ";
        // Levels outside 1 to 3 write nothing, and the file must stay the same byte for byte.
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
        // Taken after create(), so lines already logged by then are left out of the comparison and
        // only the bytes added by this call are checked.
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

    // The cap is applied before the level is looked at. The 1,001 lines are over the limit, so the
    // file is emptied, yet level 0 adds no line and it reads back empty.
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
        // The last line has no line end here. It must get one before the entry is added, or "b"
        // and the new line would run together.
        QTest::newRow("CR only") << QByteArray("a\rb") << QByteArray("a\r\nb\r\n");
        // The literal is split because a hex escape takes in all hex digits that follow, and the
        // "a" would be read as part of \xBF.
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
        // The checks on the start and the end would miss a blank or doubled line between them; the
        // count allows exactly one line more than the old ones.
        QCOMPARE(after.count('\n'), kept.count('\n') + 1);
    }

    void midnightCarriesTheDateAlone_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("withTime");
        QTest::newRow("00:00:00") << QTime(0, 0, 0) << false;
        // Milliseconds do not count: the time is left out for the whole first second of the day.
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
        // Set after create(), so that the entry below is the one stamped with this time.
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
        // Only the plain space before the zone goes with it. The narrow no-break space before AP
        // belongs to the rest of the format and must survive.
        QTest::newRow("en_US") << "h:mm:ss\u202fAP t"
                               << "h:mm:ss\u202fAP";
        // With the zone in front, it is the space after it that has to go.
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
        // A null array leaves the file alone, while the "emptied" row passes an empty but non-null
        // one. The test therefore asks isNull(); isEmpty() would treat both rows alike.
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
        // The file was changed behind the launcher's back, so the list cannot simply append: it
        // has to take over the changed, missing or removed lines as well.
        f->log("shown at the end", 1);
        auto* view = l.child<QListView>("LBlog");
        const QStringList items = qobject_cast<QStringListModel*>(view->model())->stringList();
        QStringList file;
        for (const QByteArray& line : l.logLines())
            file.append(QString::fromUtf8(line));
        QCOMPARE(items, file);
        QVERIFY(items.last().endsWith(QStringLiteral(" - Info: shown at the end")));
        // A second entry builds on the list as the first one left it, so a list that came out of
        // step while catching up would show here.
        f->log("and one more", 1);
        file.clear();
        for (const QByteArray& line : l.logLines())
            file.append(QString::fromUtf8(line));
        QCOMPARE(qobject_cast<QStringListModel*>(view->model())->stringList(), file);
    }

    // The rewrite keeps a log's mode, but never writes through a link at its name (another
    // user may have planted it beside the program): the link is replaced by a file of the
    // launcher's, and the file it named stays as it was.
    void logRewriteKeepsModeNeverFollowsALink()
    {
        Launcher l;
        TMainForm* f = l.create();
        // Group may read but others may not, which tells a kept mode from the common default of a
        // newly created file.
        QVERIFY(QFile::setPermissions(l.path("Kestrovane.log"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        f->log("mode kept", 1);
        // Qt also reports the rights of the current user, so the User flags are expected although
        // only the Owner flags were set.
        QCOMPARE(QFile::permissions(l.path("Kestrovane.log")),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                     QFile::ReadGroup);

        l.write("notes.txt", "victim's notes\r\n");
        // QFile::link() does not overwrite an existing name, so the log has to go first.
        QVERIFY(QFile::remove(l.path("Kestrovane.log")));
        QVERIFY(QFile::link(l.path("notes.txt"), l.path("Kestrovane.log")));
        f->log("not through the link", 1);
        QVERIFY(!QFileInfo(l.path("Kestrovane.log")).isSymLink());
        // Only the end is compared; whether lines of the linked file are carried over is left
        // open.
        QVERIFY(l.read("Kestrovane.log").endsWith(" - Info: not through the link\r\n"));
        QCOMPARE(l.read("notes.txt"), QByteArray("victim's notes\r\n"));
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
        // Must be written before the folder is made immutable, after which no file can be created
        // in it.
        l.write("Kestrovane.clip", "[Commands]\r\nw=text;clip found\r\n");
        if (immutableFolder) {
            // Setting the flag needs a file system that supports it and sufficient rights; where
            // chattr fails, the row is skipped.
            if (QProcess::execute("chattr", {"+i", l.dir.path()}) != 0)
                QSKIP("the disk has no immutable flag");
        } else {
            // A folder at that name cannot be opened for writing, while other files beside it can
            // still be created.
            QVERIFY(QDir(l.dir.path()).mkdir("Kestrovane.log"));
        }
        // Clears the flag when the test function is left, also when a failed check returns early;
        // otherwise the folder could not be deleted. It is declared after l and so destroyed
        // before it, while l.dir still exists. An empty dir means there is nothing to undo.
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
        // Several entries fail to reach the file during the run, but the error is told once. The
        // history error names another path and is not counted.
        QCOMPARE(text.count(QStringLiteral("Error: Unable to create file \"") +
                            l.path("Kestrovane.log")),
                 1);
        // Fixes the order too: the errors come after the first prompt and before the first
        // command, and neither command adds another.
        QVERIFY2(
            text.endsWith(QStringLiteral("> \nError: Unable to create file \"") +
                          l.path("Kestrovane.log") + QStringLiteral("\": ") +
                          (immutableFolder ? "Operation not permitted" : "Is a directory") +
                          // The commands' history cannot be kept there either.
                          (immutableFolder ? QStringLiteral("\nError: Unable to create file \"") +
                                                 l.path("Kestrovane.history") +
                                                 QStringLiteral("\": Operation not permitted")
                                           : QString()) +
                          QStringLiteral("\nhi\nHello there!\nw\nclip found\n")),
            qPrintable(text));
        QCOMPARE(l.clipMemo()->toPlainText(), QStringLiteral("[Commands]\nw=text;clip found\n"));
        // The log view holds every line of the run.
        const QStringList shown =
            qobject_cast<QStringListModel*>(l.child<QListView>("LBlog")->model())->stringList();
        QVERIFY(shown.first().endsWith(QStringLiteral("*** Kestrovane program start ***")));
        QVERIFY(shown.last().endsWith(QStringLiteral(" - Info: ShowTExtAndCopy: clip found")));
        l.enter("exit");
        // The reports are checked after closing and again after destroy(), so that one raised only
        // during teardown is noticed as well.
        QCOMPARE(l.terminated, 1);
        QVERIFY(f->close());
        QVERIFY(kit::takeReports().isEmpty());
        l.destroy();
        QVERIFY(kit::takeReports().isEmpty());
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file, not
// in a header.
QTEST_MAIN(TestActivityLog)
#include "tst_activitylog.moc"
