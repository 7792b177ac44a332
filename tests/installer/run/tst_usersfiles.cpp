// The user's files at the archive's names, through a whole install, update and uninstall: names
// as bsdtar writes them ("./x"), an edit made after the file was read as installed (in place or
// renamed over, its time put back), the user's links and FIFOs, and backups whose names the
// archive itself brings. Each row ends with nothing of the user's lost.
#include "RunFixture.h"

#include <QDateTime>

#include <sys/stat.h>
#include <utime.h>

using fixture::tree;

namespace {

const QByteArray kInfo = fixture::kSetupInfo + "[Files]\r\nKeep=Kestrovane.clip\r\n";

// The payload under bsdtar's names ("./" before each) or plain ones.
std::vector<kit::ZipEntry> payload(bool dotSlash, const QByteArray& readme, const QByteArray& clip,
                                   bool bringsBak = false)
{
    const QByteArray p = dotSlash ? "./" : "";
    // One time for all: a file the update brings unchanged is left alone.
    const time_t t = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 6)).toSecsSinceEpoch();
    std::vector<kit::ZipEntry> e = {{p + "bin/", {}, false, true},
                                    {p + "bin/tovrik", "#!/bin/sh\necho tovrik\n", true, false, t},
                                    {p + "readme.txt", readme, false, false, t},
                                    {p + "Kestrovane.clip", clip, false, false, t}};
    if (bringsBak)
        e.push_back({p + "readme.txt.bak", "the archive's backup", false, false});
    return e;
}

// Writes other bytes of the same size with the time put back, as a careless tool would.
void sameSizeSameTime(const QString& path, bool renamedOver)
{
    struct stat st = {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    QByteArray bytes = kit::readFile(path);
    QVERIFY(!bytes.isEmpty());
    bytes[0] = bytes[0] == 'X' ? 'Y' : 'X';
    const QString target = renamedOver ? path + ".new" : path;
    kit::writeFile(target, bytes);
    if (renamedOver)
        QVERIFY(::rename(QFile::encodeName(target).constData(),
                         QFile::encodeName(path).constData()) == 0);
    struct utimbuf times = {st.st_atime, st.st_mtime};
    QVERIFY(::utime(QFile::encodeName(path).constData(), &times) == 0);
}

} // namespace

class TestUsersFiles : public QObject
{
    Q_OBJECT

    fixture::Machine m_machine;
    QString folder() const { return m_machine.folder(); }

private slots:
    void initTestCase() { m_machine.prepare(); }
    void init()
    {
        m_machine.reset();
        kit::writeFile(m_machine.dist->filePath("Setup.info"), kInfo);
    }

    void update_data()
    {
        QTest::addColumn<bool>("dotSlash");
        QTest::addColumn<QString>("edit");      // "readme", "clip", "late in place", "late renamed"
        QTest::addColumn<QByteArray>("readme"); // readme.txt after the update
        QTest::addColumn<QByteArray>("readmeBak"); // readme.txt.bak after it ("" none)
        QTest::addColumn<QByteArray>("clip");      // Kestrovane.clip after it
        QTest::newRow("./ names: a changed readme kept as .bak")
            << true << "readme" << QByteArray("second readme") << QByteArray("my readme")
            << QByteArray("sample clips 2");
        QTest::newRow("./ names: the Keep= file left as changed")
            << true << "clip" << QByteArray("second readme") << QByteArray()
            << QByteArray("my clips");
        // Before the update: the list's identity of the file no longer holds (its change time
        // moved, or it is another file), so it is read again.
        QTest::newRow("edited in place before the update, time put back")
            << false << "before in place" << QByteArray("second readme")
            << QByteArray("Xirst readme") << QByteArray("sample clips 2");
        QTest::newRow("renamed over before the update, time put back")
            << false << "before renamed" << QByteArray("second readme")
            << QByteArray("Xirst readme") << QByteArray("sample clips 2");
        QTest::newRow("edited in place after the check, time put back")
            << false << "late in place" << QByteArray("second readme") << QByteArray("Xirst readme")
            << QByteArray("sample clips 2");
        QTest::newRow("renamed over after the check, time put back")
            << false << "late renamed" << QByteArray("second readme") << QByteArray("Xirst readme")
            << QByteArray("sample clips 2");
        // At the unpacker's last look, just before it replaces the files.
        QTest::newRow("edited during the unpacking")
            << false << "during" << QByteArray("second readme") << QByteArray("Xirst readme")
            << QByteArray("sample clips 2");
        QTest::newRow("edited during the unpacking, the update brings it unchanged")
            << false << "during, same" << QByteArray("Xirst readme") << QByteArray()
            << QByteArray("sample clips 2");
        QTest::newRow("Keep= file edited after the check")
            << false << "late clip" << QByteArray("second readme") << QByteArray()
            << QByteArray("Xample clips");
    }

