// The launcher's console: Enter handling, built-in words, the clips lookup and external actions.

#include "LauncherTestKit.h"
#include "console/MemoLines.h"

#include <QTextBlock>

using kit::Launcher;

namespace {

const QString kDescription = QStringLiteral(
    "The software allows you to run internal and external commands to run programs and websites.");

// The console's text after the greeting lines.
QString afterGreeting(const Launcher& l)
{
    // The raw text: toPlainText() would turn no-break spaces into blanks.
    QString text = l.console()->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const QString mark = QStringLiteral("Version 1.1.31> \n");
    const qsizetype at = text.indexOf(mark);
    return at < 0 ? text : text.mid(at + mark.size());
}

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

    // One clips file, one typed word: which action was asked for, and what the console shows.
    void clipsLookup_data()
    {
        QTest::addColumn<QByteArray>("clips");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("shellOpened");
        QTest::addColumn<QStringList>("documents");
        QTest::addColumn<QString>("console");   // lines after the typed word
        QTest::addColumn<QString>("clipboard"); // after the command

        const QByteArray notepad("[Commands]\r\nNotepad=run;notepad.exe\r\n");
        QTest::newRow("run") << notepad << "notepad" << QStringList{"notepad.exe"} << QStringList{}
                             << ""
                             << "before";
        QTest::newRow("run, key in capitals")
            << notepad << "NOTEPAD" << QStringList{"notepad.exe"} << QStringList{} << ""
            << "before";
        // The command is all that follows the first ';'.
        QTest::newRow("run, second ; kept")
            << QByteArray("[Commands]\nn=run;notepad.exe;extra\n") << "n"
            << QStringList{"notepad.exe;extra"} << QStringList{} << ""
            << "before";
        QTest::newRow("text with ;") << QByteArray("[Commands]\nt=text;first;second\n") << "t"
                                     << QStringList{} << QStringList{} << "first;second\n"
                                     << "first;second";
        QTest::newRow("note with ; and blanks")
            << QByteArray("[Commands]\nnote=text;buy milk; eggs; bread\n") << "note"
            << QStringList{} << QStringList{} << "buy milk; eggs; bread\n"
            << "buy milk; eggs; bread";
        QTest::newRow("site with ; in the address")
            << QByteArray("[Commands]\nw=site;https://example.org/p;jsessionid=42?a=1;b=2\n") << "w"
            << QStringList{} << QStringList{"https://example.org/p;jsessionid=42?a=1;b=2"}
            << "Opening: https://example.org/p;jsessionid=42?a=1;b=2\n"
            << "before";
        // A type that is none of the three says so.
        QTest::newRow("no ;: a type without command")
            << QByteArray("[Commands]\nn=notepad.exe\n") << "n" << QStringList{} << QStringList{}
            << "Unknown clip type \"notepad.exe\" for n.\n"
            << "before";
        QTest::newRow("blanks next to ;")
            << QByteArray("[Commands]\nn=run ; notepad.exe\n") << "n" << QStringList{}
            << QStringList{} << "Unknown clip type \"run \" for n.\n"
            << "before";
        QTest::newRow("quoted value") << QByteArray("[Commands]\nn=\"run;notepad.exe\"\n") << "n"
                                      << QStringList{"notepad.exe"} << QStringList{} << ""
                                      << "before";
        QTest::newRow("run; with nothing after")
            << QByteArray("[Commands]\nn=run;\n") << "n" << QStringList{""} << QStringList{} << ""
            << "before";
        QTest::newRow("empty value") << QByteArray("[Commands]\nn=\n") << "n" << QStringList{}
                                     << QStringList{} << "Unknown command: n\n"
                                     << "before";
        QTest::newRow("two keys of one name")
            << QByteArray("[Commands]\nn=run;first\nN=run;second\n") << "n" << QStringList{"first"}
            << QStringList{} << ""
            << "before";
        QTest::newRow("two Commands sections")
            << QByteArray("[Commands]\na=run;first\n[commands]\nb=run;second\n") << "b"
            << QStringList{} << QStringList{} << "Unknown command: b\n"
            << "before";
        QTest::newRow("key of another section")
            << QByteArray("[Other]\nn=run;x\n[Commands]\n") << "n" << QStringList{} << QStringList{}
            << "Unknown command: n\n"
            << "before";
        QTest::newRow("word beginning with ;")
            << QByteArray("[Commands]\n;n=run;x\n") << ";n" << QStringList{} << QStringList{}
            << "Unknown command: ;n\n"
            << "before";
        QTest::newRow("unknown type") << QByteArray("[Commands]\nn=Run;x\n") << "N" << QStringList{}
                                      << QStringList{} << "Unknown clip type \"Run\" for N.\n"
                                      << "before";
        // A clip whose command holds {q} takes the rest of the line as its argument.
        const QByteArray search("[Commands]\ng=site;https://www.google.com/search?q={q}\n"
                                "sig=text;Dear {q}, thanks\nmy notes=text;whole line\n"
                                "w=site;https://example.org\n");
        QTest::newRow("argument in the query")
            << search << "g c++ & x" << QStringList{}
            << QStringList{"https://www.google.com/search?q=c%2B%2B+%26+x"}
            << "Opening: https://www.google.com/search?q=c%2B%2B+%26+x\n"
            << "before";
        QTest::newRow("argument clip alone: the address's root")
            << search << "g" << QStringList{} << QStringList{"https://www.google.com/"}
            << "Opening: https://www.google.com/\n"
            << "before";
        QTest::newRow("argument in a text") << search << "sig Ana & Bo" << QStringList{}
                                            << QStringList{} << "Dear Ana & Bo, thanks\n"
                                            << "Dear Ana & Bo, thanks";
        QTest::newRow("a key with a blank, whole")
            << search << "my notes" << QStringList{} << QStringList{} << "whole line\n"
            << "whole line";
        QTest::newRow("a clip without {q} takes no argument")
            << search << "w extra" << QStringList{} << QStringList{} << "Unknown command: w extra\n"
            << "before";
        QTest::newRow("site opened")
            << QByteArray("[Commands]\ns=site;https://example.org/a b\n") << "s" << QStringList{}
            << QStringList{"https://example.org/a b"} << "Opening: https://example.org/a b\n"
            << "before";
        QTest::newRow("site empty") << QByteArray("[Commands]\ns=site;\n") << "s" << QStringList{}
                                    << QStringList{""} << "Failed to open: \n"
                                    << "before";
        QTest::newRow("text empty")
            << QByteArray("[Commands]\nt=text;\n") << "t" << QStringList{} << QStringList{} << "\n"
            << "";
        QTest::newRow("Hebrew and emoji")
            << QByteArray("[Commands]\n\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D=text;\xD7\xA2\xD7\x95\xD7"
                          "\x9C\xD7\x9D \xF0\x9F\x8E\x89\n")
            << QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D") << QStringList{}
            << QStringList{}
            << QString::fromUtf8("\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D \xF0\x9F\x8E\x89\n")
            << QString::fromUtf8("\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D \xF0\x9F\x8E\x89");
        QTest::newRow("accents to the shell")
            << QByteArray("[Commands]\ncaf\xC3\xA9=run;/opt/\xC3\xA9t\xC3\xA9/app\n")
            << QString::fromUtf8("caf\xC3\xA9")
            << QStringList{QString::fromUtf8("/opt/\xC3\xA9t\xC3\xA9/app")} << QStringList{} << ""
            << "before";
        QTest::newRow("no-break space kept") << QByteArray("[Commands]\nt=text;a\xC2\xA0"
                                                           "b\n")
                                             << "t" << QStringList{} << QStringList{}
                                             << QString::fromUtf8("a\xC2\xA0"
                                                                  "b\n")
                                             << QString::fromUtf8("a\xC2\xA0"
                                                                  "b");
    }
    void clipsLookup()
    {
        QFETCH(QByteArray, clips);
        QFETCH(QString, word);
        QFETCH(QStringList, shellOpened);
        QFETCH(QStringList, documents);
        QFETCH(QString, console);
        QFETCH(QString, clipboard);
        Launcher l;
        l.start(clips);
        l.enter(word);
        QStringList opened, docs;
        for (const std::string& s : l.calls->shellOpened)
            opened.append(QString::fromStdString(s));
        for (const std::string& s : l.calls->documents)
            docs.append(QString::fromStdString(s));
        QCOMPARE(opened, shellOpened);
        QCOMPARE(docs, documents);
        // With or without a reply, the caret ends on a fresh line.
        QCOMPARE(afterGreeting(l), word + QLatin1Char('\n') + console);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }

