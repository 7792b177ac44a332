// What setup reads back from earlier runs, planted: its run journal, the journals' folder, the
// lock, the install list, the records and the desktop and menu entries as links, garbage,
// another user's files and paths outside. Each is refused with a message naming the file and
// nothing changes. Also what earlier runs leave behind: folders a killed run created and others
// wrote into since, an empty or stale lock, the unpacker's half-written journal, killed writers'
// temporary files, an uninstall whose list is gone, and a folder reached through a link.
#include "RunFixture.h"
#include "run/RunJournal.h"
#include "run/RunPlace.h"
#include "run/SetupRun.h"
#include "setupinfo/InstallerFiles.h"

#include <QProcess>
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

class TestRunReadBack : public QObject
{
    Q_OBJECT

    fixture::Machine m_machine;

    QString folder() const { return m_machine.folder(); }
    QString outside() const { return m_machine.work->filePath("outside"); }
    QString victim() const { return outside() + "/v.txt"; }
    QString menuFile() const
    {
        return m_machine.root.filePath("data/applications/lunebrook-tovrik-notes.desktop");
    }
    QString recordsFile() const
    {
        return m_machine.root.filePath("config/kestrovane-setup/install-records.ini");
    }

    void install()
    {
        QCOMPARE(m_machine.run({"--silent", "--dir", folder()}), 0);
        QCOMPARE(m_machine.err, QStringList());
    }

    // A journal of a run on the folder killed after it began, with `edit` applied to its text.
    void plantJournal(const QString& edit, const QString& value)
    {
        RunState s;
        s.folder = folder();
        s.product.appName = "Tovrik Notes";
        s.product.companyName = "Lunebrook";
        s.product.linkName = "/bin/tovrik";
        s.programName = "setup";
        s.installerFolder = m_machine.distFolder();
        s.archive = m_machine.distFolder() + "SetupFiles.zip";
        // Undone (the archive differs by then) where an undo would act on the planted paths,
        // finished where the entries would be written.
        s.phase = edit == "created" || edit == "aside" ? RunState::Begun : RunState::Listed;
        if (edit == "folder")
            s.folder = value;
        else if (edit == "created")
            s.createdRoot = value;
        else if (edit == "aside")
            s.setAside.push_back({value, value + ".bak", RunState::SetAside::Changed});
        else if (edit == "link")
            s.product.linkName = value;
        RunJournal(folder()).save(s);
    }

    // Runs setup in a child process killed when it reaches the step; true when it was.
    bool killedAt(const QStringList& arguments, const QString& step)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            Console console;
            console.step = [step](const char* at) {
                if (step == QLatin1String(at))
                    ::kill(::getpid(), SIGKILL);
            };
            m_machine.run(arguments, console);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // Everything a run may change, with contents (links as their targets).
    QMap<QString, QByteArray> everything()
    {
        QMap<QString, QByteArray> files;
        const auto add = [&files](const QString& tag, const QString& root) {
            for (const QString& rel : tree(root)) {
                const QFileInfo info(root + "/" + rel.chopped(rel.endsWith("@") ? 1 : 0));
                files[tag + rel] = info.isSymLink() ? info.symLinkTarget().toUtf8()
                                                    : kit::readFile(info.filePath());
            }
        };
        add("work:", m_machine.work->path());
        add("desktop:", m_machine.desktop());
        add("data:", m_machine.root.filePath("data"));
        add("config:", m_machine.root.filePath("config"));
        return files;
    }

private slots:
    void initTestCase() { m_machine.prepare(); }
    void init()
    {
        m_machine.reset();
        QVERIFY(QDir().mkpath(outside()));
        kit::writeFile(victim(), "the victim");
        kit::writeFile(outside() + "/v.txt.bak", "planted over the victim");
    }

