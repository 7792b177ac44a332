// The launcher's console: Enter handling, built-in words, editing only the last line, history
// and undo. The clips lookup is tst_clipslookup's.

#include "LauncherTestKit.h"
#include "console/MemoLines.h"

#include <QTextBlock>

using kit::afterGreeting;
using kit::Launcher;

namespace {

const QString kDescription = QStringLiteral(
    "The software allows you to run internal and external commands to run programs and websites.");

} // namespace

class TestConsole : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kit::installPrompt(); }
    void init()
    {
        kit::takeReports();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void cleanup() { QVERIFY(kit::takeReports().isEmpty()); }

    // Each row types its lines (each followed by Enter) into a fresh console after the greeting.
    void typedLines_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("console"); // the text after the greeting
        QTest::addColumn<QStringList>("log"); // entries after start-up

        const QDateTime clock(QDate(2024, 3, 5), QTime(14, 7, 9));
        const QString time = kit::longTime(clock);
        const QString date = kit::shortDate(clock);
        auto exec = [](const QString& c) { return QStringLiteral("Info: ExecuteCommand: ") + c; };
        auto lookup = [](const QString& c) {
            return QStringLiteral("Info: RunExternalCommand: ") + c;
        };

        QTest::newRow("hi") << QStringList{"hi"} << "hi\nHello there!\n" << QStringList{exec("hi")};
        QTest::newRow("blanks and tabs around")
            << QStringList{" \t time \t"} << " \t time \t\n" + time + "\n"
            << QStringList{exec("time")};
        QTest::newRow("date") << QStringList{"date"} << "date\n" + date + "\n"
                              << QStringList{exec("date")};
        QTest::newRow("time now") << QStringList{"time now"}
                                  << "time now\nUnknown command: time now\n"
                                  << QStringList{exec("time now"), lookup("time now")};
        QTest::newRow("Hi is no built-in")
            << QStringList{"Hi"} << "Hi\nfrom the clips\n"
            << QStringList{exec("Hi"), lookup("Hi"),
                           "Info: The External Command found: External Command Type: text "
                           "External Command To Run: from the clips",
                           "Info: ShowTExtAndCopy: from the clips"};
        QTest::newRow("EXIT is no built-in")
            << QStringList{"EXIT"} << "EXIT\nUnknown command: EXIT\n"
            << QStringList{exec("EXIT"), lookup("EXIT")};
        QTest::newRow("about") << QStringList{"about"}
                               << "about\nKestrovane Version 1.1.31\n" + kDescription +
                                      "\nType help for more options.\n"
                               << QStringList{exec("about")};
        QTest::newRow("help")
            << QStringList{"help"}
            << "help\n" + kDescription +
                   "\nThe available commands are:\n[help] [about] [bye - Terminate Progeram] "
                   "[exit - Terminate Progeram] [cls - Clears the screen]\n[hi] [time - Current "
                   "time] [date - Current date] [list - show extenal commands]\n"
            << QStringList{exec("help")};
        QTest::newRow("me") << QStringList{"me"} << "me\nPelag Norrin " + date + "\n"
                            << QStringList{exec("me")};
        QTest::newRow("list") << QStringList{"list"}
                              << "list\n\nThis are your external commands:\nhi\nsite\nodd\n\n"
                              << QStringList{exec("list"), "Info: LoadIniKeysToMemo"};
        // Enter on an empty line runs nothing: a fresh line only.
        QTest::newRow("cls, then Enter on the empty memo") << QStringList{"cls", ""} << "\n"
                                                           << QStringList{exec("cls")};
        QTest::newRow("Enter again after a reply")
            << QStringList{"hi", "", ""} << "hi\nHello there!\n\n\n"
            << QStringList{exec("hi")};
        QTest::newRow("Enter on blanks") << QStringList{" \t "} << " \t \n" << QStringList{};
        QTest::newRow("exit") << QStringList{"exit"} << "exit\n" << QStringList{exec("exit")};
        QTest::newRow("bye") << QStringList{"bye"} << "bye\n" << QStringList{exec("bye")};
        // A command without a reply leaves a fresh line too: the next one is not glued to it.
        QTest::newRow("panel, then hi") << QStringList{"panel", "hi"} << "panel\nhi\nHello there!\n"
                                        << QStringList{exec("panel"), exec("hi")};
        QTest::newRow("unknown type, then hi")
            << QStringList{"odd", "hi"}
            << "odd\nUnknown clip type \"other\" for odd.\nhi\nHello there!\n"
            << QStringList{exec("odd"), lookup("odd"),
                           "Info: The External Command found: External Command Type: other "
                           "External Command To Run: x",
                           "Error: Unknown clip type \"other\" for odd.", exec("hi")};
        QTest::newRow("a wrapped long command is read whole")
            << QStringList{QString(600, QLatin1Char('z'))}
            << QString(600, QLatin1Char('z')) +
                   "\nUnknown command: " + QString(600, QLatin1Char('z')) + "\n"
            << QStringList{exec(QString(600, QLatin1Char('z'))),
                           lookup(QString(600, QLatin1Char('z')))};
    }
    void typedLines()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, console);
        QFETCH(QStringList, log);
        Launcher l;
        l.start("[Commands]\r\nhi=text;from the clips\r\nsite=site;x\r\nodd=other;x\r\n");
        const qsizetype before = l.logEntries().size();
        for (const QString& line : typed)
            l.enter(line);
        QCOMPARE(afterGreeting(l), console);
        QCOMPARE(l.logEntriesFrom(before), log);
        QTextCursor caret = l.console()->textCursor();
        QVERIFY(caret.atEnd());
    }

    void keypadEnterAndOtherKeys()
    {
        Launcher l;
        l.start();
        l.enter("hi", Qt::Key_Enter);
        QCOMPARE(afterGreeting(l), QStringLiteral("hi\nHello there!\n"));
        // Keys other than Enter reach the memo as usual.
        QTest::keyClicks(l.console(), QStringLiteral("ab"));
        QTest::keyClick(l.console(), Qt::Key_Backspace);
        QTest::keyClick(l.console(), Qt::Key_Space);
        QCOMPARE(afterGreeting(l), QStringLiteral("hi\nHello there!\na "));
        // Shift+Enter is Enter as well: no line break of the memo's own.
        QTest::keyClick(l.console(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(afterGreeting(l), QStringLiteral("hi\nHello there!\na \nUnknown command: a\n"));
    }

    void enterWithTheCaretInOlderText()
    {
        Launcher l;
        l.start();
        QTest::keyClicks(l.console(), QStringLiteral("hi"));
        QTextCursor c = l.console()->textCursor();
        c.setPosition(3);
        l.console()->setTextCursor(c);
        QTest::keyClick(l.console(), Qt::Key_Return);
        QCOMPARE(afterGreeting(l), QStringLiteral("hi\nHello there!\n"));
        QVERIFY(!l.console()->toPlainText().startsWith(QStringLiteral("Hel\n")));
        QVERIFY(l.console()->textCursor().atEnd());
    }

    // Only the line being typed can be edited. Each row types "ab" after a reply, puts the
    // caret (and the selection) at places counted back from the end, presses a key and finds
    // the line it expects, the reply above untouched.
    void outputCannotBeEdited_data()
    {
        QTest::addColumn<int>("caret");  // characters before the end
        QTest::addColumn<int>("anchor"); // -1: no selection
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("line");
        const int ctrl = int(Qt::ControlModifier);
        QTest::newRow("Backspace at the start") << 2 << -1 << int(Qt::Key_Backspace) << 0 << "ab";
        QTest::newRow("Ctrl+Backspace at the start")
            << 2 << -1 << int(Qt::Key_Backspace) << ctrl << "ab";
        QTest::newRow("Backspace on the line") << 1 << -1 << int(Qt::Key_Backspace) << 0 << "b";
        QTest::newRow("Backspace in the reply") << 5 << -1 << int(Qt::Key_Backspace) << 0 << "ab";
        QTest::newRow("Delete in the reply") << 5 << -1 << int(Qt::Key_Delete) << 0 << "ab";
        QTest::newRow("Delete of a selected reply") << 9 << 4 << int(Qt::Key_Delete) << 0 << "ab";
        QTest::newRow("Delete across the start") << 4 << 1 << int(Qt::Key_Delete) << 0 << "b";
        QTest::newRow("Cut of a selected reply") << 9 << 4 << int(Qt::Key_X) << ctrl << "ab";
        QTest::newRow("Cut across the start") << 4 << 0 << int(Qt::Key_X) << ctrl << "";
        QTest::newRow("typing in the reply") << 5 << -1 << int(Qt::Key_C) << 0 << "abc";
        QTest::newRow("typing over a selected reply") << 9 << 4 << int(Qt::Key_C) << 0 << "abc";
        QTest::newRow("paste in the reply") << 5 << -1 << int(Qt::Key_V) << ctrl << "abbefore";
    }
    void outputCannotBeEdited()
    {
        QFETCH(int, caret);
        QFETCH(int, anchor);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, line);
        Launcher l;
        l.start();
        l.enter(QStringLiteral("hi"));
        QTest::keyClicks(l.console(), QStringLiteral("ab"));
        QPlainTextEdit* memo = l.console();
        const int end = memo->document()->characterCount() - 1;
        QTextCursor c = memo->textCursor();
        c.setPosition(end - (anchor < 0 ? caret : anchor));
        c.setPosition(end - caret, anchor < 0 ? QTextCursor::MoveAnchor : QTextCursor::KeepAnchor);
        memo->setTextCursor(c);
        QTest::keyClick(memo, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(afterGreeting(l), QStringLiteral("hi\nHello there!\n") + line);
        // What Enter then runs is that line alone.
        QTest::keyClick(memo, Qt::Key_Return);
        QVERIFY(
            !l.logEntries().contains(QStringLiteral("Info: ExecuteCommand: Hello there!") + line));
    }

    // Up and Down on the line being typed recall the commands of this run, as a shell does;
    // elsewhere they move the caret.
    void history()
    {
        Launcher l;
        l.start();
        QPlainTextEdit* memo = l.console();
        const auto line = [memo] { return memo->document()->lastBlock().text(); };
        QTest::keyClick(memo, Qt::Key_Up); // nothing yet: nothing happens
        QCOMPARE(line(), QString());
        l.enter("hi");
        l.enter("date");
        l.enter("");
        l.enter("date"); // the same twice in a row: kept once
        QTest::keyClicks(memo, "dr");
        QTest::keyClick(memo, Qt::Key_Up);
        QCOMPARE(line(), QStringLiteral("date"));
        QTest::keyClick(memo, Qt::Key_Up);
        QCOMPARE(line(), QStringLiteral("hi"));
        QTest::keyClick(memo, Qt::Key_Up); // the oldest stays
        QCOMPARE(line(), QStringLiteral("hi"));
        QVERIFY(memo->textCursor().atEnd());
        QTest::keyClick(memo, Qt::Key_Down);
        QCOMPARE(line(), QStringLiteral("date"));
        QTest::keyClick(memo, Qt::Key_Down); // back to what was being typed
        QCOMPARE(line(), QStringLiteral("dr"));
        QTest::keyClick(memo, Qt::Key_Up);
        QTest::keyClick(memo, Qt::Key_Up);
        const QString before = memo->toPlainText();
        QTest::keyClick(memo, Qt::Key_Return); // a recalled command runs
        QCOMPARE(memo->toPlainText(), before + QStringLiteral("\nHello there!\n"));
        // Above the last line the caret moves as usual.
        const QString after = memo->toPlainText();
        QTextCursor c = memo->textCursor();
        c.movePosition(QTextCursor::PreviousBlock);
        memo->setTextCursor(c);
        const int last = memo->document()->blockCount() - 1;
        QTest::keyClick(memo, Qt::Key_Up);
        QCOMPARE(memo->textCursor().blockNumber(), last - 2);
        QTest::keyClick(memo, Qt::Key_Down);
        QTest::keyClick(memo, Qt::Key_Down);
        QCOMPARE(memo->textCursor().blockNumber(), last);
        QCOMPARE(memo->toPlainText(), after);
    }

    // Up recalls the commands of earlier runs too, from a file of the user's own beside the
    // settings; history=0 keeps none.
    void historyFromEarlierRuns_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("commands");     // typed in the first run
        QTest::addColumn<QString>("recalled"); // by Up in the second; empty: nothing
        QTest::addColumn<int>("kept");         // lines in the file
        QTest::newRow("kept") << QByteArray() << 3 << "c2" << 3;
        QTest::newRow("last 500") << QByteArray() << 600 << "c599" << 500;
        QTest::newRow("history=0") << QByteArray("[system]\r\nhistory=0\r\n") << 3 << "" << -1;
    }
    void historyFromEarlierRuns()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, commands);
        QFETCH(QString, recalled);
        QFETCH(int, kept);
        Launcher l;
        if (!settings.isEmpty())
            l.write("Kestrovane.sys", settings);
        l.start();
        for (int i = 0; i < commands; ++i)
            l.enter(QStringLiteral("c") + QString::number(i));
        l.destroy();
        const QString file = l.path("Kestrovane.history");
        if (kept < 0) {
            QVERIFY(!QFileInfo::exists(file));
        } else {
            QCOMPARE(l.read("Kestrovane.history").count('\n'), kept);
            // Read and written by the user alone (the user, group and other bits).
            QCOMPARE(QFile::permissions(file) & 0x0FFF, QFile::ReadUser | QFile::WriteUser);
        }
        l.start();
        QTest::keyClick(l.console(), Qt::Key_Up);
        QCOMPARE(MemoLines(l.console()).input(), recalled);
    }

    void exitEndsTheLoopWithoutClosing()
    {
        Launcher l;
        l.start();
        l.enter("exit");
        QCOMPARE(l.terminated, 1);
        QVERIFY(l.form->isVisible());
        QVERIFY(!l.exists("Kestrovane.sys"));
    }

    void meGoesToTheClipboard()
    {
        Launcher l;
        l.start();
        l.enter("me");
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Pelag Norrin ") + kit::shortDate(l.clock));
    }

    // The program's output cannot be undone: neither the greeting nor a reply nor a command that
    // was run. Only the user's typing since then can.
    void outputCannotBeUndone_data()
    {
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("greeting") << QStringList{};
        QTest::newRow("reply") << QStringList{"hi"};
        QTest::newRow("no reply") << QStringList{"panel"};
        QTest::newRow("list") << QStringList{"list"};
        QTest::newRow("unknown, then a reply") << QStringList{"nosuch", "hi"};
        QTest::newRow("cls") << QStringList{"hi", "cls"};
        QTest::newRow("Enter on an empty line") << QStringList{"hi", ""};
    }
    void outputCannotBeUndone()
    {
        QFETCH(QStringList, commands);
        Launcher l;
        l.start();
        for (const QString& c : commands)
            l.enter(c);
        QPlainTextEdit* memo = l.console();
        const QString transcript = memo->toPlainText();
        QTest::keyClicks(memo, "typo");
        QCOMPARE(memo->toPlainText(), transcript + "typo");
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(memo->toPlainText(), transcript);
        QVERIFY(!memo->document()->isUndoAvailable());
    }
};

QTEST_MAIN(TestConsole)
#include "tst_console.moc"
