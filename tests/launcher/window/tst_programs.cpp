// Installed programs in the window: the suggestion while typing, Enter on a program's name or a
// strong suggestion, the use file, and Tab over program names. The catalog is a fixture list.
#include "LauncherTestKit.h"
#include "console/ConsoleMemo.h"
#include "console/MemoLines.h"

#include <QDir>
#include <QTemporaryDir>

using kit::afterGreeting;
using kit::Launcher;

namespace {

Program program(const QString& id, const QString& name, const QString& generic = QString())
{
    Program p;
    p.id = id;
    p.name = name;
    p.genericName = generic;
    p.program = QStringLiteral("/usr/bin/") + name.toLower();
    return p;
}

std::vector<Program> fixturePrograms()
{
    return {program("org.gnome.Nautilus.desktop", "Files", "File Manager"),
            program("firefox-esr.desktop", "Firefox", "Web Browser"),
            program("ffmpeg.desktop", "ffmpeg"),
            program("vlc.desktop", "VLC"),
            program("vlc-reset.desktop", "Reset VLC preferences"),
            program("libreoffice.desktop", "LibreOffice"),
            program("notes.desktop", "notes")};
}

} // namespace

class TestPrograms : public QObject
{
    Q_OBJECT

    std::shared_ptr<QStringList> m_started;

    TMainForm* start(Launcher& l)
    {
        m_started = std::make_shared<QStringList>();
        l.catalog = [] { return fixturePrograms(); };
        l.started = m_started;
        TMainForm* f = l.start("[Commands]\r\nnotes=text;my notes\r\n");
        // Read off the window's thread: ready once the suggestion for "fir" shows.
        QTest::keyClicks(l.console(), "fir");
        [&] { QTRY_COMPARE(memo(l)->suggestion(), QStringLiteral("efox")); }();
        MemoLines(l.console()).setInput(QString());
        return f;
    }
    static ConsoleMemo* memo(const Launcher& l) { return qobject_cast<ConsoleMemo*>(l.console()); }

private slots:
    void initTestCase() { kit::installPrompt(); }
    void init() { kit::takeReports(); }
    void cleanup() { QVERIFY(kit::takeReports().isEmpty()); }

    // Enter on what is typed: each row's line, what ran, and the console's answer.
    void enter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("started");
        QTest::addColumn<QString>("console"); // after the greeting
        QTest::newRow("a program's name")
            << "firefox" << QStringList{"Firefox"} << "firefox\nStarting: Firefox\n";
        QTest::newRow("a name's beginning: the full name is written")
            << "fir" << QStringList{"Firefox"} << "Firefox\nStarting: Firefox\n";
        QTest::newRow("initials") << "lo" << QStringList{"LibreOffice"}
                                  << "LibreOffice\nStarting: LibreOffice\n";
        QTest::newRow("fire is Firefox, not Files")
            << "fire" << QStringList{"Firefox"} << "Firefox\nStarting: Firefox\n";
        QTest::newRow("vl is VLC, not its reset")
            << "vl" << QStringList{"VLC"} << "VLC\nStarting: VLC\n";
        QTest::newRow("letters in order only: shown, not run")
            << "ffx" << QStringList{} << "ffx\nUnknown command: ffx\n";
        QTest::newRow("a clip beats a program of its name")
            << "notes" << QStringList{} << "notes\nmy notes\n";
        QTest::newRow("nothing matches") << "zzz" << QStringList{} << "zzz\nUnknown command: zzz\n";
    }
    void enter()
    {
        QFETCH(QString, typed);
        Launcher l;
        start(l);
        l.enter(typed);
        QTEST(*m_started, "started");
        QTEST(afterGreeting(l), "console");
    }

    // Right arrow takes a suggestion in; then Enter runs it, weak or not.
    void rightArrowTakesTheSuggestion()
    {
        Launcher l;
        start(l);
        QTest::keyClicks(l.console(), "ffx");
        QTRY_COMPARE(memo(l)->suggestion(), QStringLiteral("  \u2192 Firefox"));
        QTest::keyClick(l.console(), Qt::Key_Right);
        QCOMPARE(MemoLines(l.console()).input(), QStringLiteral("Firefox"));
        QTest::keyClick(l.console(), Qt::Key_Return);
        QCOMPARE(*m_started, QStringList{"Firefox"});
    }

    // What ran is remembered beside the settings: after ffmpeg from "ff" twice, "ff" gives ffmpeg.
    void usesAreRemembered()
    {
        Launcher l;
        start(l);
        for (int i = 0; i < 2; ++i) {
            QTest::keyClicks(l.console(), "ffm");
            QTest::keyClick(l.console(), Qt::Key_Return);
        }
        QVERIFY(l.exists("Kestrovane.use"));
        QTest::keyClicks(l.console(), "ff");
        QTRY_COMPARE(memo(l)->suggestion(), QStringLiteral("mpeg"));
    }

    // Tab completes program names too.
    void tabCompletesProgramNames()
    {
        Launcher l;
        start(l);
        QTest::keyClicks(l.console(), "Libre");
        QTest::keyClick(l.console(), Qt::Key_Tab);
        QCOMPARE(MemoLines(l.console()).input(), QStringLiteral("LibreOffice"));
    }

    // The catalog is read again after a change in its folders, also one made after the start.
    void catalogFollowsItsFolders()
    {
        QTemporaryDir root;
        const QString apps = root.filePath(QStringLiteral("share/applications"));
        Launcher l;
        l.catalogFolders = {apps};
        l.catalog = [apps] {
            std::vector<Program> programs;
            for (const QString& name : QDir(apps).entryList(QDir::Files))
                programs.push_back(program(name + QStringLiteral(".desktop"), name));
            return programs;
        };
        l.start("[Commands]\r\n");
        QVERIFY(QDir().mkpath(apps));
        QFile file(apps + QStringLiteral("/Zebra"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QTest::keyClicks(l.console(), "zeb");
        QTRY_COMPARE_WITH_TIMEOUT(memo(l)->suggestion(), QStringLiteral("ra"), 5000);
    }

    // A second Tab lists the matches ranked, each marked with what it is.
    void tabListIsRankedAndMarked()
    {
        Launcher l;
        start(l);
        QTest::keyClicks(l.console(), "f");
        QTest::keyClick(l.console(), Qt::Key_Tab);
        QTest::keyClick(l.console(), Qt::Key_Tab);
        QCOMPARE(afterGreeting(l),
                 QStringLiteral("f\nFiles (program)\nffmpeg (program)\nFirefox (program)\nf"));
    }

    // A program that cannot start says why.
    void startFailureSaysWhy()
    {
        Launcher l;
        l.startFailure = QStringLiteral("no program \"vlc\" on the PATH");
        start(l);
        l.enter("VLC");
        QCOMPARE(afterGreeting(l),
                 QStringLiteral("VLC\nFailed to start: VLC (no program \"vlc\" on the PATH)\n"));
    }
};

QTEST_MAIN(TestPrograms)
#include "tst_programs.moc"