    // An update over an install: every change of the user's survives, whenever it was made.
    void update()
    {
        QFETCH(bool, dotSlash);
        QFETCH(QString, edit);
        QFETCH(QByteArray, readme);
        QFETCH(QByteArray, readmeBak);
        QFETCH(QByteArray, clip);
        kit::writeZip(m_machine.dist->filePath("SetupFiles.zip"),
                      payload(dotSlash, "first readme", "sample clips"));
        QCOMPARE(m_machine.run({"--silent", "--no-shortcut", "--dir", folder()}), 0);
        if (edit == "readme")
            kit::writeFile(folder() + "/readme.txt", "my readme");
        if (edit == "clip")
            kit::writeFile(folder() + "/Kestrovane.clip", "my clips");
        if (edit.startsWith("before"))
            sameSizeSameTime(folder() + "/readme.txt", edit == "before renamed");
        // The same readme again, so that only a late edit can tell the two apart.
        kit::writeZip(m_machine.dist->filePath("UpdateFiles.zip"),
                      payload(dotSlash, edit == "during, same" ? "first readme" : "second readme",
                              "sample clips 2"));
        Console console;
        const QString file = edit == "late clip" ? "/Kestrovane.clip" : "/readme.txt";
        const QByteArray when = edit.startsWith("during") ? "unzip:journal" : "checked";
        if (edit.startsWith("late") || edit.startsWith("during"))
            console.step = [&, when](const char* at) {
                if (QByteArray(at) == when)
                    sameSizeSameTime(folder() + file, edit == "late renamed");
            };
        QCOMPARE(
            m_machine.run({"--silent", "--update", "--no-shortcut", "--dir", folder()}, console),
            0);
        QCOMPARE(m_machine.err, QStringList());
        QCOMPARE(kit::readFile(folder() + "/readme.txt"), readme);
        QCOMPARE(kit::readFile(folder() + "/Kestrovane.clip"), clip);
        if (edit == "during, same")
            QVERIFY2(m_machine.out.contains("You changed readme.txt during the update: it is "
                                            "left as you changed it"),
                     qPrintable(m_machine.out.join('\n')));
        if (readmeBak.isEmpty()) {
            QVERIFY(!QFileInfo::exists(folder() + "/readme.txt.bak"));
        } else {
            QCOMPARE(kit::readFile(folder() + "/readme.txt.bak"), readmeBak);
            QVERIFY2(m_machine.out.join('\n').contains("kept as readme.txt.bak"),
                     qPrintable(m_machine.out.join('\n')));
        }
        // The uninstall takes only what is as installed.
        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", folder()}), 0);
        QStringList left;
        if (!readmeBak.isEmpty())
            left << "readme.txt.bak";
        if (readme != "second readme")
            left << "readme.txt";
        if (clip != "sample clips 2")
            left << "Kestrovane.clip";
        left.sort();
        QCOMPARE(tree(folder()), left);
    }

    // The uninstall removes a file as installed, whether the list has its identity or not (an
    // older list), and keeps one changed with its size and time put back.
    void uninstall_data()
    {
        QTest::addColumn<bool>("olderList");
        QTest::addColumn<QString>("edit"); // "", "in place", "renamed"
        QTest::newRow("as installed") << false << "";
        QTest::newRow("as installed, an older list") << true << "";
        QTest::newRow("edited in place, time put back") << false << "in place";
        QTest::newRow("renamed over, time put back") << false << "renamed";
        QTest::newRow("edited in place, an older list") << true << "in place";
    }

