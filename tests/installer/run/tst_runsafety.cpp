// Attacks on and mistakes around a run, each a row: the install folder changed under the
// uninstall, setup's own files replaced by links, folders of the user's own files, changed files
// over an earlier install, bad inputs, two runs at once, no display, and the log.
#include "RunFixture.h"
#include "manifest/Manifest.h"
#include "run/RunJournal.h"
#include "run/SetupRun.h"

#include <QProcess>

using fixture::tree;

class TestRunSafety : public QObject
{
    Q_OBJECT

    fixture::Machine m_machine;

    QString folder() const { return m_machine.folder(); }
    QString outside() const { return m_machine.work->filePath("outside"); }

    void install(const QStringList& extra = {})
    {
        QCOMPARE(m_machine.run(QStringList{"--silent", "--dir", folder()} + extra), 0);
        QCOMPARE(m_machine.err, QStringList());
    }

    // What the work folder holds outside the install folder, with contents.
    QMap<QString, QByteArray> outsideFiles()
    {
        QMap<QString, QByteArray> files;
        for (const QString& rel : tree(outside()))
            files[rel] = kit::readFile(outside() + "/" + rel);
        return files;
    }

private slots:
    void initTestCase() { m_machine.prepare(); }
    void init()
    {
        m_machine.reset();
        QVERIFY(QDir().mkpath(outside()));
    }

