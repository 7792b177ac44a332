// The clips lookup from the console: which action a word asks for, what the console and the log
// show, the list of clips and the field splitting of a clip's value.

#include "LauncherTestKit.h"

using kit::afterGreeting;
using kit::Launcher;

// Each test makes a Launcher, starts it with the bytes of a clips file and enters words as a user
// would. What the launcher asked the system to open is read from l.calls, and what it showed from
// the console, the log and the clipboard. The table of clipsLookup covers the file format and the
// three clip types; later tests cover failures, the log, the list and the field splitting.
class TestClipsLookup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kit::installPrompt(); }
    // Reports left from earlier are thrown away, so that cleanup() judges just this test. The text
    // "before" on the clipboard lets a row tell a clip that leaves it alone from one that
    // overwrites it.
    void init()
    {
        kit::takeReports();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    // Any report during a test fails it, even if all its own comparisons passed.
    void cleanup() { QVERIFY(kit::takeReports().isEmpty()); }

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
        // A run clip that starts says nothing on the console and leaves the clipboard as it was.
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
        // Only the first ; separates the type from the text. A text clip both shows its text and
        // copies it, but the line break is only on the console.
        QTest::newRow("text with ;") << QByteArray("[Commands]\nt=text;first;second\n") << "t"
                                     << QStringList{} << QStringList{} << "first;second\n"
                                     << "first;second";
        QTest::newRow("note with ; and blanks")
            << QByteArray("[Commands]\nnote=text;buy milk; eggs; bread\n") << "note"
            << QStringList{} << QStringList{} << "buy milk; eggs; bread\n"
            << "buy milk; eggs; bread";
        // Sites go to the documents list, not to shellOpened, and keep every ; of their address.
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
        // The type is compared with its blank, so "run " is not run. The quotes in the message
        // make the blank visible.
        QTest::newRow("blanks next to ;")
            << QByteArray("[Commands]\nn=run ; notepad.exe\n") << "n" << QStringList{}
            << QStringList{} << "Unknown clip type \"run \" for n.\n"
            << "before";
        // The quotes around the whole value are taken off before it is split; otherwise the type
        // would be "run with a leading quote.
        QTest::newRow("quoted value") << QByteArray("[Commands]\nn=\"run;notepad.exe\"\n") << "n"
                                      << QStringList{"notepad.exe"} << QStringList{} << ""
                                      << "before";
        // The type is present, so the empty command is still passed to the shell.
        QTest::newRow("run; with nothing after")
            << QByteArray("[Commands]\nn=run;\n") << "n" << QStringList{""} << QStringList{} << ""
            << "before";
        // An empty value is treated like a key that does not exist, unlike "run;" above, which has
        // a type.
        QTest::newRow("empty value") << QByteArray("[Commands]\nn=\n") << "n" << QStringList{}
                                     << QStringList{} << "Unknown command: n\n"
                                     << "before";
        // Keys are compared without regard to case, so n and N are one name, and the first line
        // wins.
        QTest::newRow("two keys of one name")
            << QByteArray("[Commands]\nn=run;first\nN=run;second\n") << "n" << QStringList{"first"}
            << QStringList{} << ""
            << "before";
        // Section names ignore case as well. Only the first section of that name is searched, so b
        // in the second is not found.
        QTest::newRow("two Commands sections")
            << QByteArray("[Commands]\na=run;first\n[commands]\nb=run;second\n") << "b"
            << QStringList{} << QStringList{} << "Unknown command: b\n"
            << "before";
        QTest::newRow("key of another section")
            << QByteArray("[Other]\nn=run;x\n[Commands]\n") << "n" << QStringList{} << QStringList{}
            << "Unknown command: n\n"
            << "before";
        // A line that begins with ; is a comment, so it cannot define a key, even if the same text
        // is typed.
        QTest::newRow("word beginning with ;")
            << QByteArray("[Commands]\n;n=run;x\n") << ";n" << QStringList{} << QStringList{}
            << "Unknown command: ;n\n"
            << "before";
        // Types do respect case although keys do not: N finds n, but "Run" is not run. The message
        // repeats the word as it was typed.
        QTest::newRow("unknown type") << QByteArray("[Commands]\nn=Run;x\n") << "N" << QStringList{}
                                      << QStringList{} << "Unknown clip type \"Run\" for N.\n"
                                      << "before";
        // A clip whose command holds {q} takes the rest of the line as its argument.
        const QByteArray search("[Commands]\ng=site;https://www.google.com/search?q={q}\n"
                                "sig=text;Dear {q}, thanks\nmy notes=text;whole line\n"
                                "w=site;https://example.org\n");
        // The line is split at its first blank: "g" is the key, and all the rest, blanks included,
        // is the argument.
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
        // "my notes" is found as a whole key. Splitting at the blank without trying the whole line
        // would look for a clip "my".
        QTest::newRow("a key with a blank, whole")
            << search << "my notes" << QStringList{} << QStringList{} << "whole line\n"
            << "whole line";
        // The clip w exists, but without {q} the extra word makes the whole line an unknown
        // command, so nothing is opened.
        QTest::newRow("a clip without {q} takes no argument")
            << search << "w extra" << QStringList{} << QStringList{} << "Unknown command: w extra\n"
            << "before";
        QTest::newRow("site opened")
            << QByteArray("[Commands]\ns=site;https://example.org/a b\n") << "s" << QStringList{}
            << QStringList{"https://example.org/a b"} << "Opening: https://example.org/a b\n"
            << "before";
        // The empty address is still asked for once, and its refusal is what the console reports.
        QTest::newRow("site empty") << QByteArray("[Commands]\ns=site;\n") << "s" << QStringList{}
                                    << QStringList{""} << "Failed to open: \n"
                                    << "before";
        // An empty text is still copied, so the clipboard goes from "before" to empty, and the
        // console shows an empty line.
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
        // The no-break space must not turn into a plain blank. The literals are split before the b
        // because b is a hex digit and would be read as part of the escape \xA0.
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
        // Both lists are compared in every row, so a clip that opens the right thing in the wrong
        // way fails too.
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
        // 2000 times 11 characters, less the blank trimmed from the end, make 21,999 characters in
        // one line.
        const QString text = QStringLiteral("0123456789 ").repeated(2000).trimmed();
        Launcher l;
        l.start("[Commands]\r\nbig=text;" + text.toUtf8() + "\r\n");
        l.enter("big");
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        l.enter("hi");
        l.console()->selectAll();
        l.console()->copy();
        // The console wraps the text on screen, but the copy must hold no extra line breaks.
        // endsWith leaves room for the greeting, and the leading line break makes sure that "big"
        // starts a line of its own.
        QVERIFY(QGuiApplication::clipboard()->text().endsWith("\nbig\n" + text +
                                                              "\nhi\nHello there!\n"));
    }

    // A command that cannot start says so, with the reason, and logs it.
    void runFailureSaysWhy()
    {
        Launcher l;
        // Makes the request to run fail with this reason; the launcher has to put it in brackets
        // after the command.
        l.calls->runFailure = "no such program, file, folder or address";
        l.start("[Commands]\r\nn=run;notepad.exe\r\n");
        l.enter("n");
        const QString line =
            QStringLiteral("Failed to run: notepad.exe (no such program, file, folder or address)");
        QCOMPARE(afterGreeting(l), QStringLiteral("n\n") + line + QStringLiteral("\n"));
        // The same line goes to the log as an error, as its last entry.
        QCOMPARE(l.logEntries().last(), QStringLiteral("Error: ") + line);
    }

    void siteRefused()
    {
        Launcher l;
        l.calls->acceptDocuments = false;
        l.start("[Commands]\ns=site;/no/such/thing\n");
        l.enter("s");
        QCOMPARE(afterGreeting(l), QStringLiteral("s\nFailed to open: /no/such/thing\n"));
        // The refusal is shown on the console but must not be logged as mere information.
        QVERIFY(!l.logEntries().contains(QStringLiteral("Info: Failed to open: /no/such/thing")));
    }

    void lookupLogLines()
    {
        Launcher l;
        l.start("[Commands]\nn=run;notepad.exe\ns=site;https://example.org\nx=odd;thing\n");
        // Counted after the start, so that start-up entries stay out of the comparison.
        const qsizetype before = l.logEntries().size();
        for (const char* word : {"n", "s", "x"})
            l.enter(word);
        // Each word leaves its command line, the lookup and the clip found, split into type and
        // command. Then the ways part: run and site log the action they take, while the unknown
        // type ends in an error. The entries are compared as a whole list, so one more or one less
        // fails.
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
        // With no keys at all, the heading and the closing empty line are still printed.
        QTest::newRow("empty file") << QByteArray("") << "";
        // The list covers every section, though only the clips under [Commands] can be run by
        // name. Section names are not shown, and the keys keep the file's order instead of being
        // sorted.
        QTest::newRow("all sections, file order")
            << QByteArray("[Commands]\nb=run;x\na=run;y\n[Other]\nz=1\n") << "b\na\nz\n";
        QTest::newRow("duplicate keys listed twice")
            << QByteArray("[Commands]\nn=run;1\nn=run;2\n") << "n\nn\n";
        // Each header is listed by looking its name up again, which finds the first section of
        // that name. So a appears twice and b not at all.
        QTest::newRow("duplicate sections: the first one twice")
            << QByteArray("[Commands]\na=1\n[x]\nq=2\n[COMMANDS]\nb=3\n") << "a\nq\na\n";
        // A comment leaves no trace, but a line without = gives an empty key and so an empty line
        // before k.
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

    // Fields are counted from 0, and two separators in a row enclose an empty field. A number past
    // the last field gives an empty string too, so the result does not tell an empty field from a
    // missing one.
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
        // The largest 32-bit int: code that adds one to the number before comparing would
        // overflow.
        QTest::newRow("far beyond") << "a;b" << 2147483647 << "";
        QTest::newRow("negative") << "a;b" << -1 << "";
    }
    void getStrPos()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        QFETCH(QString, field);
        Launcher l;
        // The splitting is a method of the form, so a form is needed, but it is created without a
        // clips file being started.
        TMainForm* f = l.create();
        const QString got = f->GetStrPos(text, QLatin1Char(';'), number);
        QCOMPARE(got, field);
    }
};

// A full application is needed here, since these tests use the system clipboard and the launcher's
// form.
QTEST_MAIN(TestClipsLookup)
#include "tst_clipslookup.moc"
