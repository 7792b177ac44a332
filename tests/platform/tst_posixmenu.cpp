// The applications-menu entry on Linux: a desktop file in $XDG_DATA_HOME/applications named after
// company and application, its icon in the user's hicolor theme, and removal only of an entry
// that still starts this install's program.
#include "PosixTestHome.h"

#include <QImage>

using posixtest::readFile;
using posixtest::writeFile;
namespace posix = platform::posix;

class TestPosixMenu : public QObject
{
    Q_OBJECT

    QScopedPointer<QTemporaryDir> m_tmp;
    QString m_data, m_app;

    // Describes this install's entry. The icon is a file name inside m_app; without one iconPath
    // stays unset, which is also how the removal tests call it.
    platform::MenuEntry entry(const QString& icon = QString()) const
    {
        platform::MenuEntry e;
        e.targetPath = (m_app + "/Kestrovane").toStdString();
        e.name = "Kestrovane";
        e.description = "Kestrovane";
        e.folderName = "Morvendal";
        e.uninstallProgram = (m_app + "/setup").toStdString();
        if (!icon.isEmpty())
            e.iconPath = (m_app + "/" + icon).toStdString();
        return e;
    }
    // The file name is what menuEntryId() makes of the "Morvendal" and "Kestrovane" in entry(), so
    // the three change together.
    QString desktopFile() const { return m_data + "/applications/morvendal-kestrovane.desktop"; }

private slots:
    void init()
    {
        m_tmp.reset(new QTemporaryDir);
        QVERIFY(m_tmp->isValid());
        m_data = m_tmp->filePath("data");
        // The blank in "My Apps" is deliberate: it makes the quotes around the program in the Exec
        // line necessary.
        m_app = m_tmp->filePath("My Apps/Kestrovane");
        QVERIFY(QDir().mkpath(m_app));
        // Keeps the tests out of the real applications menu. Being set before each test, it also
        // replaces the relative value that dataHomeFollowsXdg() leaves behind.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data));
        QVERIFY(
            writeFile(m_app + "/kestrovane.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
        QImage png(48, 48, QImage::Format_ARGB32);
        png.fill(Qt::red);
        QVERIFY(png.save(m_app + "/kestrovane.png"));
        QImage wide(64, 32, QImage::Format_ARGB32);
        wide.fill(Qt::blue);
        QVERIFY(wide.save(m_app + "/wide.png"));
    }

    void ids_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        QTest::newRow("plain") << "Morvendal"
                               << "Kestrovane"
                               << "morvendal-kestrovane";
        // Each run of other characters becomes one hyphen and none is left at the ends: "Ltd."
        // followed by "Tovrik", two blanks and "Notes 2" gives "ltd-tovrik-notes-2".
        QTest::newRow("blanks and signs") << "Lunebrook Ltd."
                                          << "Tovrik  Notes 2"
                                          << "lunebrook-ltd-tovrik-notes-2";
        QTest::newRow("separators cannot leave the folder") << "../x"
                                                            << "a/../b"
                                                            << "x-a-b";
        // A letter beyond ASCII separates like a blank does: "Jörg" becomes "j-rg", while "Ünï"
        // loses both ends and leaves "n".
        QTest::newRow("letters beyond ASCII are left out") << "Jörg"
                                                           << "Ünï"
                                                           << "j-rg-n";
        // With both parts empty there is no lone hyphen either; the empty id is what
        // noEntryWithoutAName() relies on.
        QTest::newRow("nothing left") << ""
                                      << "ÄÖ"
                                      << "";
    }
    void ids()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QTEST(posix::menuEntryId(folder, name), "id");
    }

    void dataHomeFollowsXdg()
    {
        QCOMPARE(posix::dataHome(), m_data);
        // A relative value is ignored, so the result must come from HOME, which is pointed into
        // the temporary folder first.
        qputenv("XDG_DATA_HOME", "relative/data");
        qputenv("HOME", QFile::encodeName(m_tmp->filePath("home")));
        QCOMPARE(posix::dataHome(), m_tmp->filePath("home") + "/.local/share");
    }

    void entryWithScalableIcon()
    {
        const auto os = platform::createShortcuts();
        QVERIFY(os->createMenuEntry(entry("kestrovane.svg")));
        const QByteArray text = readFile(desktopFile());
        QVERIFY2(text.contains("\nExec=\"" + m_app.toUtf8() + "/Kestrovane\"\n"), text);
        QVERIFY2(text.contains("\nName=Kestrovane\n"), text);
        // The icon line belongs to the main group, before the uninstall action's group.
        const qsizetype icon = text.indexOf("\nIcon=morvendal-kestrovane\n");
        // indexOf() gives -1 for text that is not found, so this also fails when the uninstall
        // group is missing, not only when the icon line comes after it.
        QVERIFY2(icon > 0 && icon < text.indexOf("[Desktop Action uninstall]"), text);
        QCOMPARE(readFile(m_data + "/icons/hicolor/scalable/apps/morvendal-kestrovane.svg"),
                 readFile(m_app + "/kestrovane.svg"));
        // The entry is written without the owner's execute bit.
        QCOMPARE(QFileInfo(desktopFile()).permissions() & QFileDevice::ExeOwner,
                 QFileDevice::Permissions());
    }

