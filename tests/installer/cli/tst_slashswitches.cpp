// The Windows spellings of the installer's switches, and what the parser makes of them.
#include "cli/CommandLine.h"
#include "cli/SlashSwitches.h"

#include <QtTest>

class TestSlashSwitches : public QObject
{
    Q_OBJECT

private slots:
    void expand_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expanded");

        QTest::newRow("/S") << QStringList{"/S"} << QStringList{"--silent"};
        QTest::newRow("/s") << QStringList{"/s"} << QStringList{"--silent"};
        QTest::newRow("/SILENT") << QStringList{"/SILENT"} << QStringList{"--silent"};
        QTest::newRow("/VerySilent") << QStringList{"/VerySilent"} << QStringList{"--silent"};
        QTest::newRow("/?") << QStringList{"/?"} << QStringList{"--help"};
        QTest::newRow("/UNINSTALL /S")
            << QStringList{"/UNINSTALL", "/S"} << QStringList{"--uninstall", "--silent"};
        QTest::newRow("/DIR=") << QStringList{"/S", "/DIR=C:\\Übung\\Ꮶ"}
                               << QStringList{"--silent", "--dir", "C:\\Übung\\Ꮶ"};
        QTest::newRow("/dir= with its quotes kept")
            << QStringList{"/dir=\"C:\\My Apps\\K\"", "/S"}
            << QStringList{"--dir", "C:\\My Apps\\K", "--silent"};
        QTest::newRow("/D= takes the rest of the line")
            << QStringList{"/S", "/D=C:\\Program", "Files\\K"}
            << QStringList{"--silent", "--dir", "C:\\Program Files\\K"};
        QTest::newRow("/D= empty")
            << QStringList{"/S", "/D="} << QStringList{"--silent", "--dir", ""};
        QTest::newRow("long forms stay")
            << QStringList{"--silent", "--dir", "/S"} << QStringList{"--silent", "--dir", "/S"};
        QTest::newRow("unknown slash word stays") << QStringList{"/Q"} << QStringList{"/Q"};
        QTest::newRow("/SILENTLY is no alias")
            << QStringList{"/SILENTLY"} << QStringList{"/SILENTLY"};
        // What deployment tools send beside /VERYSILENT.
        QTest::newRow("/SUPPRESSMSGBOXES /NORESTART /CURRENTUSER dropped")
            << QStringList{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/norestart", "/CurrentUser"}
            << QStringList{"--silent"};
        QTest::newRow("/LOG alone: the default file")
            << QStringList{"/S", "/LOG"} << QStringList{"--silent", "--log", "T:\\Setup Log.txt"};
        QTest::newRow("/LOG= with its quotes")
            << QStringList{"/LOG=\"C:\\logs\\setup log.txt\"", "/S"}
            << QStringList{"--log", "C:\\logs\\setup log.txt", "--silent"};
        QTest::newRow("/ALLUSERS") << QStringList{"/ALLUSERS"} << QStringList{"--all-users"};
    }

    void expand()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expanded);
        // The program's name is never a switch, whatever it looks like.
        QCOMPARE(slashswitches::expand(QStringList{"/S"} + arguments,
                                       QStringLiteral("T:\\Setup Log.txt")),
                 QStringList{"/S"} + expanded);
    }

    void parsed_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("folder");

        QTest::newRow("/S /D=") << QStringList{"/S", "/D=C:\\Übung\\Ꮶ"}
                                << int(SetupCommand::Install) << "C:\\Übung\\Ꮶ";
        QTest::newRow("/UNINSTALL /VERYSILENT")
            << QStringList{"/UNINSTALL", "/VERYSILENT"} << int(SetupCommand::Uninstall) << "";
        QTest::newRow("/?") << QStringList{"/?"} << int(SetupCommand::Help) << "";
        QTest::newRow("/D= without /S")
            << QStringList{"/D=C:\\x"} << int(SetupCommand::BadArguments) << "";
        QTest::newRow("/S /D= empty")
            << QStringList{"/S", "/D="} << int(SetupCommand::BadArguments) << "";
        QTest::newRow("unknown /Q") << QStringList{"/Q"} << int(SetupCommand::BadArguments) << "";
        QTest::newRow("as a deployment tool sends it")
            << QStringList{"/VERYSILENT",  "/SUPPRESSMSGBOXES",  "/NORESTART",
                           "/CURRENTUSER", "/LOG=\"C:\\l.txt\"", "/DIR=C:\\K"}
            << int(SetupCommand::Install) << "C:\\K";
        QTest::newRow("/ALLUSERS refused")
            << QStringList{"/VERYSILENT", "/ALLUSERS"} << int(SetupCommand::BadArguments) << "";
    }

    void parsed()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, mode);
        const SetupCommand c =
            parseSetupArguments(slashswitches::expand(QStringList{"setup"} + arguments));
        QCOMPARE(int(c.mode), mode);
        QTEST(c.folder, "folder");
        if (arguments.contains(QStringLiteral("/ALLUSERS")))
            QCOMPARE(c.error, QStringLiteral("This setup installs for the current user only."));
    }
};

QTEST_GUILESS_MAIN(TestSlashSwitches)
#include "tst_slashswitches.moc"
