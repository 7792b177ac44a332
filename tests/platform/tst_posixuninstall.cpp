// What the uninstall asks of the POSIX OS layer: the shortcut's "Uninstall" action, removing the
// shortcut only when it is ours, deleting the install record from the per-user store, and no
// list of installed programs to write.
#include "PosixTestHome.h"

using posixtest::readFile;
using posixtest::writeFile;
namespace posix = platform::posix;

namespace {

// Turns the readable QStringList rows into the std::string lines that withoutRecord works on, so
// input and expected result go through the same conversion.
std::vector<std::string> lines(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

} // namespace

// The base class supplies the home folder, the temporary folder and the path of the record store;
// this class adds the desktop folder that the shortcut tests look into.
class TestPosixUninstall : public PosixHomeTest
{
    Q_OBJECT

    QString m_desktop;

private slots:
    // Qt Test runs this before each test function and before each data row. The desktop folder has
    // to exist before a shortcut is written, and noListOfPrograms counts on it being there.
    void init()
    {
        makeHome();
        m_desktop = m_home + "/Desktop";
        QVERIFY(QDir().mkpath(m_desktop));
    }

    void desktopEntryWithUninstallAction()
    {
        // The uninstaller path holds blanks, a dollar sign and quotes, so two layers of escaping
        // show. Quoting in Exec puts a backslash before $ and ", and the string rules of the file
        // format double that backslash: set$up becomes set\\$up in the file.
        const QByteArray text =
            posix::desktopEntry("/opt/My Apps/bin/app", "App", "App", "/opt/My Apps/set$up \"1\"");
        QCOMPARE(text, QByteArray("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=App\n"
                                  "Comment=App\n"
                                  "Exec=\"/opt/My Apps/bin/app\"\n"
                                  "Path=/opt/My Apps/bin/\n"
                                  "Terminal=false\n"
                                  "Actions=uninstall;\n"
                                  "\n"
                                  "[Desktop Action uninstall]\n"
                                  "Name=Uninstall\n"
                                  "Exec=\"/opt/My Apps/set\\\\$up \\\\\"1\\\\\"\" --uninstall\n"));
        // No uninstaller: no action.
        QVERIFY(!posix::desktopEntry("/opt/app", "A", "A", QString()).contains("Actions="));
        // An uninstaller the format cannot carry: no shortcut rather than a broken one.
        QVERIFY(posix::desktopEntry("/opt/app", "A", "A", "/opt/\x01setup").isEmpty());
    }

    // The text itself is checked above, so comparing with desktopEntry is enough here. What this
    // adds is the place and the file name: the name "App" gives App.desktop on the desktop.
    void shortcutWithUninstallWritten()
    {
        const auto p = platform::createShortcuts();
        p->createDesktopShortcutWithUninstall("/opt/x/app", "App", "App", "/opt/x/setup");
        QCOMPARE(readFile(m_desktop + "/App.desktop"),
                 posix::desktopEntry("/opt/x/app", "App", "App", "/opt/x/setup"));
    }

    // Removed only when its program is the target: a shortcut of the same name that the user
    // pointed elsewhere, a link, or a folder of that name stays.
    void shortcutRemovedOnlyWhenOurs()
    {
        const auto p = platform::createShortcuts();
        const QString file = m_desktop + "/App.desktop";
        p->createDesktopShortcut("/opt/x/app", "App", "App");
        // Right name, wrong program: the shortcut has to stay.
        QVERIFY(!p->removeDesktopShortcut("App", "/opt/y/app"));
        QVERIFY(!p->removeDesktopShortcut("Other", "/opt/x/app"));
        // Seen from the desktop folder this name leads back to the very same App.desktop, and the
        // program matches too. Only refusing a path in the name can make the call return false.
        QVERIFY(!p->removeDesktopShortcut("../Desktop/App", "/opt/x/app"));
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(p->removeDesktopShortcut("App", "/opt/x/app"));
        QVERIFY(!QFileInfo::exists(file));
        // A second removal finds nothing and reports false, not success.
        QVERIFY(!p->removeDesktopShortcut("App", "/opt/x/app"));

        // A link of that name is not followed to what it names.
        const QString elsewhere = m_tmp->filePath("elsewhere.desktop");
        // The file behind the link names the matching program, so the refusal below can come only
        // from the shortcut being a link.
        QVERIFY(writeFile(elsewhere, posix::desktopEntry("/opt/x/app", "App", "App")));
        QVERIFY(QFile::link(elsewhere, file));
        QVERIFY(!p->removeDesktopShortcut("App", "/opt/x/app"));
        QVERIFY(QFileInfo::exists(elsewhere));
    }

