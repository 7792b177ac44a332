// A run killed at each of its steps (a child process killed at the step hook), then the next
// run's recovery: the machine is either exactly as before the run or exactly as after a complete
// one (install folder, desktop and install records alike), with no journal or temporary file
// left. A run that fails after its unpacking (at a step, over an immutable list, on a disk short
// of file entries) leaves the machine exactly as before. Also two processes on one folder at
// once.
#include "KilledRun.h"
#include "RunFixture.h"
#include "run/RunJournal.h"
#include "run/SetupRun.h"

#include <QProcess>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using fixture::tree;

namespace {

using Snapshot = QMap<QString, QByteArray>;

// Everything a run may change: the install folder, the desktop, the menu entries (with their
// icons) and the record store. The runs' own journals and locks are looked at on their own.
Snapshot snapshot(const fixture::Machine& m)
{
    Snapshot s;
    const auto add = [&s](const QString& tag, const QString& folder) {
        for (const QString& rel : tree(folder)) {
            if (rel.startsWith("kestrovane-setup"))
                continue;
            const QByteArray data = kit::readFile(folder + "/" + rel);
            s[tag + rel] = rel.endsWith("setup-manifest.txt") ? kit::withoutIdentities(data) : data;
        }
    };
    add("inst:", m.work->path());
    add("desktop:", m.desktop());
    add("data:", m.root.filePath("data"));
    add("config:", m.root.filePath("config"));
    return s;
}

QStringList differences(const Snapshot& a, const Snapshot& b)
{
    QStringList out;
    for (auto it = a.begin(); it != a.end(); ++it) {
        if (!b.contains(it.key()))
            out << "only before: " + it.key();
        else if (b[it.key()] != it.value())
            out << "differs: " + it.key();
    }
    for (auto it = b.begin(); it != b.end(); ++it) {
        if (!a.contains(it.key()))
            out << "only after: " + it.key();
    }
    return out;
}

void copyTree(const QString& from, const QString& to)
{
    QDir(to).removeRecursively();
    QDir().mkpath(QFileInfo(to).absolutePath());
    QProcess::execute("cp", {"-a", from, to});
}

} // namespace

class TestRunKills : public QObject
{
    Q_OBJECT

    fixture::Machine m_machine;

    QString folder() const { return m_machine.folder(); }

    // The folders a run changes, saved and put back.
    QStringList saved() const
    {
        return {m_machine.work->path(), m_machine.desktop(), m_machine.root.filePath("config"),
                m_machine.root.filePath("data")};
    }
    void save(const QString& where)
    {
        for (const QString& f : saved())
            copyTree(f, where + "/" + QFileInfo(f).fileName());
    }
    void restore(const QString& where)
    {
        for (const QString& f : saved())
            copyTree(where + "/" + QFileInfo(f).fileName(), f);
    }

    bool killedAt(const QStringList& arguments, const QString& step)
    {
        return fixture::killedAt(m_machine, arguments, step);
    }

private slots:
    void initTestCase() { m_machine.prepare(); }
    void init() { m_machine.reset(); }

