// The launcher's command line: what each argument asks for, and that nothing unknown starts it.
#include "cli/LauncherCommandLine.h"

#include <QtTest>

using launchercli::Request;

// Passes argument lists straight to launchercli::parse, which returns an action and, for Wrong,
// the argument at fault. Nothing is started, and the fixed texts for version and usage are checked
// apart from the parsing.
class TestLauncherCommandLine : public QObject
{
    Q_OBJECT
private slots:
    // The action is stored as an int, so its enum needs no metatype registration. Except for
    // Wrong, the last column stays empty.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("wrong");
        QTest::newRow("none") << QStringList{} << int(Request::Run) << "";
        QTest::newRow("--help") << QStringList{"--help"} << int(Request::Help) << "";
        QTest::newRow("-h") << QStringList{"-h"} << int(Request::Help) << "";
        QTest::newRow("--version") << QStringList{"--version"} << int(Request::Version) << "";
        QTest::newRow("--toggle") << QStringList{"--toggle"} << int(Request::Toggle) << "";
        QTest::newRow("unknown option")
            << QStringList{"--nosuch"} << int(Request::Wrong) << "--nosuch";
        QTest::newRow("a word") << QStringList{"notes"} << int(Request::Wrong) << "notes";
        QTest::newRow("letter case") << QStringList{"--HELP"} << int(Request::Wrong) << "--HELP";
        // One request is allowed at a time. Both arguments are known, but the second is the one
        // reported.
        QTest::newRow("two requests")
            << QStringList{"--toggle", "--version"} << int(Request::Wrong) << "--version";
        // A valid first argument does not hide a bad one after it: the whole list is checked
        // before Help is granted.
        QTest::newRow("known, then unknown")
            << QStringList{"--help", "-x"} << int(Request::Wrong) << "-x";
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        const Request request = launchercli::parse(arguments);
        QTEST(int(request.action), "action");
        QTEST(request.wrong, "wrong");
    }
    void texts()
    {
        // The version is written out here, so this line must change with each new version.
        QCOMPARE(launchercli::versionLine(), QStringLiteral("Kestrovane 1.1.31\n"));
        QVERIFY(launchercli::usage().startsWith(QStringLiteral("Usage: Kestrovane ")));
        QVERIFY(launchercli::usage().contains(QStringLiteral("--toggle")));
    }
};

QTEST_GUILESS_MAIN(TestLauncherCommandLine)
#include "tst_launchercommandline.moc"