    // Each row gives the store's lines before and after the removal of NotesSetupPath from the
    // Notes section.
    void withoutRecord_data()
    {
        QTest::addColumn<QStringList>("store");
        QTest::addColumn<QStringList>("expected");
        const QString head = "; heading";
        // With its last value gone the section line goes too, along with the blank line that
        // followed it. The heading above belongs to no section and stays.
        QTest::newRow("only value: section goes")
            << QStringList{head, "[SOFTWARE\\Lunebrook\\Notes]", "NotesSetupPath=\"/a\"",
                           "",   "[SOFTWARE\\Other\\App]",       "AppSetupPath=\"/b\""}
            << QStringList{head, "[SOFTWARE\\Other\\App]", "AppSetupPath=\"/b\""};
        QTest::newRow("other values stay")
            << QStringList{"[SOFTWARE\\Lunebrook\\Notes]", "Theme=dark", "NotesSetupPath=\"/a\"",
                           "; note"}
            << QStringList{"[SOFTWARE\\Lunebrook\\Notes]", "Theme=dark", "; note"};
        // Section and value are found despite other letter case and surrounding blanks. The same
        // value name under [Next] must survive, so the match has to end at the next section line.
        QTest::newRow("letter case and blanks")
            << QStringList{" [software\\LUNEBROOK\\notes] ", " notessetuppath = /a", "[Next]",
                           "NotesSetupPath=\"/keep\""}
            << QStringList{"[Next]", "NotesSetupPath=\"/keep\""};
        // Both lines have to go, or the second would still hold a record after the uninstall.
        QTest::newRow("twice in the section")
            << QStringList{"[SOFTWARE\\Lunebrook\\Notes]", "NotesSetupPath=/a", "NotesSetupPath=/b",
                           "X=1"}
            << QStringList{"[SOFTWARE\\Lunebrook\\Notes]", "X=1"};
        QTest::newRow("no such key")
            << QStringList{"[SOFTWARE\\Lunebrook\\Other]", "NotesSetupPath=/a"}
            << QStringList{"[SOFTWARE\\Lunebrook\\Other]", "NotesSetupPath=/a"};
        QTest::newRow("comment that looks like the value")
            << QStringList{"[SOFTWARE\\Lunebrook\\Notes]", ";NotesSetupPath=/a", "X=1"}
            << QStringList{"[SOFTWARE\\Lunebrook\\Notes]", ";NotesSetupPath=/a", "X=1"};
    }

    void withoutRecord()
    {
        QFETCH(QStringList, store);
        QFETCH(QStringList, expected);
        // The key is passed with a leading backslash while the section lines have none, so the
        // match must allow for that.
        QCOMPARE(
            posix::withoutRecord(lines(store), "\\SOFTWARE\\Lunebrook\\Notes", "NotesSetupPath"),
            lines(expected));
    }

    void deleteRecordThroughTheStore()
    {
        const auto p = platform::createInstallRecord();
        QVERIFY(p->deleteRecord("\\SOFTWARE\\A\\B", "BSetupPath")); // no store: nothing to do
        // Deleting must not create a store as a side effect.
        QVERIFY(!QFileInfo::exists(store()));
        QVERIFY(p->writeRecord("\\SOFTWARE\\A\\B", "BSetupPath", "/x"));
        // A second record under a neighbouring key shows that the deletion below takes out one
        // record and leaves the other readable.
        QVERIFY(p->writeRecord("\\SOFTWARE\\A\\C", "CSetupPath", "/y"));
        QVERIFY(p->deleteRecord("\\SOFTWARE\\A\\B", "BSetupPath"));
        std::string value;
        QVERIFY(!p->readRecord("\\SOFTWARE\\A\\B", "BSetupPath", value));
        QVERIFY(p->readRecord("\\SOFTWARE\\A\\C", "CSetupPath", value));
        QCOMPARE(value, std::string("/y"));
        // Still readable by the user alone.
        QCOMPARE(QFile::permissions(store()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    void noListOfPrograms()
    {
        const auto p = platform::createProgramList();
        platform::ProgramEntry entry;
        entry.key = "Lunebrook Notes";
        QVERIFY(!p->writeProgramEntry(entry));
        QVERIFY(!p->removeProgramEntry(entry.key));
        // Hidden entries are listed as well, so a dot folder made by either call would show up.
        // Only the folder from init may be there.
        QCOMPARE(QDir(m_home).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{"Desktop"});
    }
};

QTEST_GUILESS_MAIN(TestPosixUninstall)
#include "tst_posixuninstall.moc"