    void planted_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("run"); // install or uninstall
        QTest::addColumn<QString>("named");
        const QString journal = "<journal>";
        QTest::newRow("journal: a link") << "journal link"
                                         << ""
                                         << "install" << journal;
        QTest::newRow("journal: garbage") << "journal garbage"
                                          << ""
                                          << "install" << journal;
        QTest::newRow("journal: another user's") << "journal nobody"
                                                 << ""
                                                 << "uninstall" << journal;
        QTest::newRow("journal: another run's folder") << "journal folder"
                                                       << "<outside>"
                                                       << "install" << journal;
        QTest::newRow("journal: a created folder elsewhere") << "journal created"
                                                             << "<outside>"
                                                             << "uninstall" << journal;
        QTest::newRow("journal: a created folder below") << "journal created"
                                                         << "<folder>/bin"
                                                         << "install" << journal;
        QTest::newRow("journal: aside through ..") << "journal aside"
                                                   << "../outside/v.txt"
                                                   << "install" << journal;
        QTest::newRow("journal: aside at an absolute path") << "journal aside"
                                                            << "<outside>/v.txt"
                                                            << "uninstall" << journal;
        QTest::newRow("journal: shortcut target outside") << "journal link"
                                                          << "/../outside/v.txt"
                                                          << "install" << journal;
        QTest::newRow("journals' folder: a link") << "runs link"
                                                  << ""
                                                  << "install"
                                                  << "runs";
        QTest::newRow("journals' folder: another user's") << "runs nobody"
                                                          << ""
                                                          << "install"
                                                          << "runs";
        QTest::newRow("lock: a link") << "lock link"
                                      << ""
                                      << "install"
                                      << "<lock>";
        QTest::newRow("lock: another user's") << "lock nobody"
                                              << ""
                                              << "uninstall"
                                              << "<lock>";
        QTest::newRow("list: a link") << "list link"
                                      << ""
                                      << "uninstall"
                                      << "setup-manifest.txt";
        QTest::newRow("list: another user's") << "list nobody"
                                              << ""
                                              << "uninstall"
                                              << "setup-manifest.txt";
        QTest::newRow("records: a link") << "records link"
                                         << ""
                                         << "install"
                                         << "install-records.ini";
        QTest::newRow("records: another user's") << "records nobody"
                                                 << ""
                                                 << "install"
                                                 << "install-records.ini";
    }

    // Each planted file stops the next run before it changes anything, naming the file; nothing
    // outside is written through it.
    void planted()
    {
        QFETCH(QString, plant);
        QFETCH(QString, value);
        QFETCH(QString, run);
        QFETCH(QString, named);
        install();
        value.replace("<outside>", outside()).replace("<folder>", folder());
        const QString runs = RunJournal::store();
        const QString journal = RunJournal(folder()).file();
        const QString lock = runs + "/" + RunJournal::fileName(folder(), ".lock");
        named.replace("<journal>", journal).replace("<lock>", lock);
        const auto nobody = [](const QString& file) {
            QCOMPARE(QProcess::execute("chown", {"-h", "nobody", file}), 0);
        };
        if (plant.startsWith("journal ") && plant != "journal link" && plant != "journal nobody")
            plantJournal(plant.mid(8), value);
        if (plant == "journal link" && value.isEmpty()) {
            QVERIFY(QDir().mkpath(runs));
            QVERIFY(QFile::link(victim(), journal));
        } else if (plant == "journal link") {
            plantJournal("link", value);
        } else if (plant == "journal garbage") {
            QVERIFY(QDir().mkpath(runs));
            kit::writeFile(journal, QByteArray("\x01\xfe garbage\n", 11));
        } else if (plant == "journal nobody") {
            plantJournal("", "");
            nobody(journal);
        } else if (plant == "runs link") {
            plantJournal("", "");
            QVERIFY(QDir().rename(runs, outside() + "/runs"));
            QVERIFY(QFile::link(outside() + "/runs", runs));
        } else if (plant == "runs nobody") {
            QVERIFY(QDir().mkpath(runs));
            nobody(runs);
        } else if (plant == "lock link") {
            QFile::remove(lock);
            QVERIFY(QFile::link(victim(), lock));
        } else if (plant == "lock nobody") {
            kit::writeFile(lock, "");
            nobody(lock);
        } else if (plant == "list link" || plant == "list nobody") {
            const QString list = folder() + "/setup-manifest.txt";
            if (plant == "list link") {
                QVERIFY(QFile::rename(list, outside() + "/list.txt"));
                QVERIFY(QFile::link(outside() + "/list.txt", list));
            } else {
                nobody(list);
            }
        } else if (plant == "records link") {
            QVERIFY(QFile::rename(recordsFile(), outside() + "/records.ini"));
            QVERIFY(QFile::link(outside() + "/records.ini", recordsFile()));
        } else if (plant == "records nobody") {
            nobody(recordsFile());
        }
        kit::writeZip(m_machine.dist->filePath("SetupFiles.zip"),
                      fixture::payload("second readme"));
        const auto before = everything();
        const QStringList args = run == "install"
                                     ? QStringList{"--silent", "--dir", folder()}
                                     : QStringList{"--uninstall", "--silent", "--dir", folder()};
        QCOMPARE(m_machine.run(args), 1);
        QVERIFY2(m_machine.err.join("\n").contains(named), qPrintable(m_machine.err.join("\n")));
        QCOMPARE(everything(), before);
        QCOMPARE(kit::readFile(victim()), QByteArray("the victim"));
    }

    void plantedEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("desktop shortcut") << "desktop";
        QTest::newRow("menu entry") << "menu";
    }

    // A desktop or menu entry that is a link is neither written through by an install nor
    // followed by the uninstall: the file it names stays as it is.
    void plantedEntries()
    {
        QFETCH(QString, entry);
        install();
        const QString file = entry == "desktop" ? m_machine.shortcutFile() : menuFile();
        QVERIFY(QFile::remove(file));
        kit::writeFile(victim(), kit::readFile(m_machine.dist->filePath("Setup.info")));
        QVERIFY(QFile::link(victim(), file));
        const QByteArray was = kit::readFile(victim());
        QCOMPARE(m_machine.run({"--silent", "--dir", folder()}), 0);
        QCOMPARE(kit::readFile(victim()), was);
        QVERIFY(QFileInfo(file).isSymLink());
        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", folder()}), 0);
        QCOMPARE(kit::readFile(victim()), was);
        QVERIFY(QFileInfo(file).isSymLink());
    }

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
        QVERIFY(QFileInfo::exists(menuFile()));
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
        QVERIFY(!QFileInfo::exists(menuFile()));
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
            QCOMPARE(m_machine.run({"--silent", "--dir", other}), 1);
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
    // removes their file; one just made (a writer at work) stays.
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
        const QStringList left{m_machine.shortcutFile() + ".Ab12Cd", menuFile() + ".x9Y8z7",
                               recordsFile() + ".Qw3Er4", RunJournal(folder()).file() + ".Zx5Cv6",
                               icons + "/qt_temp.Hj7Kl8"};
        for (const QString& file : left)
            plantOld(file, "half");
        kit::writeFile(recordsFile() + ".Nw1Nw1", "being written");
        QCOMPARE(m_machine.run({"--silent", "--dir", folder()}), 0);
        for (const QString& file : left)
            QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
        QVERIFY(QFileInfo::exists(recordsFile() + ".Nw1Nw1"));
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

QTEST_GUILESS_MAIN(TestRunReadBack)
#include "tst_runreadback.moc"