    void iconFiles_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("placed");
        QTest::newRow("square png") << "kestrovane.png"
                                    << "48x48/apps/morvendal-kestrovane.png";
        QTest::newRow("svg") << "kestrovane.svg"
                             << "scalable/apps/morvendal-kestrovane.svg";
        // The folder is named after the image's size, as 48x48 is; the 64 by 32 picture is
        // refused.
        QTest::newRow("png that is not square") << "wide.png"
                                                << "";
        QTest::newRow("other kind") << "Kestrovane.clip"
                                    << "";
        QTest::newRow("missing") << "gone.svg"
                                 << "";
    }
    void iconFiles()
    {
        QFETCH(QString, icon);
        QFETCH(QString, placed);
        // Makes the "other kind" row a file that exists but is no icon, which sets it apart from
        // the "missing" row.
        writeFile(m_app + "/Kestrovane.clip", "[Commands]\r\n");
        const QString file =
            posix::menuIconFile(m_data, "morvendal-kestrovane", m_app + QLatin1Char('/') + icon);
        QCOMPARE(file, placed.isEmpty() ? QString() : m_data + "/icons/hicolor/" + placed);
        const auto os = platform::createShortcuts();
        // An unusable icon does not stop the entry: creation still succeeds and only the Icon line
        // is left out.
        QVERIFY(os->createMenuEntry(entry(icon)));
        QCOMPARE(readFile(desktopFile()).contains("\nIcon="), !placed.isEmpty());
    }

    void removedWhenItStartsThisInstall()
    {
        const auto os = platform::createShortcuts();
        QVERIFY(os->createMenuEntry(entry("kestrovane.png")));
        const QString icon = m_data + "/icons/hicolor/48x48/apps/morvendal-kestrovane.png";
        QVERIFY(QFileInfo::exists(icon));
        platform::MenuEntry other = entry();
        // Same names and so the same desktop file, but another program: removal must compare the
        // target and leave the file alone.
        other.targetPath = "/elsewhere/Kestrovane";
        QVERIFY(!os->removeMenuEntry(other));
        QVERIFY(QFileInfo::exists(desktopFile()));
        // This entry() carries no iconPath, so the icon has to be found without the caller naming
        // it.
        QVERIFY(os->removeMenuEntry(entry()));
        QVERIFY(!QFileInfo::exists(desktopFile()));
        QVERIFY(!QFileInfo::exists(icon));
        // With nothing left to remove the answer is false, not a second success.
        QVERIFY(!os->removeMenuEntry(entry()));
    }

    void aForeignEntryOfThatNameStays()
    {
        QVERIFY(QDir().mkpath(m_data + "/applications"));
        // Has the file name this install would use, but its Exec line starts a program outside
        // m_app.
        const QByteArray mine = "[Desktop Entry]\nType=Application\nName=Kestrovane\n"
                                "Exec=/usr/bin/kestrovane\n";
        QVERIFY(writeFile(desktopFile(), mine));
        const auto os = platform::createShortcuts();
        QVERIFY(!os->removeMenuEntry(entry()));
        QCOMPARE(readFile(desktopFile()), mine);
        // A link in its place is never followed.
        QVERIFY(QFile::remove(desktopFile()));
        // The link leads to a file that exists, so following it would be possible; removal must
        // return false and leave the link itself in place.
        QVERIFY(QFile::link(m_app + "/kestrovane.svg", desktopFile()));
        QVERIFY(!os->removeMenuEntry(entry()));
        QVERIFY(QFileInfo(desktopFile()).isSymLink());
    }

    void noEntryWithoutAName()
    {
        const auto os = platform::createShortcuts();
        platform::MenuEntry e = entry();
        e.folderName = "";
        // Neither "" nor "//" holds a usable character, so the id is empty. Creation must refuse
        // before it makes the applications folder, as the last check shows.
        e.name = "//";
        QVERIFY(!os->createMenuEntry(e));
        QVERIFY(!QFileInfo::exists(m_data + "/applications"));
    }
};

QTEST_MAIN(TestPosixMenu)
#include "tst_posixmenu.moc"
