// What setup reads back from earlier runs, planted: its run journal, the journals' folder, the
// lock, the install list, the records and the desktop and menu entries as links, garbage,
// another user's files and paths outside. Each is refused with a message naming the file and
// nothing changes.
#include "RunFixture.h"
#include "run/RunJournal.h"
#include "run/SetupRun.h"

#include <QProcess>

using fixture::tree;

class TestRunReadBack : public QObject
{
    Q_OBJECT

    fixture::Machine m_machine;

    QString folder() const { return m_machine.folder(); }
    // Lies in the work folder beside the install folder, so a path with .. can reach it and
    // everything() takes in its contents.
    QString outside() const { return m_machine.work->filePath("outside"); }
    QString victim() const { return outside() + "/v.txt"; }

    void install()
    {
        QCOMPARE(m_machine.run({"--silent", "--dir", folder()}), 0);
        // A warning here would mean the row starts from a state that is already off, so the first
        // install must be silent as well as successful.
        QCOMPARE(m_machine.err, QStringList());
    }

    // A journal of a run on the folder killed after it began, with `edit` applied to its text.
    void plantJournal(const QString& edit, const QString& value)
    {
        // Filled in as for a run on this very folder, so that the one field edited below is what
        // is out of place. An `edit` that matches no branch, such as "" or "garbage", leaves the
        // state as it is.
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
        // The file's name comes from the install folder even when s.folder was changed. The next
        // run on the folder therefore finds this journal, and its text speaks of another folder.
        RunJournal(folder()).save(s);
    }