    void killAtEveryStep_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("dotSlash"); // the update's names as bsdtar writes them ("./x")
        for (const char* step :
             {"begun", "folder", "unzip:journal", "unzip:folder", "unzip:file", "unzip:commit",
              "unzip:replace", "unzip:backups removed", "unzip:done", "self-copy", "copied",
              "listed", "record", "shortcut", "menu", "autostart", "entry", "done"})
            QTest::newRow(qPrintable(QStringLiteral("install, ") + step)) << false << step << false;
        for (const char* step : {"begun", "checked", "aside", "unzip:journal", "unzip:file",
                                 "unzip:commit", "unzip:replace", "unzip:done", "self-copy",
                                 "copied", "listed", "shortcut", "menu", "autostart", "entry"})
            QTest::newRow(qPrintable(QStringLiteral("update, ") + step)) << true << step << false;
        for (const char* step : {"aside", "unzip:commit", "unzip:replace", "unzip:done", "listed"})
            QTest::newRow(qPrintable(QStringLiteral("update of ./ names, ") + step))
                << true << step << true;
    }

    void killAtEveryStep()
    {
        QFETCH(bool, update);
        QFETCH(QString, step);
        QFETCH(bool, dotSlash);
        QStringList args{"--silent", "--dir", folder()};
        // The start at login is one of the run's entries: made with the others or not at all.
        kit::writeFile(m_machine.dist->filePath("Setup.info"),
                       fixture::kSetupInfo + "StartAtLogin=yes\r\n");
        if (update) {
            // An earlier install, a file the user changed since and one the keep list names.
            kit::writeFile(m_machine.dist->filePath("Setup.info"),
                           fixture::kSetupInfo +
                               "StartAtLogin=yes\r\n[Files]\r\nKeep=long.txt\r\n");
            QCOMPARE(m_machine.run(args), 0);
            kit::writeFile(folder() + "/readme.txt", "my readme");
            kit::writeFile(folder() + "/data/notes/long.txt", "my notes");
            auto files = fixture::payload("second readme");
            files.push_back({"plugins/new.so", "new", true, false});
            if (dotSlash) {
                for (kit::ZipEntry& e : files)
                    e.name.prepend("./");
            }
            kit::writeZip(m_machine.dist->filePath("UpdateFiles.zip"), files);
            args << "--update";
        }
        const Snapshot before = snapshot(m_machine);
        const QString keep = m_machine.root.filePath("saved");
        save(keep);
        QCOMPARE(m_machine.run(args), 0);
        const Snapshot complete = snapshot(m_machine);
        restore(keep);
        QCOMPARE(differences(before, snapshot(m_machine)), QStringList());

        QVERIFY2(killedAt(args, step), "the run never reached the step");
        const SystemTargets system;
        TSetupRun::recover(system.targets(), folder());

        const Snapshot after = snapshot(m_machine);
        const QStringList fromBefore = differences(before, after);
        const QStringList fromComplete = differences(complete, after);
        QVERIFY2(fromBefore.isEmpty() || fromComplete.isEmpty(),
                 qPrintable("as before but: " + fromBefore.join(", ") +
                            "\nas complete but: " + fromComplete.join(", ")));
        QCOMPARE(tree(RunJournal::store()).filter(".run"), QStringList());
        // The next run goes ahead normally.
        QCOMPARE(m_machine.run(args), 0);
        QVERIFY(!tree(m_machine.root.filePath("data")).filter(".desktop").isEmpty());
        QVERIFY(
            QFileInfo(m_machine.root.filePath("config/autostart/lunebrook-tovrik-notes.desktop"))
                .isFile());
        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", folder()}), 0);
        QCOMPARE(tree(m_machine.root.filePath("data")).filter(".desktop"), QStringList());
        QCOMPARE(tree(m_machine.root.filePath("config")).filter(".desktop"), QStringList());
    }

    // The earlier install for an update: a file the user changed since and one the keep list
    // names, and an update that changes a file and brings a new one.
    QStringList prepareUpdate()
    {
        kit::writeFile(m_machine.dist->filePath("Setup.info"),
                       fixture::kSetupInfo + "[Files]\r\nKeep=long.txt\r\n");
        const QStringList args{"--silent", "--dir", folder()};
        if (m_machine.run(args) != 0)
            return {};
        kit::writeFile(folder() + "/readme.txt", "my readme");
        kit::writeFile(folder() + "/data/notes/long.txt", "my notes");
        kit::writeFile(m_machine.dist->filePath("setup"), "#!/bin/sh\necho a newer installer\n");
        auto files = fixture::payload("second readme");
        files.push_back({"plugins/new.so", "new", true, false});
        kit::writeZip(m_machine.dist->filePath("UpdateFiles.zip"), files);
        return args + QStringList{"--update"};
    }

    void failureAfterTheUnpack_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<QString>("step"); // where the run fails; "immutable list": chattr +i
        for (const char* step : {"unzip:done", "self-copy", "copied", "listed"}) {
            QTest::newRow(qPrintable(QStringLiteral("install, ") + step)) << false << step;
            QTest::newRow(qPrintable(QStringLiteral("update, ") + step)) << true << step;
        }
        QTest::newRow("update, immutable list") << true << "immutable list";
    }

    // Exit 1, and the folder, its list and setup's own files, the record and the desktop as
    // they were before the run.
    void failureAfterTheUnpack()
    {
        QFETCH(bool, update);
        QFETCH(QString, step);
        QStringList args{"--silent", "--dir", folder()};
        if (update) {
            args = prepareUpdate();
            QVERIFY(!args.isEmpty());
        } else {
            QVERIFY(QDir().mkpath(folder())); // there before: the run must empty it again
        }
        const QString list = folder() + "/setup-manifest.txt";
        const bool immutable = step == QLatin1String("immutable list");
        if (immutable && QProcess::execute("chattr", {"+i", list}) != 0)
            QSKIP("chattr +i is not possible here");
        const Snapshot before = snapshot(m_machine);
        Console console;
        console.step = [step](const char* at) {
            if (step == QLatin1String(at))
                throw std::runtime_error("Unable to create file \"planted failure\"");
        };
        const int status = m_machine.run(args, console);
        if (immutable)
            QProcess::execute("chattr", {"-i", list});
        QCOMPARE(status, 1);
        QCOMPARE(differences(before, snapshot(m_machine)), QStringList());
        QCOMPARE(tree(RunJournal::store()).filter(".run"), QStringList());
        QCOMPARE(m_machine.run(args), 0);
    }

    // On a disk with few free file entries every run that fails leaves the folder empty as it
    // found it, whichever file it failed on; with enough, the install goes through.
    void fewFileEntries()
    {
        QVERIFY(QDir().mkpath(folder()));
        const auto mount = [this](int entries) {
            return QProcess::execute("mount", {"-t", "tmpfs", "-o",
                                               QStringLiteral("size=4m,nr_inodes=%1").arg(entries),
                                               "tmpfs", folder()}) == 0;
        };
        if (!mount(100))
            QSKIP("no tmpfs can be mounted here");
        QProcess::execute("umount", {folder()});
        bool through = false;
        for (int entries = 4; entries < 40 && !through; ++entries) {
            QVERIFY(mount(entries));
            const Snapshot before = snapshot(m_machine);
            const int status = m_machine.run({"--silent", "--no-shortcut", "--dir", folder()});
            through = status == 0;
            const Snapshot after = snapshot(m_machine);
            QProcess::execute("umount", {folder()});
            if (!through) {
                // Refused by the check of free entries (disk full), or failed on the way.
                QVERIFY2(status == 1 || status == 5, qPrintable(QString::number(status)));
                QVERIFY2(differences(before, after).isEmpty(),
                         qPrintable(QStringLiteral("%1 entries: %2, after %3")
                                        .arg(entries)
                                        .arg(differences(before, after).join(", "),
                                             m_machine.err.join(" "))));
            }
        }
        QVERIFY(through);
    }

    // The next run of any kind recovers first: an uninstall after a killed update removes
    // everything and leaves no temporary file of it.
    void uninstallAfterAKilledUpdate()
    {
        QCOMPARE(m_machine.run({"--silent", "--dir", folder()}), 0);
        kit::writeZip(m_machine.dist->filePath("UpdateFiles.zip"),
                      fixture::payload("second readme"));
        QVERIFY(killedAt({"--silent", "--update", "--dir", folder()}, "unzip:commit"));
        QVERIFY(!tree(folder()).filter(".kvunzip-").isEmpty());
        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", folder()}), 0);
        QVERIFY(m_machine.out.contains("Uninstall completed."));
        QVERIFY(!QFileInfo::exists(folder()));
        QCOMPARE(m_machine.record(), std::string("<none>"));
    }

    // A second process on the folder while the first works: refused at once; once the first is
    // gone (killed), the folder is free again.
    void twoProcessesOnOneFolder()
    {
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            Console console;
            console.step = [&ready](const char* at) {
                if (qstrcmp(at, "unzip:journal") == 0) {
                    (void)!::write(ready[1], "x", 1);
                    for (;;)
                        ::pause();
                }
            };
            m_machine.run({"--silent", "--dir", folder()}, console);
            ::_exit(0);
        }
        char byte = 0;
        QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
        QCOMPARE(m_machine.run({"--silent", "--dir", folder()}), 3);
        QCOMPARE(m_machine.err, QStringList{"Another setup is working on " + folder() + "."});
        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", folder()}), 3);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
        QCOMPARE(m_machine.run({"--silent", "--dir", folder()}), 0);
        QVERIFY(m_machine.out.contains("Undid an interrupted run in " + folder() + "."));
    }
};

QTEST_GUILESS_MAIN(TestRunKills)
#include "tst_runkills.moc"
