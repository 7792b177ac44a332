// What earlier runs leave behind, and the next run finishing it: folders a killed run created
// that others wrote into since, an empty or stale lock, the unpacker's half-written journal,
// killed writers' temporary files, a single-file installer's temporary folder, an uninstall whose
// list is gone, and one folder reached under two spellings.
#include "KilledRun.h"
#include "RunFixture.h"
#include "run/RunJournal.h"
#include "run/RunPlace.h"
#include "run/SetupRun.h"
#include "setupinfo/InstallerFiles.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using fixture::tree;

namespace {

void plantOld(const QString& file, const QByteArray& bytes)
{
    kit::writeFile(file, bytes);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                          QFileDevice::FileModificationTime));
}

} // namespace

class TestRunLeftovers : public QObject
{
    Q_OBJECT

    fixture::Machine m_machine;

    QString folder() const { return m_machine.folder(); }

    void install()
    {
        QCOMPARE(m_machine.run({"--silent", "--dir", folder()}), 0);
        QCOMPARE(m_machine.err, QStringList());
    }

    bool killedAt(const QStringList& arguments, const QString& step)
    {
        return fixture::killedAt(m_machine, arguments, step);
    }

private slots:
    void initTestCase() { m_machine.prepare(); }
    void init() { m_machine.reset(); }

    // A killed install made the folders above its folder; another program wrote into one of
    // them since. The recovery removes what the run made and keeps that folder, saying so.
    void createdFoldersKeepOthersFiles()
    {
        const QString apps = m_machine.work->filePath("apps");
        const QString target = apps + "/tools/Tovrik";
        QVERIFY(killedAt({"--silent", "--dir", target}, "unzip:file"));
        kit::writeFile(apps + "/other-app/data.txt", "another program's");
        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", target}), 0);
        QCOMPARE(kit::readFile(apps + "/other-app/data.txt"), QByteArray("another program's"));
        QCOMPARE(tree(apps), QStringList({"other-app/", "other-app/data.txt"}));
        QVERIFY2(m_machine.out.join("\n").contains("The folder " + apps +
                                                   ", which it had created, "
                                                   "stays"),
                 qPrintable(m_machine.out.join("\n")));
    }

    void listGone_data()
    {
        QTest::addColumn<bool>("folderDeleted");
        QTest::newRow("list removed by a killed uninstall") << false;
        QTest::newRow("folder deleted by the user") << true;
    }

    // Without its list the uninstall still finishes: what points into the folder goes, it says
    // so, and a later install works as always.
    void listGone()
    {
        QFETCH(bool, folderDeleted);
        install();
        QVERIFY(QFileInfo::exists(m_machine.menuFile()));
        if (folderDeleted)
            QVERIFY(QDir(folder()).removeRecursively());
        else
            QVERIFY(QFile::remove(folder() + "/setup-manifest.txt"));
        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", folder()}), 0);
        QCOMPARE(m_machine.err, QStringList());
        for (const char* line : {"Removed the desktop shortcut.", "Removed the menu entry.",
                                 "Removed the install record.", "Uninstall completed."})
            QVERIFY2(m_machine.out.contains(line), line);
        QVERIFY(!QFileInfo::exists(m_machine.shortcutFile()));
        QVERIFY(!QFileInfo::exists(m_machine.menuFile()));
        QCOMPARE(m_machine.record(), std::string("<none>"));
        if (!folderDeleted)
            QVERIFY(QFileInfo::exists(folder() + "/bin/tovrik")); // no list: nothing is known ours
        // Run again, it finds nothing left and still ends well.
        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", folder()}), 0);
        QVERIFY(m_machine.out.contains("Nothing of Tovrik Notes points into " + folder() +
                                       " any more."));
    }

