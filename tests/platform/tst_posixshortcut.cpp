// The POSIX desktop shortcuts: desktop entries, their Exec quoting and the desktop folder.

#include "PosixTestHome.h"

namespace posix = platform::posix;
using namespace posixtest;

// The text functions quoteExecArgument, desktopEntry and shortcutFile are tested directly, and
// createDesktopShortcut through the files it leaves. That call gives no result the tests could
// check, so a failure shows only as a missing or unchanged file.
class TestPosixShortcut : public PosixHomeTest
{
    Q_OBJECT
private slots:
    void init() { makeHome(); }

    void execQuoting_data();
    void execQuoting();
    void desktopEntryText();
    void desktopEntryRefusesControlCharacters();
    void shortcutWrittenAndReplaced();
    void shortcutNameWithSeparator();
    void shortcutFailuresAreQuiet();
    void desktopFolderFromUserDirs();
    void desktopFolderFromEnvironment();
};

// Two layers of escaping meet in an Exec line. The quoting puts a backslash before '"', '$', '`'
// and '\', and the rules for text values then double every backslash. So '"' ends up with two
// backslashes in front of it.
void TestPosixShortcut::execQuoting_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("exec");

    QTest::newRow("plain") << "/opt/app/MyApp"
                           << "\"/opt/app/MyApp\"";
    QTest::newRow("blanks") << "/home/u/My Apps/My App"
                            << "\"/home/u/My Apps/My App\"";
    QTest::newRow("double quote") << "/opt/a\"b/app"
                                  << "\"/opt/a\\\\\"b/app\"";
    QTest::newRow("dollar") << "/opt/$HOME/app"
                            << "\"/opt/\\\\$HOME/app\"";
    QTest::newRow("backtick") << "/opt/`id`/app"
                              << "\"/opt/\\\\`id\\\\`/app\"";
    // One backslash becomes four: the quoting makes it two, and the text layer doubles both. The
    // literal shows eight because C++ escapes each once more.
    QTest::newRow("backslash") << "/opt/a\\b/app"
                               << "\"/opt/a\\\\\\\\b/app\"";
    // A single '%' starts a field code such as %f in an Exec line, so a literal one is doubled.
    QTest::newRow("percent") << "/opt/100%/%f"
                             << "\"/opt/100%%/%%f\"";
    QTest::newRow("shell characters") << "/opt/a;b|c&d'e>f<g*h?i#j(k)~"
                                      << "\"/opt/a;b|c&d'e>f<g*h?i#j(k)~\"";
    QTest::newRow("double separator") << "/home/u//MyApp"
                                      << "\"/home/u//MyApp\"";
    // Tab and newline need only the text layer, so they get one backslash, not two.
    QTest::newRow("tab and newline") << "/opt/a\tb\nc"
                                     << "\"/opt/a\\tb\\nc\"";
    QTest::newRow("empty") << ""
                           << "\"\"";
}

void TestPosixShortcut::execQuoting()
{
    QFETCH(QString, target);
    QFETCH(QString, exec);
    QCOMPARE(posix::quoteExecArgument(target), exec);
}

void TestPosixShortcut::desktopEntryText()
{
    const QByteArray text =
        posix::desktopEntry("/home/u/My \"Apps\"/MyApp", QString::fromUtf8(" Ünïcode App "),
                            QString::fromUtf8("Ünïcode App\\desc"));
    // A blank is written as \s only at the ends of a text, where it would be lost; those inside
    // stay. Path takes the target up to and including its last separator. It has no quoting layer,
    // so its quotes stay bare while those in Exec are escaped.
    QCOMPARE(text, QString::fromUtf8("[Desktop Entry]\n"
                                     "Type=Application\n"
                                     "Name=\\sÜnïcode App\\s\n"
                                     "Comment=Ünïcode App\\\\desc\n"
                                     "Exec=\"/home/u/My \\\\\"Apps\\\\\"/MyApp\"\n"
                                     "Path=/home/u/My \"Apps\"/\n"
                                     "Terminal=false\n")
                       .toUtf8());
    // Without a separator in the target there is no working folder to give.
    QVERIFY(!posix::desktopEntry("MyApp", "A", "A").contains("Path="));
}

// An empty result means refused. One character is tried in each of the three arguments. Tab and
// newline are not among them, since they have escapes, see execQuoting.
void TestPosixShortcut::desktopEntryRefusesControlCharacters()
{
    QVERIFY(posix::desktopEntry("/opt/a\x01/app", "A", "A").isEmpty());
    QVERIFY(posix::desktopEntry("/opt/app", "A\x1b", "A").isEmpty());
    QVERIFY(posix::desktopEntry("/opt/app", "A", QStringLiteral("A\x7f")).isEmpty());
}