    // Everything a run may change, with contents (links as their targets).
    QMap<QString, QByteArray> everything()
    {
        QMap<QString, QByteArray> files;
        // The tag keeps equal relative paths under the four roots apart in the one map.
        const auto add = [&files](const QString& tag, const QString& root) {
            for (const QString& rel : tree(root)) {
                // tree() marks a link with a trailing @, which is no part of its name on disk and
                // is cut off to look it up. The key keeps the mark, so a file that became a link
                // shows up as a difference.
                const QFileInfo info(root + "/" + rel.chopped(rel.endsWith("@") ? 1 : 0));
                // A link counts by where it points: reading through it would miss a link swapped
                // for a copy of its target.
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
        // The "aside" rows name v.txt as the set-aside file and v.txt.bak as its kept copy. An
        // undo that believed them would have this file to put over the victim, and the changed
        // text would show.
        kit::writeFile(outside() + "/v.txt.bak", "planted over the victim");
    }

    void planted_data()
    {
        // The first word of `plant` says what is altered and the second how; `value` is the path
        // for those journal rows that need one. Paths stand as placeholders because Qt Test calls
        // this function before init() has set up the row's machine; planted() fills them in.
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
        // A created root may not lie below the install folder either, though the path is inside
        // it: the folders a run records there are the ones it made on the way to its folder.
        QTest::newRow("journal: a created folder below") << "journal created"
                                                         << "<folder>/bin"
                                                         << "install" << journal;
        // From the install folder, <work>/Tovrik Apps, this leads to <work>/outside/v.txt, the
        // victim.
        QTest::newRow("journal: aside through ..") << "journal aside"
                                                   << "../outside/v.txt"
                                                   << "install" << journal;
        QTest::newRow("journal: aside at an absolute path") << "journal aside"
                                                            << "<outside>/v.txt"
                                                            << "uninstall" << journal;
        // Put after the install folder's path this gives <work>/Tovrik Apps/../outside/v.txt,
        // again the victim. The value also tells this row from the first one, which has the same
        // `plant`.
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
        // Comes before the planting: the list and records rows need the files that a finished
        // install leaves.
        install();
        value.replace("<outside>", outside()).replace("<folder>", folder());
        const QString runs = RunJournal::store();
        const QString journal = RunJournal(folder()).file();
        const QString lock = runs + "/" + RunJournal::fileName(folder(), ".lock");
        named.replace("<journal>", journal).replace("<lock>", lock);
        // With -h a link itself would change hands and not its target. Giving a file away takes
        // root's rights, and root can still read it afterwards, so a refusal in these rows comes
        // from looking at the owner and not from a failed open.
        const auto nobody = [](const QString& file) {
            QCOMPARE(QProcess::execute("chown", {"-h", "nobody", file}), 0);
        };
        // Cuts off the 8 characters of "journal ", so "journal aside" becomes the edit "aside".
        // The garbage row passes here too, and its plain journal is written over below.
        if (plant.startsWith("journal ") && plant != "journal link" && plant != "journal nobody")
            plantJournal(plant.mid(8), value);
        // No value: the journal file itself is a link. With a value, the branch after this one
        // saves a real journal whose shortcut target is altered.
        if (plant == "journal link" && value.isEmpty()) {
            QVERIFY(QDir().mkpath(runs));
            QVERIFY(QFile::link(victim(), journal));
        } else if (plant == "journal link") {
            plantJournal("link", value);
        } else if (plant == "journal garbage") {
            QVERIFY(QDir().mkpath(runs));
            kit::writeFile(journal, QByteArray("\x01\xfe garbage\n", 11));
        } else if (plant == "journal nobody") {
            // No edit, so the owner is the one thing wrong with this journal.
            plantJournal("", "");
            nobody(journal);
        } else if (plant == "runs link") {
            plantJournal("", "");
            // The folder moves with its valid journal inside, so everything is still found through
            // the link and the link alone is the reason to refuse.
            QVERIFY(QDir().rename(runs, outside() + "/runs"));
            QVERIFY(QFile::link(outside() + "/runs", runs));
        } else if (plant == "runs nobody") {
            QVERIFY(QDir().mkpath(runs));
            nobody(runs);
        } else if (plant == "lock link") {
            QVERIFY(QDir().mkpath(runs)); // the store goes with the last run's lock
            // QFile::link() does not replace an existing file, so a lock still lying there has to
            // go first. Usually there is none, hence no check of the result.
            QFile::remove(lock);
            QVERIFY(QFile::link(victim(), lock));
        } else if (plant == "lock nobody") {
            QVERIFY(QDir().mkpath(runs));
            // An empty lock file of one's own would simply be taken over; here the owner makes the
            // difference.
            kit::writeFile(lock, "");
            nobody(lock);
        } else if (plant == "list link" || plant == "list nobody") {
            const QString list = folder() + "/setup-manifest.txt";
            if (plant == "list link") {
                // The list keeps its right contents at the new place, so a check of the text alone
                // would let it pass. The records row below works the same way.
                QVERIFY(QFile::rename(list, outside() + "/list.txt"));
                QVERIFY(QFile::link(outside() + "/list.txt", list));
            } else {
                nobody(list);
            }
        } else if (plant == "records link") {
            QVERIFY(QFile::rename(m_machine.recordsFile(), outside() + "/records.ini"));
            QVERIFY(QFile::link(outside() + "/records.ini", m_machine.recordsFile()));
        } else if (plant == "records nobody") {
            nobody(m_machine.recordsFile());
        }
        // A different readme in the archive makes an install that wrongly went ahead visible: with
        // the same files it could copy them all and leave no difference.
        kit::writeZip(m_machine.dist->filePath("SetupFiles.zip"),
                      fixture::payload("second readme"));
        // Taken after the planting and the new archive, or the test's own writes would count as
        // changes by the run.
        const auto before = everything();
        const QStringList args = run == "install"
                                     ? QStringList{"--silent", "--dir", folder()}
                                     : QStringList{"--uninstall", "--silent", "--dir", folder()};
        // 1 is a refusal; a folder held by another run would give 3.
        QCOMPARE(m_machine.run(args), 1);
        QVERIFY2(m_machine.err.join("\n").contains(named), qPrintable(m_machine.err.join("\n")));
        QCOMPARE(everything(), before);
        // Compared with the text from init(), since the snapshot would not show a victim already
        // changed before it was taken.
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
        const QString file = entry == "desktop" ? m_machine.shortcutFile() : m_machine.menuFile();
        // Makes room for the link, which cannot be created over an existing file.
        QVERIFY(QFile::remove(file));
        kit::writeFile(victim(), kit::readFile(m_machine.dist->filePath("Setup.info")));
        QVERIFY(QFile::link(victim(), file));
        // The victim no longer holds the text from init(), so both runs are measured against these
        // bytes.
        const QByteArray was = kit::readFile(victim());
        QCOMPARE(m_machine.run({"--silent", "--dir", folder()}), 0);
        QCOMPARE(kit::readFile(victim()), was);
        // The install must not replace the link by an entry of its own either.
        QVERIFY(QFileInfo(file).isSymLink());
        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", folder()}), 0);
        QCOMPARE(kit::readFile(victim()), was);
        // The uninstall leaves the link in place as well, and still ends with 0.
        QVERIFY(QFileInfo(file).isSymLink());
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestRunReadBack)
#include "tst_runreadback.moc"