    void leftLocks_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty lock file") << QByteArray();
        QTest::newRow("lock of a process long gone") << QByteArray("999999\nsetup\nhost\n");
    }

    // A lock file that no running setup holds is simply taken over.
    void leftLocks()
    {
        QFETCH(QByteArray, content);
        QVERIFY(QDir().mkpath(RunJournal::store()));
        kit::writeFile(RunJournal::store() + "/" + RunJournal::fileName(folder(), ".lock"),
                       content);
        install();
        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", folder()}), 0);
    }

    // Two spellings of one folder (through a link) share the lock and the journal: a run under
    // one holds off a run under the other, and a run killed under one is recovered under the
    // other.
    void oneFolderTwoSpellings()
    {
        const QString alias = m_machine.work->filePath("alias");
        QVERIFY(QFile::link(m_machine.work->path(), alias));
        const QString other = alias + "/Tovrik Apps";
        QCOMPARE(RunJournal(other).file(), RunJournal(folder()).file());
        {
            const RunLock holder(folder());
            QVERIFY(holder.acquired());
            QCOMPARE(m_machine.run({"--silent", "--dir", other}), 3);
            QCOMPARE(m_machine.err, QStringList{"Another setup is working on " + other + "."});
        }
        install();
        kit::writeFile(m_machine.dist->filePath("Setup.info"),
                       fixture::kSetupInfo + "[Files]\r\nKeep=readme.txt\r\n");
        kit::writeFile(folder() + "/readme.txt", "my own readme");
        kit::writeZip(m_machine.dist->filePath("UpdateFiles.zip"),
                      fixture::payload("second readme"));
        QVERIFY(killedAt({"--silent", "--update", "--dir", folder()}, "unzip:file"));
        QCOMPARE(m_machine.run({"--silent", "--update", "--dir", other}), 0);
        QCOMPARE(kit::readFile(folder() + "/readme.txt"), QByteArray("my own readme"));
        QCOMPARE(tree(folder()).filter(".kvunzip-"), QStringList());
        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", other}), 0);
    }

    // The unpacker killed while it wrote its journal's first copy: the next run removes it and
    // the uninstall completes.
    void halfWrittenUnpackJournal()
    {
        install();
        kit::writeFile(folder() + "/.kvunzip-journal.new", "kvunzip-journal 1\nrun 0a");
        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", folder()}), 0);
        QVERIFY(m_machine.out.contains("Uninstall completed."));
        QVERIFY(!QFileInfo::exists(folder()));
    }

    // Temporary files of setup's writers killed half way go with the next run that writes or
    // removes their file; one just made (a writer at work) stays, unless the writers of that file
    // take a lock (the records, which setups of other products share).
    void writersLeftovers()
    {
        kit::writeFile(m_machine.dist->filePath("Setup.info"),
                       fixture::kSetupInfo + "Icon=/tovrik.svg\r\n");
        auto files = fixture::payload("first readme");
        files.push_back({"tovrik.svg",
                         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>",
                         false, false});
        kit::writeZip(m_machine.dist->filePath("SetupFiles.zip"), files);
        install();
        const QString icons = m_machine.root.filePath("data/icons/hicolor/scalable/apps");
        QVERIFY(QFileInfo::exists(icons + "/lunebrook-tovrik-notes.svg"));
        const QStringList left{m_machine.shortcutFile() + ".Ab12Cd",
                               m_machine.menuFile() + ".x9Y8z7",
                               m_machine.recordsFile() + ".Qw3Er4",
                               RunJournal(folder()).file() + ".Zx5Cv6", icons + "/qt_temp.Hj7Kl8"};
        for (const QString& file : left)
            plantOld(file, "half");
        kit::writeFile(m_machine.shortcutFile() + ".Nw1Nw1", "being written");
        kit::writeFile(m_machine.recordsFile() + ".Nw1Nw1", "a killed writer's, under the lock");
        QCOMPARE(m_machine.run({"--silent", "--dir", folder()}), 0);
        for (const QString& file : left)
            QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
        QVERIFY(QFileInfo::exists(m_machine.shortcutFile() + ".Nw1Nw1"));
        QVERIFY(!QFileInfo::exists(m_machine.recordsFile() + ".Nw1Nw1"));
    }

    // The temporary folder of a single-file installer that was killed goes with the next setup;
    // one whose setup still runs stays.
    void singleFileTemporaryFolder()
    {
        const QTemporaryDir tmp;
        const QByteArray saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        const QString killed = tmp.filePath("kestrovane-setup-Ab12Cd");
        const QString running = tmp.filePath("kestrovane-setup-Ef34Gh");
        kit::writeFile(killed + "/SetupFiles.zip", "185 MB");
        kit::writeFile(killed + "/.held", "");
        kit::writeFile(running + "/SetupFiles.zip", "in use");
        std::unique_ptr<runplace::HeldLock> held;
        QCOMPARE(runplace::takeLock(running + "/.held", held), runplace::Take::Taken);
        InstallerFiles files;
        QVERIFY(files.prepare(QString()));
        qputenv("TMPDIR", saved);
        QVERIFY(!QFileInfo::exists(killed));
        QVERIFY(QFileInfo::exists(running + "/SetupFiles.zip"));
    }
};

QTEST_GUILESS_MAIN(TestRunLeftovers)
#include "tst_runleftovers.moc"
