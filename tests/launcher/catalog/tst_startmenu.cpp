// The Start menu's shortcuts as the launcher lists them: named by their files, one entry for one
// target with its arguments, the user's own first.
#include "catalog/StartMenu.h"

#include <QtTest>

using startmenu::Shortcut;

// Works on plain values: listed() turns each row into Shortcut objects, passes them to
// startmenu::programs and compares names, files and ids. No folder is read and no shortcut file
// has to exist, so the rows can use any path.
class TestStartMenu : public QObject
{
    Q_OBJECT

private slots:
    void listed_data();
    void listed();
};

void TestStartMenu::listed_data()
{
    QTest::addColumn<QList<QStringList>>("shortcuts"); // file, target, arguments
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("files");

    // The ö in the user's folder has to come back unchanged in both the file and the id.
    const QString user =
        QStringLiteral("C:/Users/J\u00f6rg/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/");
    const QString all = QStringLiteral("C:/ProgramData/Microsoft/Windows/Start Menu/Programs/");
    const QString firefox = QStringLiteral("C:\\Program Files\\Mozilla Firefox\\firefox.exe");

    // The folder "Accessories" does not enter the name, and only the .lnk ending is cut off:
    // cutting at the first dot would turn "Kestrovane 1.1" into "Kestrovane 1".
    QTest::newRow("named by the file, in folders too")
        << QList<QStringList>{{user + "Firefox.lnk", firefox, ""},
                              {all + "Accessories/Paint.lnk", "C:\\Windows\\mspaint.exe", ""},
                              {all + "Kestrovane 1.1.lnk", "C:\\kv\\Kestrovane.exe", ""}}
        << QStringList{"Firefox", "Paint", "Kestrovane 1.1"}
        << QStringList{user + "Firefox.lnk", all + "Accessories/Paint.lnk",
                       all + "Kestrovane 1.1.lnk"};
    // The two names differ, so it is the target with its arguments that makes them one entry, and
    // the name kept is that of the user's shortcut.
    QTest::newRow("one target in both folders: the user's counts")
        << QList<QStringList>{{user + "Firefox.lnk", firefox, ""},
                              {all + "Mozilla Firefox.lnk", firefox, ""}}
        << QStringList{"Firefox"} << QStringList{user + "Firefox.lnk"};
    QTest::newRow("the same target in another letter case")
        << QList<QStringList>{{user + "Firefox.lnk", firefox, ""},
                              {all + "Firefox.lnk", firefox.toUpper(), ""}}
        << QStringList{"Firefox"} << QStringList{user + "Firefox.lnk"};
    // The arguments are part of what tells entries apart, so one program can be listed twice.
    QTest::newRow("other arguments: another entry")
        << QList<QStringList>{{user + "Firefox.lnk", firefox, ""},
                              {user + "Firefox Private.lnk", firefox, "-private-window"}}
        << QStringList{"Firefox", "Firefox Private"}
        << QStringList{user + "Firefox.lnk", user + "Firefox Private.lnk"};
    // Both targets and arguments are empty and therefore equal, yet both entries stay: an empty
    // target must not count as a shared one.
    QTest::newRow("shortcuts to no file stay apart")
        << QList<QStringList>{{user + "Settings.lnk", "", ""}, {user + "Help.lnk", "", ""}}
        << QStringList{"Settings", "Help"} << QStringList{user + "Settings.lnk", user + "Help.lnk"};
    // Without .lnk nothing is left to show as a name, so the shortcut is dropped although its
    // target is good.
    QTest::newRow("a file with no name")
        << QList<QStringList>{{user + ".lnk", firefox, ""}} << QStringList{} << QStringList{};
}

// The lists are compared whole, so a row fixes the order and the number of entries as well as
// their texts. The id must equal the shortcut's own path, not its target.
void TestStartMenu::listed()
{
    QFETCH(QList<QStringList>, shortcuts);
    QFETCH(QStringList, names);
    QFETCH(QStringList, files);

    std::vector<Shortcut> given;
    for (const QStringList& s : shortcuts)
        given.push_back({s[0], s[1], s[2]});
    QStringList gotNames, gotFiles;
    for (const Program& program : startmenu::programs(given)) {
        gotNames << program.name;
        gotFiles << program.file;
        QCOMPARE(program.id, program.file);
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotFiles, files);
}

QTEST_APPLESS_MAIN(TestStartMenu)
#include "tst_startmenu.moc"
