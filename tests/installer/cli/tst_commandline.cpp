// The installer's command line: every option, their combinations, and what is refused.
#include "cli/CommandLine.h"

#include <QtTest>

// Feeds argument lists to parseSetupArguments and compares the SetupCommand that comes back, then
// checks the two functions around it: decodeArguments, which turns the raw bytes into the strings
// the parser reads, and setupUsage, the help text. Most tests are tables: Qt Test calls the slot
// ending in _data first, then the slot of the same name once for each row. Nothing is shared
// between tests, so they can run in any order or alone. A new option needs accepted and refused
// rows here as well as an entry in the usage test.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Rows that expect BadArguments fill the last three columns only because a row must be
    // complete; parse() returns before comparing them.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("noShortcut");
        QTest::addColumn<QString>("folder");

        // Plain ints, because a row's value must have exactly its column's type: an enumerator
        // streamed directly would not fit the int column.
        const int wizard = SetupCommand::Wizard, help = SetupCommand::Help,
                  install = SetupCommand::Install, update = SetupCommand::Update,
                  uninstall = SetupCommand::Uninstall, bad = SetupCommand::BadArguments;
        QTest::newRow("nothing: the wizard") << QStringList{} << wizard << false << false << "";
        QTest::newRow("--help") << QStringList{"--help"} << help << false << false << "";
        QTest::newRow("-h") << QStringList{"-h"} << help << false << false << "";
        // A long name may have one dash or two; "-silent" is not taken apart into single letters.
        QTest::newRow("--silent") << QStringList{"--silent"} << install << true << false << "";
        QTest::newRow("-silent") << QStringList{"-silent"} << install << true << false << "";
        // --silent by itself means install; --update beside it changes the mode and leaves silent
        // set.
        QTest::newRow("--silent --update")
            << QStringList{"--silent", "--update"} << update << true << false << "";
        // The order of options does not matter, and the space in the folder is kept.
        QTest::newRow("all install options")
            << QStringList{"--no-shortcut", "--dir", "/opt/My App", "--silent"} << install << true
            << true << "/opt/My App";
        // The value may also follow an equals sign. A relative folder comes out as given, not made
        // absolute.
        QTest::newRow("--dir=") << QStringList{"--silent", "--update", "--dir=rel/x"} << update
                                << true << false << "rel/x";
        // Unlike install and update, uninstall is a mode without --silent too.
        QTest::newRow("--uninstall")
            << QStringList{"--uninstall"} << uninstall << false << false << "";
        QTest::newRow("--uninstall --silent --dir")
            << QStringList{"--uninstall", "--silent", "--dir", "/x"} << uninstall << true << false
            << "/x";

        // --log is the one install option here that may stand without --silent: it leaves the
        // wizard as the mode, where --dir or --force alone is refused.
        QTest::newRow("--log alone: the wizard")
            << QStringList{"--log", "/tmp/setup.log"} << wizard << false << false << "";
        QTest::newRow("--silent --force --log")
            << QStringList{"--silent", "--force", "--log", "x.log"} << install << true << false
            << "";
        QTest::newRow("--uninstall --log")
            << QStringList{"--uninstall", "--log", "x.log"} << uninstall << false << false << "";

        QTest::newRow("unknown option") << QStringList{"--quiet"} << bad << false << false << "";
        QTest::newRow("Windows spelling") << QStringList{"/SILENT"} << bad << false << false << "";
        QTest::newRow("positional") << QStringList{"--silent", "x"} << bad << false << false << "";
        // A missing value and an empty one are both errors, so an empty folder in the result means
        // that --dir was not given.
        QTest::newRow("--dir without a value")
            << QStringList{"--silent", "--dir"} << bad << false << false << "";
        QTest::newRow("--dir empty")
            << QStringList{"--silent", "--dir="} << bad << false << false << "";
        // Repeats are refused, even of a flag that would change nothing; no value silently wins
        // over another.
        QTest::newRow("--dir twice")
            << QStringList{"--silent", "--dir", "/a", "--dir", "/b"} << bad << false << false << "";
        QTest::newRow("--silent twice")
            << QStringList{"--silent", "--silent"} << bad << false << false << "";
        QTest::newRow("value on a flag")
            << QStringList{"--silent=yes"} << bad << false << false << "";
        // Without --silent these options are refused rather than dropped on the way to the wizard.
        QTest::newRow("--update alone") << QStringList{"--update"} << bad << false << false << "";
        QTest::newRow("--dir alone") << QStringList{"--dir", "/x"} << bad << false << false << "";
        QTest::newRow("--no-shortcut alone")
            << QStringList{"--no-shortcut"} << bad << false << false << "";
        // --silent is present so that the clash of the two modes is what gets refused: --update
        // without it would be an error already.
        QTest::newRow("--uninstall --update")
            << QStringList{"--uninstall", "--update", "--silent"} << bad << false << false << "";
        QTest::newRow("--uninstall --no-shortcut")
            << QStringList{"--uninstall", "--no-shortcut"} << bad << false << false << "";
        QTest::newRow("--force alone") << QStringList{"--force"} << bad << false << false << "";
        QTest::newRow("--uninstall --force")
            << QStringList{"--uninstall", "--silent", "--force"} << bad << false << false << "";
        QTest::newRow("--log without a file")
            << QStringList{"--silent", "--log"} << bad << false << false << "";
        // --help has to be the only argument.
        QTest::newRow("--help with others")
            << QStringList{"--help", "--silent"} << bad << false << false << "";
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, mode);
        // The parser expects the program name in front, as in argv, so each test adds one.
        const SetupCommand c = parseSetupArguments(QStringList{"setup"} + arguments);
        QCOMPARE(int(c.mode), mode);
        // An error text is there exactly when the arguments are refused: a refusal without a
        // message fails here, and so does a message on an accepted line.
        QCOMPARE(c.error.isEmpty(), mode != SetupCommand::BadArguments);
        if (mode == SetupCommand::BadArguments)
            return;
        QTEST(c.silent, "silent");
        QTEST(c.noShortcut, "noShortcut");
        QTEST(c.folder, "folder");
        // Both expectations come from the row's own arguments, which saves two columns but relies
        // on the spelling: a row with "--log=x" would find no "--log" and expect an empty log.
        // Reading one place further stays in range, because a --log without its file was refused
        // above.
        QCOMPARE(c.force, arguments.contains("--force"));
        const qsizetype log = arguments.indexOf("--log");
        QCOMPARE(c.log, log < 0 ? QString() : arguments.at(log + 1));
    }

    // --check stands alone, with at most the archive to check.
    void checkTakesOneArchive()
    {
        const auto parse = [](const QStringList& arguments) {
            return parseSetupArguments(QStringList{"setup"} + arguments);
        };
        QCOMPARE(int(parse({"--check"}).mode), int(SetupCommand::Check));
        // A missing archive is no error; the empty string says that none was named.
        QCOMPARE(parse({"--check"}).archive, QString());
        QCOMPARE(int(parse({"--check", "dist/Setup Files.zip"}).mode), int(SetupCommand::Check));
        QCOMPARE(parse({"--check", "dist/Setup Files.zip"}).archive, "dist/Setup Files.zip");
        // Two archives, a flag beside --check, and an option with a value. In the last, "/x"
        // belongs to --dir, so the list has just one archive and the option is the reason for the
        // refusal.
        for (const QStringList& bad :
             {QStringList{"--check", "a.zip", "b.zip"}, QStringList{"--check", "--silent"},
              QStringList{"--check", "--dir", "/x", "a.zip"}})
            QCOMPARE(int(parse(bad).mode), int(SetupCommand::BadArguments));
        QVERIFY(setupUsage("setup").contains("--check [ARCHIVE]"));
    }

    void noMenu_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("noMenu");
        QTest::newRow("--silent") << QStringList{"--silent"} << int(SetupCommand::Install) << false;
        QTest::newRow("--silent --no-menu")
            << QStringList{"--silent", "--no-menu"} << int(SetupCommand::Install) << true;
        // --no-menu comes before the --silent it depends on: combinations are judged on the whole
        // line, not as each option is read.
        QTest::newRow("update, both left out")
            << QStringList{"--no-menu", "--silent", "--update", "--no-shortcut"}
            << int(SetupCommand::Update) << true;
        QTest::newRow("--no-menu alone")
            << QStringList{"--no-menu"} << int(SetupCommand::BadArguments) << false;
        QTest::newRow("--uninstall --no-menu")
            << QStringList{"--uninstall", "--no-menu"} << int(SetupCommand::BadArguments) << false;
        QTest::newRow("--no-menu twice") << QStringList{"--silent", "--no-menu", "--no-menu"}
                                         << int(SetupCommand::BadArguments) << false;
    }
    void noMenu()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, mode);
        const SetupCommand c = parseSetupArguments(QStringList{"setup"} + arguments);
        QCOMPARE(int(c.mode), mode);
        // The column means nothing in refused rows, so it is compared only in accepted ones.
        if (mode != SetupCommand::BadArguments)
            QTEST(c.noMenu, "noMenu");
    }

    // No column for the flag: every row passes --no-autostart, so each accepted one must have it
    // set.
    void noAutostart_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("mode");
        QTest::newRow("install") << QStringList{"--silent", "--no-autostart"}
                                 << int(SetupCommand::Install);
        QTest::newRow("update") << QStringList{"--silent", "--update", "--no-autostart"}
                                << int(SetupCommand::Update);
        QTest::newRow("alone") << QStringList{"--no-autostart"} << int(SetupCommand::BadArguments);
        QTest::newRow("uninstall")
            << QStringList{"--uninstall", "--no-autostart"} << int(SetupCommand::BadArguments);
    }
    void noAutostart()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, mode);
        const SetupCommand c = parseSetupArguments(QStringList{"setup"} + arguments);
        QCOMPARE(int(c.mode), mode);
        if (mode != SetupCommand::BadArguments)
            QVERIFY(c.noAutostart);
    }

    void decodeArguments_data()
    {
        // The \x escapes run on through any hex digit, so a letter from a to f must not directly
        // follow one; the t and y used here end them.
        QTest::addColumn<QByteArray>("argument"); // after "setup --silent --dir"
        QTest::addColumn<QString>("folder");      // as decoded; empty: refused
        QTest::newRow("plain") << QByteArray("/tmp/x y") << "/tmp/x y";
        QTest::newRow("UTF-8 letters") << QByteArray("/tmp/\xC3\xA9t\xC3\xA9") << "/tmp/été";
        // The bytes EF BF BD are the valid encoding of U+FFFD. A decoder that looked for this
        // character in its result to find bad input would wrongly refuse the row.
        QTest::newRow("a replacement character itself")
            << QByteArray("/tmp/x\xEF\xBF\xBDy") << QString::fromUtf8("/tmp/x\uFFFDy");
        QTest::newRow("Latin-1 bytes") << QByteArray("/tmp/x\xFF\xFEy") << "";
        // C3 opens a two-byte sequence, and the argument ends before its second byte.
        QTest::newRow("cut short") << QByteArray("/tmp/x\xC3") << "";
        // C0 AF carries the bits of 2F, the slash, in two bytes instead of one; UTF-8 forbids such
        // longer forms. Accepted, it would add a path separator that the bytes do not show.
        QTest::newRow("overlong slash") << QByteArray("/tmp/x\xC0\xAFy") << "";
    }

    // A folder that is not valid UTF-8 is refused by name: decoded, it would be another
    // folder.
    void decodeArguments()
    {
        QFETCH(QByteArray, argument);
        QFETCH(QString, folder);
        QString error;
        // The slot has the same name as the function it tests and hides it, hence the leading
        // colons.
        const QStringList decoded =
            ::decodeArguments({"setup", "--silent", "--dir", argument.toStdString()}, error);
        // The list keeps its length after a refusal too, so only the error text tells a caller to
        // stop.
        QCOMPARE(decoded.size(), 4);
        if (folder.isEmpty()) {
            // The message must quote the readable start of the argument, so each refused row has
            // to begin with "/tmp/x".
            QVERIFY2(error.contains("is not valid UTF-8") && error.contains("/tmp/x"),
                     qPrintable(error));
        } else {
            QCOMPARE(error, QString());
            // Goes on through the parser, to compare the folder that setup would really use.
            QCOMPARE(parseSetupArguments(decoded).folder, folder);
        }
    }

    // The program's own name is not judged.
    void programNameNotJudged()
    {
        // FF can never occur in UTF-8, yet in the first element it must leave the error empty: a
        // setup started from such a folder still has to run.
        QString error;
        ::decodeArguments({"/tmp/\xFF/setup", "--help"}, error);
        QCOMPARE(error, QString());
    }

    // The list is kept by hand, so a new option must be added to it. Entries such as "--dir
    // FOLDER" also check that the value is shown; --check has its own test above.
    void usageNamesEveryOption()
    {
        const QString usage = setupUsage("setup");
        for (const char* option :
             {"--silent", "--update", "--dir FOLDER", "--no-shortcut", "--no-menu",
              "--no-autostart", "--uninstall", "--force", "--log FILE", "--help"})
            QVERIFY2(usage.contains(QLatin1String(option)), option);
        QVERIFY(usage.startsWith("Usage: setup"));
    }
};

// Needs no display: the macro creates a QCoreApplication instead of a GUI one.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