void TestPosixShortcut::shortcutWrittenAndReplaced()
{
    const QString desktop = m_home + "/Desktop";
    // The folder has to be there first: creating a shortcut does not make it, as
    // shortcutFailuresAreQuiet shows.
    QVERIFY(QDir().mkpath(desktop));
    const auto p = platform::createShortcuts();
    QCOMPARE(QString::fromStdString(p->desktopFolder()), desktop);

    p->createDesktopShortcut("/home/u/My App//MyApp", "No Name", "No Name");
    const QString file = desktop + "/No Name.desktop";
    QCOMPARE(readFile(file), posix::desktopEntry("/home/u/My App//MyApp", "No Name", "No Name"));
    // The double separator is kept as given, both in Exec and at the end of Path.
    QVERIFY(readFile(file).contains("Exec=\"/home/u/My App//MyApp\"\nPath=/home/u/My App//\n"));
    QCOMPARE(modeOf(file), mode_t(0755));

    // The same name gives the same file, so this call replaces the first shortcut.
    p->createDesktopShortcut("/opt/other/MyApp", "No Name", "Other");
    QVERIFY(readFile(file).contains("Exec=\"/opt/other/MyApp\"\n"));
    QVERIFY(readFile(file).contains("Comment=Other\n"));
    QCOMPARE(modeOf(file), mode_t(0755));
    // Hidden entries are listed too, so a temporary file left over from the replacement would
    // show.
    QCOMPARE(QDir(desktop).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"No Name.desktop"});
}

// A name with a separator cannot name a file in the desktop folder: nothing is written.
void TestPosixShortcut::shortcutNameWithSeparator()
{
    const QString desktop = m_home + "/Desktop";
    // "sub" exists, so "sub/inner" could be written if the separator were let through. Without the
    // folder the test would pass for the wrong reason.
    QVERIFY(QDir().mkpath(desktop + "/sub"));
    const auto p = platform::createShortcuts();
    p->createDesktopShortcut("/opt/app/MyApp", "../escaped", "x");
    p->createDesktopShortcut("/opt/app/MyApp", "sub/inner", "x");
    QVERIFY(!QFileInfo::exists(m_home + "/escaped.desktop"));
    QVERIFY(QDir(desktop + "/sub").isEmpty());
    QCOMPARE(QDir(desktop).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(posix::shortcutFile(desktop, "a/b"), QString());
    // Dots alone are harmless in a name; only a separator leads to refusal. The folder's trailing
    // '/' is not doubled.
    QCOMPARE(posix::shortcutFile(desktop + "/", "..x"), desktop + "/..x.desktop");
}

void TestPosixShortcut::shortcutFailuresAreQuiet()
{
    const auto p = platform::createShortcuts();
    // No desktop folder: nothing written, nothing created, nothing thrown.
    p->createDesktopShortcut("/opt/app/MyApp", "No Name", "No Name");
    QVERIFY(!QFileInfo::exists(m_home + "/Desktop"));
    // A folder where the shortcut file should be stays as it is.
    QVERIFY(QDir().mkpath(m_home + "/Desktop/No Name.desktop"));
    p->createDesktopShortcut("/opt/app/MyApp", "No Name", "No Name");
    QVERIFY(QFileInfo(m_home + "/Desktop/No Name.desktop").isDir());
    // A control character the format cannot carry.
    p->createDesktopShortcut("/opt/app\x01/MyApp", "Other", "Other");
    // The desktop folder exists by now, so the missing file is due to the refused character and
    // not to a missing folder.
    QVERIFY(!QFileInfo::exists(m_home + "/Desktop/Other.desktop"));
}

void TestPosixShortcut::desktopFolderFromUserDirs()
{
    QVERIFY(writeFile(m_config + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"));
    // Set to another folder to show that the entry in user-dirs.dirs wins over the environment.
    qputenv("XDG_DESKTOP_DIR", QFile::encodeName(m_tmp->filePath("ignored")));
    const auto p = platform::createShortcuts();
    // $HOME in the entry is replaced by the home folder. The path is reported although the folder
    // is created only afterwards.
    QCOMPARE(QString::fromStdString(p->desktopFolder()), m_home + "/Schreibtisch");
    QVERIFY(QDir().mkpath(m_home + "/Schreibtisch"));
    p->createDesktopShortcut("/opt/app/MyApp", QString::fromUtf8("Ärger").toStdString(), "d");
    QVERIFY(QFileInfo::exists(m_home + QString::fromUtf8("/Schreibtisch/Ärger.desktop")));
}

void TestPosixShortcut::desktopFolderFromEnvironment()
{
    qputenv("XDG_DESKTOP_DIR", QFile::encodeName(m_tmp->filePath("desk")));
    QCOMPARE(QString::fromStdString(platform::createShortcuts()->desktopFolder()),
             m_tmp->filePath("desk"));
    // A relative path is not accepted, and the answer falls back to Desktop in the home folder.
    qputenv("XDG_DESKTOP_DIR", "relative");
    QCOMPARE(QString::fromStdString(platform::createShortcuts()->desktopFolder()),
             m_home + "/Desktop");
}

// As the test class is defined here and not in a header, its moc output is included below.
QTEST_MAIN(TestPosixShortcut)
#include "tst_posixshortcut.moc"