    void uninstall()
    {
        QFETCH(bool, olderList);
        QFETCH(QString, edit);
        kit::writeZip(m_machine.dist->filePath("SetupFiles.zip"),
                      payload(false, "first readme", "sample clips"));
        QCOMPARE(m_machine.run({"--silent", "--no-shortcut", "--dir", folder()}), 0);
        const QString list = folder() + "/setup-manifest.txt";
        const QByteArray text = kit::readFile(list);
        QVERIFY(kit::withoutIdentities(text) != text); // the run recorded them
        if (olderList)
            kit::writeFile(list, kit::withoutIdentities(text));
        if (!edit.isEmpty())
            sameSizeSameTime(folder() + "/readme.txt", edit == "renamed");
        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", folder()}), 0);
        QCOMPARE(tree(folder()), edit.isEmpty() ? QStringList() : QStringList{"readme.txt"});
    }

    void force_data()
    {
        QTest::addColumn<bool>("dotSlash");
        QTest::addColumn<QString>(
            "mine"); // what the user has at readme.txt: "file", "link", "fifo"
        QTest::addColumn<bool>("bringsBak"); // the archive brings readme.txt.bak too
        QTest::newRow("./ names: the user's readme") << true << "file" << false;
        QTest::newRow("the user's link") << false << "link" << false;
        QTest::newRow("the user's FIFO") << false << "fifo" << false;
        QTest::newRow("the archive brings readme.txt.bak") << false << "file" << true;
        QTest::newRow("./ names, the archive brings readme.txt.bak") << true << "file" << true;
    }

    // A --force install into a folder of the user's, then its uninstall: the user's readme.txt
    // (file, link or FIFO) is kept under a name the message tells, and comes back as it was.
    void force()
    {
        QFETCH(bool, dotSlash);
        QFETCH(QString, mine);
        QFETCH(bool, bringsBak);
        kit::writeZip(m_machine.dist->filePath("SetupFiles.zip"),
                      payload(dotSlash, "first readme", "sample clips", bringsBak));
        QVERIFY(QDir().mkpath(folder()));
        const QString readme = folder() + "/readme.txt";
        if (mine == "file")
            kit::writeFile(readme, "my own readme");
        if (mine == "link")
            QVERIFY(QFile::link("/etc/hostname", readme));
        if (mine == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(readme).constData(), 0600) == 0);
        const QStringList before = tree(folder());
        QCOMPARE(m_machine.run({"--silent", "--force", "--no-shortcut", "--dir", folder()}), 0);
        QCOMPARE(m_machine.err, QStringList());
        QCOMPARE(kit::readFile(readme), QByteArray("first readme"));
        const QString told = m_machine.out.filter("Your file readme.txt is kept as ").join("");
        QVERIFY2(!told.isEmpty(), qPrintable(m_machine.out.join('\n')));
        const QString backup = told.section(" is kept as ", 1).section(';', 0, 0);
        if (bringsBak) {
            QVERIFY(backup != "readme.txt.bak");
            QCOMPARE(kit::readFile(folder() + "/readme.txt.bak"),
                     QByteArray("the archive's backup"));
        }
        const QFileInfo kept(folder() + "/" + backup);
        QCOMPARE(kept.isSymLink(), mine == "link");
        if (mine == "file")
            QCOMPARE(kit::readFile(kept.filePath()), QByteArray("my own readme"));

        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", folder()}), 0);
        QCOMPARE(tree(folder()), before);
        if (mine == "file")
            QCOMPARE(kit::readFile(readme), QByteArray("my own readme"));
        if (mine == "link")
            QCOMPARE(QFileInfo(readme).symLinkTarget(), QString("/etc/hostname"));
        if (mine == "fifo") {
            struct stat st = {};
            QVERIFY(::lstat(QFile::encodeName(readme).constData(), &st) == 0 &&
                    S_ISFIFO(st.st_mode));
        }
    }
};

QTEST_GUILESS_MAIN(TestUsersFiles)
#include "tst_usersfiles.moc"