    void uninstallRace_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("left"); // in the install folder afterwards
        // Swapped before the file is opened: the link is never entered; the file is kept.
        QTest::newRow("swap before open")
            << "open" << 0 << QStringList{"sub.moved/", "sub.moved/big.bin", "sub@"};
        // Swapped after: the file opened (inside) is the one hashed and removed.
        QTest::newRow("swap before hash") << "hash" << 0 << QStringList{"sub.moved/", "sub@"};
        QTest::newRow("swap before remove") << "remove" << 0 << QStringList{"sub.moved/", "sub@"};
    }

    // The folder holding a file is swapped for a link to an outside folder holding the same
    // file while the uninstall works on it: nothing outside is removed.
    void uninstallRace()
    {
        QFETCH(QString, step);
        QFETCH(int, status);
        QFETCH(QStringList, left);
        const QByteArray big(300000, 'b');
        kit::writeZip(m_machine.dist->filePath("SetupFiles.zip"),
                      {{"sub/big.bin", big, true, false}});
        install({"--no-shortcut"});
        kit::writeFile(outside() + "/big.bin", big);

        Console console;
        console.uninstallStep = [&](const char* at, const QString& path) {
            if (path == "sub/big.bin" && step == QLatin1String(at)) {
                QVERIFY(QDir().rename(folder() + "/sub", folder() + "/sub.moved"));
                QVERIFY(QFile::link(outside(), folder() + "/sub"));
            }
        };
        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", folder()}, console), status);
        QCOMPARE(kit::readFile(outside() + "/big.bin"), big);
        QCOMPARE(tree(folder()), left);
    }

    void ownFilesAsLinks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("setup") << "setup";
        QTest::newRow("Setup.info") << "Setup.info";
        QTest::newRow("setup-manifest.txt") << "setup-manifest.txt";
    }

    // setup's own files in the install folder replaced by links to a file outside: an update
    // and an uninstall never write or remove through them.
    void ownFilesAsLinks()
    {
        QFETCH(QString, name);
        install({"--no-shortcut"});
        kit::writeFile(outside() + "/victim", "precious");
        QVERIFY(QFile::remove(folder() + "/" + name));
        QVERIFY(QFile::link(outside() + "/victim", folder() + "/" + name));
        kit::writeZip(m_machine.dist->filePath("UpdateFiles.zip"),
                      fixture::payload("second readme"));
        m_machine.run({"--silent", "--update", "--dir", folder(), "--no-shortcut"});
        m_machine.run({"--uninstall", "--silent", "--dir", folder()});
        QCOMPARE(outsideFiles(), (QMap<QString, QByteArray>{{"victim", "precious"}}));
        QVERIFY(!QFileInfo(outside() + "/victim").isSymLink());
    }

    void foreignFolder_data()
    {
        QTest::addColumn<bool>("force");
        QTest::newRow("refused without --force") << false;
        QTest::newRow("kept and put back with --force") << true;
    }

    // A folder of the user's own files: refused, or with --force the replaced file is kept and
    // the uninstall puts it back; a file the install did not touch stays.
    void foreignFolder()
    {
        QFETCH(bool, force);
        kit::writeFile(folder() + "/readme.txt", "my own readme");
        kit::writeFile(folder() + "/notes/private.txt", "mine");
        const QStringList before = tree(folder());
        QStringList args{"--silent", "--dir", folder()};
        if (force)
            args << "--force";
        if (!force) {
            QCOMPARE(m_machine.run(args), 1);
            QCOMPARE(m_machine.err.size(), 1);
            QVERIFY2(m_machine.err[0].contains("already holds 2 files"),
                     qPrintable(m_machine.err[0]));
            QCOMPARE(tree(folder()), before);
            QCOMPARE(m_machine.record(), std::string("<none>"));
            QVERIFY(!QFileInfo::exists(m_machine.shortcutFile()));
            return;
        }
        QCOMPARE(m_machine.run(args), 0);
        QCOMPARE(kit::readFile(folder() + "/readme.txt"), QByteArray("first readme"));
        QCOMPARE(kit::readFile(folder() + "/readme.txt.bak"), QByteArray("my own readme"));
        QVERIFY(m_machine.out.contains(
            "Your file readme.txt is kept as readme.txt.bak; the uninstall puts it back"));
        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", folder()}), 0);
        QCOMPARE(tree(folder()), before);
        QCOMPARE(kit::readFile(folder() + "/readme.txt"), QByteArray("my own readme"));
    }

    void changedFiles_data()
    {
        QTest::addColumn<QString>("keep");
        QTest::addColumn<QByteArray>("readme"); // readme.txt after the update
        QTest::addColumn<QStringList>("told");
        QTest::newRow("changed file kept as .bak")
            << "" << QByteArray("second readme")
            << QStringList{"You changed readme.txt: your version is kept as readme.txt.bak"};
        QTest::newRow("keep list: left as it is")
            << "Keep=other.txt; readme.txt" << QByteArray("my readme")
            << QStringList{"Kept as you changed it: readme.txt"};
    }

    // An update over files the user changed since the install: never overwritten silently.
    void changedFiles()
    {
        QFETCH(QString, keep);
        QFETCH(QByteArray, readme);
        QFETCH(QStringList, told);
        kit::writeFile(m_machine.dist->filePath("Setup.info"),
                       fixture::kSetupInfo + "[Files]\r\n" + keep.toUtf8() + "\r\n");
        install({"--no-shortcut"});
        kit::writeFile(folder() + "/readme.txt", "my readme");
        kit::writeZip(m_machine.dist->filePath("UpdateFiles.zip"),
                      fixture::payload("second readme"));
        QCOMPARE(m_machine.run({"--silent", "--update", "--dir", folder(), "--no-shortcut"}), 0);
        for (const QString& line : told)
            QVERIFY2(m_machine.out.contains(line), qPrintable(m_machine.out.join('\n')));
        QCOMPARE(kit::readFile(folder() + "/readme.txt"), readme);
        if (keep.isEmpty())
            QCOMPARE(kit::readFile(folder() + "/readme.txt.bak"), QByteArray("my readme"));
        // The uninstall leaves the user's version wherever it is.
        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", folder()}), 0);
        QCOMPARE(tree(folder()), QStringList{keep.isEmpty() ? "readme.txt.bak" : "readme.txt"});
    }

    void refusedFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("root") << "/";
        QTest::newRow("home") << QDir::homePath();
        QTest::newRow("home with a slash") << QDir::homePath() + "/";
        QTest::newRow("/usr") << "/usr";
        QTest::newRow("/etc") << "/etc";
        QTest::newRow("/opt") << "/opt";
        QTest::newRow("/var") << "/var";
    }

    // Checked before anything else: with no archive at all the refusal still comes first.
    void refusedFolder()
    {
        QFETCH(QString, folder);
        QFile::remove(m_machine.dist->filePath("SetupFiles.zip"));
        QCOMPARE(m_machine.run({"--silent", "--dir", folder, "--force"}), 1);
        QCOMPARE(m_machine.err.size(), 1);
        QVERIFY2(m_machine.err[0].contains("cannot be an install folder"),
                 qPrintable(m_machine.err[0]));
        QCOMPARE(m_machine.record(), std::string("<none>"));
    }

    void badInputs_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes"); // null: removed
        QTest::addColumn<QString>("error");
        QTest::addColumn<qint64>("size"); // the file made this large (sparse); 0: as written
        QTest::newRow("no Setup.info") << "Setup.info" << QByteArray() << "is missing" << 0ll;
        QTest::newRow("garbled Setup.info")
            << "Setup.info" << QByteArray("[General]\r\nAppName=\xC3\x28\xFF\r\n")
            << "neither UTF-8 nor UTF-16" << 0ll;
        QByteArray utf16;
        for (char c : QByteArray("[General]\r\nAppName=X\r\n"))
            utf16 += QByteArray(1, c) + QByteArray(1, '\0');
        QTest::newRow("UTF-16 without a mark") << "Setup.info" << utf16 << "neither UTF-8" << 0ll;
        // UTF-32's marks begin as UTF-16's do: read as UTF-16 the text would be NULs.
        QTest::newRow("UTF-32 little-endian mark")
            << "Setup.info" << QByteArray("\xFF\xFE\0\0", 4) + utf16 + QByteArray(2, '\0')
            << "neither UTF-8" << 0ll;
        QTest::newRow("UTF-32 big-endian mark")
            << "Setup.info" << QByteArray("\0\0\xFE\xFF\0\0\0[", 8) << "neither UTF-8" << 0ll;
        QTest::newRow("empty Setup.info") << "Setup.info" << QByteArray("") << "is empty" << 0ll;
        QTest::newRow("only a mark and blank lines")
            << "Setup.info" << QByteArray("\xEF\xBB\xBF\r\n \r\n") << "is empty" << 0ll;
        QTest::newRow("over 1 MiB")
            << "Setup.info" << fixture::kSetupInfo + ";" + QByteArray(1024 * 1024, 'x')
            << "larger than 1 MiB" << 0ll;
        // Refused by its size alone: read whole it would take the memory of a large file.
        QTest::newRow("16 GiB, sparse")
            << "Setup.info" << fixture::kSetupInfo << "larger than 1 MiB" << (16ll << 30);
        QTest::newRow("no archive")
            << "SetupFiles.zip" << QByteArray() << "Unable to open file" << 0ll;
    }

    // Exit 1 naming the file, and nothing written: no folder, no record, no shortcut, no
    // journal.
    void badInputs()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QFETCH(qint64, size);
        QFile::remove(m_machine.dist->filePath(file));
        if (!bytes.isNull())
            kit::writeFile(m_machine.dist->filePath(file), bytes);
        if (size > 0)
            QVERIFY(QFile::resize(m_machine.dist->filePath(file), size));
        QCOMPARE(m_machine.run({"--silent", "--dir", folder()}), 1);
        QCOMPARE(m_machine.err.size(), 1);
        QVERIFY2(m_machine.err[0].contains(error) &&
                     m_machine.err[0].contains(m_machine.dist->filePath(file)),
                 qPrintable(m_machine.err[0]));
        QVERIFY(!QFileInfo::exists(folder()));
        QCOMPARE(m_machine.record(), std::string("<none>"));
        QCOMPARE(tree(m_machine.desktop()), QStringList());
        QCOMPARE(tree(RunJournal::store()).filter(".run"), QStringList());
    }

    void folderInAFilesPlace_data()
    {
        QTest::addColumn<QString>("name"); // a folder of the user's there, with a file in it
        QTest::newRow("a file of the archive") << "readme.txt";
        QTest::newRow("setup's copy") << "setup";
        QTest::newRow("Setup.info") << "Setup.info";
        QTest::newRow("the list") << "setup-manifest.txt";
    }

    // Refused with the reason, and the folder and what is in it stay as they were.
    void folderInAFilesPlace()
    {
        QFETCH(QString, name);
        kit::writeFile(folder() + "/" + name + "/mine.txt", "mine");
        QCOMPARE(m_machine.run({"--silent", "--force", "--dir", folder()}), 1);
        QCOMPARE(m_machine.err, QStringList{"Unable to create file \"" + folder() + "/" + name +
                                            "\": a folder of that name is in its place."});
        QCOMPARE(tree(folder()), (QStringList{name + "/", name + "/mine.txt"}));
        QCOMPARE(m_machine.record(), std::string("<none>"));
    }

    void relativeFolders_data()
    {
        QTest::addColumn<QString>("setupPath"); // in Setup.info; empty: --dir is given
        QTest::addColumn<QString>("expected");  // below the working folder or the home folder
        QTest::newRow("--dir from the working folder") << ""
                                                       << "cwd/relapp";
        QTest::newRow("SetupPath from the home folder") << "relapp"
                                                        << "home/relapp";
    }

    // The record and the shortcut name an absolute folder.
    void relativeFolders()
    {
        QFETCH(QString, setupPath);
        QFETCH(QString, expected);
        const QString cwd = m_machine.work->filePath("cwd");
        QVERIFY(QDir().mkpath(cwd));
        const QString saved = QDir::currentPath();
        QDir::setCurrent(cwd);
        QStringList args{"--silent"};
        if (setupPath.isEmpty())
            args << "--dir"
                 << "relapp";
        else
            kit::writeFile(
                m_machine.dist->filePath("Setup.info"),
                QByteArray(fixture::kSetupInfo)
                    .replace("[Shortcut]", "SetupPath=" + setupPath.toUtf8() + "\r\n[Shortcut]"));
        const int rc = m_machine.run(args);
        QDir::setCurrent(saved);
        QVERIFY2(rc == 0, qPrintable(m_machine.err.join('\n')));
        const QString absolute = expected.startsWith("cwd/") ? cwd + expected.mid(3)
                                                             : QDir::homePath() + expected.mid(4);
        QCOMPARE(QString::fromStdString(m_machine.record()), absolute);
        const QByteArray shortcut = kit::readFile(m_machine.shortcutFile());
        QVERIFY2(shortcut.contains("Exec=\"" + QFile::encodeName(absolute) + "/bin/tovrik\""),
                 shortcut.constData());
        QDir(absolute).removeRecursively();
    }

    void concurrentRuns_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("install") << QStringList{"--silent", "--dir", "<folder>"};
        QTest::newRow("uninstall") << QStringList{"--uninstall", "--silent", "--dir", "<folder>"};
    }

    // While a run holds the folder a second one refuses at once and changes nothing.
    void concurrentRuns()
    {
        QFETCH(QStringList, arguments);
        install();
        kit::writeZip(m_machine.dist->filePath("SetupFiles.zip"),
                      fixture::payload("second readme"));
        arguments.replaceInStrings("<folder>", folder());
        const QStringList before = tree(folder());
        {
            const RunLock holder(folder());
            QVERIFY(holder.acquired());
            QCOMPARE(m_machine.run(arguments), 3);
            QCOMPARE(m_machine.err, QStringList{"Another setup is working on " + folder() + "."});
            QCOMPARE(tree(folder()), before);
            QCOMPARE(kit::readFile(folder() + "/readme.txt"), QByteArray("first readme"));
        }
        QCOMPARE(m_machine.run(arguments), 0); // free again once the holder is gone
    }

    // Leftovers of an interrupted run: the uninstall is not "completed" and keeps the list, the
    // record and the shortcut.
    void uninstallWithLeftovers()
    {
        install();
        kit::writeFile(folder() + "/data/.kvunzip-0123456789abcdef-7", "half");
        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", folder()}), 1);
        QVERIFY(!m_machine.out.contains("Uninstall completed."));
        QVERIFY(m_machine.err.contains("Left by an interrupted run: " + folder() +
                                       "/data/.kvunzip-0123456789abcdef-7"));
        QVERIFY(QFileInfo::exists(folder() + "/setup-manifest.txt"));
        QVERIFY(QFileInfo::exists(m_machine.shortcutFile()));
        QCOMPARE(QString::fromStdString(m_machine.record()), folder());
    }

    void setAsideFilesGo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("done");
        QTest::newRow("install again")
            << QStringList{"--silent", "--dir", "<folder>"} << "Setup completed.";
        QTest::newRow("uninstall") << QStringList{"--uninstall", "--silent", "--dir", "<folder>"}
                                   << "Uninstall completed.";
    }

    // A program's file that an update set aside while it ran goes with the next run on the
    // folder, and holds up no uninstall.
    void setAsideFilesGo()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, done);
        install();
        const QString aside = folder() + "/.kvunzip-aside-00000000000000ab";
        kit::writeFile(aside, "the program of the earlier install");
        arguments.replaceInStrings("<folder>", folder());
        QCOMPARE(m_machine.run(arguments), 0);
        QCOMPARE(m_machine.err, QStringList());
        QVERIFY(m_machine.out.contains(done));
        QVERIFY(!QFileInfo::exists(aside));
    }

    void log_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("lines"); // each found in a line of its own
        QTest::newRow("install") << QStringList{"--silent", "--dir", "<folder>"} << 0
                                 << QStringList{"step Starting setup",
                                                "step Copying files completed.", "exit 0"};
        QTest::newRow("refusal") << QStringList{"--silent", "--dir", "/"} << 1
                                 << QStringList{"error The folder \"/\" cannot", "exit 1"};
    }

    // Every line of the run with its time.
    void log()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QStringList, lines);
        const QString file = m_machine.work->filePath("run.log");
        arguments.replaceInStrings("<folder>", folder());
        QCOMPARE(m_machine.run(arguments + QStringList{"--log", file}), status);
        const QStringList logged = QString::fromUtf8(kit::readFile(file)).split('\n');
        for (const QString& line : lines) {
            const QStringList found = logged.filter(line);
            QVERIFY2(found.size() == 1, qPrintable(line + "\n" + logged.join('\n')));
            QVERIFY2(
                QDateTime::fromString(found[0].section(' ', 0, 0), Qt::ISODateWithMs).isValid(),
                qPrintable(found[0]));
        }
    }

    void noDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("wizard") << QStringList();
        QTest::newRow("uninstall with its window") << QStringList{"--uninstall"};
    }

    // The windowed modes end with status 2 and point at --silent, instead of aborting.
    void noDisplay()
    {
        QFETCH(QStringList, arguments);
        QProcess setup;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        setup.setProcessEnvironment(env);
        setup.start(QStringLiteral(KV_SETUP_BINARY), arguments);
        QVERIFY(setup.waitForFinished(30000));
        QCOMPARE(setup.exitStatus(), QProcess::NormalExit);
        QCOMPARE(setup.exitCode(), 2);
        QVERIFY(setup.readAllStandardError().contains("--silent"));
    }
};

QTEST_GUILESS_MAIN(TestRunSafety)
#include "tst_runsafety.moc"