    // A text far longer than a screen line, the next command after it, and the whole console
    // copied out: the text comes back as the one line it is.
    void longTextClip()
    {
        const QString text = QStringLiteral("0123456789 ").repeated(2000).trimmed();
        Launcher l;
        l.start("[Commands]\r\nbig=text;" + text.toUtf8() + "\r\n");
        l.enter("big");
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        l.enter("hi");
        l.console()->selectAll();
        l.console()->copy();
        QVERIFY(QGuiApplication::clipboard()->text().endsWith("\nbig\n" + text +
                                                              "\nhi\nHello there!\n"));
    }

    // A command that cannot start says so, with the reason, and logs it.
    void runFailureSaysWhy()
    {
        Launcher l;
        l.calls->runFailure = "no such program, file, folder or address";
        l.start("[Commands]\r\nn=run;notepad.exe\r\n");
        l.enter("n");
        const QString line =
            QStringLiteral("Failed to run: notepad.exe (no such program, file, folder or address)");
        QCOMPARE(afterGreeting(l), QStringLiteral("n\n") + line + QStringLiteral("\n"));
        QCOMPARE(l.logEntries().last(), QStringLiteral("Error: ") + line);
    }

    void siteRefused()
    {
        Launcher l;
        l.calls->acceptDocuments = false;
        l.start("[Commands]\ns=site;/no/such/thing\n");
        l.enter("s");
        QCOMPARE(afterGreeting(l), QStringLiteral("s\nFailed to open: /no/such/thing\n"));
        QVERIFY(!l.logEntries().contains(QStringLiteral("Info: Failed to open: /no/such/thing")));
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

    void lookupLogLines()
    {
        Launcher l;
        l.start("[Commands]\nn=run;notepad.exe\ns=site;https://example.org\nx=odd;thing\n");
        const qsizetype before = l.logEntries().size();
        for (const char* word : {"n", "s", "x"})
            l.enter(word);
        QCOMPARE(l.logEntriesFrom(before),
                 QStringList({
                     "Info: ExecuteCommand: n",
                     "Info: RunExternalCommand: n",
                     "Info: The External Command found: External Command Type: run External "
                     "Command To Run: notepad.exe",
                     "Info: RunExternalApplication: notepad.exe",
                     "Info: ExecuteCommand: s",
                     "Info: RunExternalCommand: s",
                     "Info: The External Command found: External Command Type: site External "
                     "Command To Run: https://example.org",
                     "Info: OpenWebsite: https://example.org",
                     "Info: ExecuteCommand: x",
                     "Info: RunExternalCommand: x",
                     "Info: The External Command found: External Command Type: odd External "
                     "Command To Run: thing",
                     "Error: Unknown clip type \"odd\" for x.",
                 }));
    }

    void list_data()
    {
        QTest::addColumn<QByteArray>("clips");
        QTest::addColumn<QString>("keys"); // the lines between the heading and the last empty line

        QTest::newRow("no sections") << QByteArray("; only a comment\n") << "";
        QTest::newRow("empty file") << QByteArray("") << "";
        QTest::newRow("all sections, file order")
            << QByteArray("[Commands]\nb=run;x\na=run;y\n[Other]\nz=1\n") << "b\na\nz\n";
        QTest::newRow("duplicate keys listed twice")
            << QByteArray("[Commands]\nn=run;1\nn=run;2\n") << "n\nn\n";
        QTest::newRow("duplicate sections: the first one twice")
            << QByteArray("[Commands]\na=1\n[x]\nq=2\n[COMMANDS]\nb=3\n") << "a\nq\na\n";
        QTest::newRow("comments left out, line without = is empty")
            << QByteArray("[Commands]\n;hidden=1\nloose line\nk=2\n") << "\nk\n";
        QTest::newRow("empty section") << QByteArray("[Commands]\n[Two]\nt=1\n") << "t\n";
    }
    void list()
    {
        QFETCH(QByteArray, clips);
        QFETCH(QString, keys);
        Launcher l;
        l.start(clips);
        l.enter("list");
        QCOMPARE(afterGreeting(l), QStringLiteral("list\n\nThis are your external commands:\n") +
                                       keys + QStringLiteral("\n"));
    }

    void getStrPos_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("field");
        QTest::newRow("a;;b 0") << "a;;b" << 0 << "a";
        QTest::newRow("a;;b 1") << "a;;b" << 1 << "";
        QTest::newRow("a;;b 2") << "a;;b" << 2 << "b";
        QTest::newRow("a;;b 3") << "a;;b" << 3 << "";
        QTest::newRow("no separator 0") << "abc" << 0 << "abc";
        QTest::newRow("no separator 1") << "abc" << 1 << "";
        QTest::newRow("separator only 0") << ";" << 0 << "";
        QTest::newRow("separator only 1") << ";" << 1 << "";
        QTest::newRow("blanks kept") << " run ; x " << 1 << " x ";
        QTest::newRow("empty") << "" << 0 << "";
        QTest::newRow("far beyond") << "a;b" << 2147483647 << "";
        QTest::newRow("negative") << "a;b" << -1 << "";
    }
    void getStrPos()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        QFETCH(QString, field);
        Launcher l;
        TMainForm* f = l.create();
        const QString got = f->GetStrPos(text, QLatin1Char(';'), number);
        QCOMPARE(got, field);
    }
};

QTEST_MAIN(TestConsole)
#include "tst_console.moc"
