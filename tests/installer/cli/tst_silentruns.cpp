// The command-line runs against the real OS layer in temporary home, configuration and desktop
// folders: silent install, update and uninstall, a changed file kept, a damaged manifest refused,
// and an uninstall after the distribution folder is gone.
#include "manifest/Manifest.h"
#include "run/RunFixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QMap>

namespace {

using fixture::kSetupInfo;
using fixture::payload;
using fixture::tree;

QStringList installLines(bool created)
{
    QStringList lines{"Starting setup", "Registry update", "Creating setup directory"};
    if (created)
        lines << "Directory created successfully.";
    return lines << "Copying files."
                 << "Copying files completed."
                 << "About to finish the setup"
                 << "Setup completed.";
}

QStringList paths(const manifest::Manifest& m)
{
    QStringList list;
    for (const manifest::Entry& e : m.entries)
        list << (e.folder ? e.path + "/" : e.path);
    list.sort();
    return list;
}

// The file's SHA-256 in hex, computed here rather than by the code under test.
QByteArray fileHex(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256).toHex();
}

} // namespace

class TestSilentRuns : public QObject
{
    Q_OBJECT

    fixture::Machine m_machine;
    QList<int> m_progress;

    QString desktop() const { return m_machine.desktop(); }
    QString shortcutFile() const { return m_machine.shortcutFile(); }
    QString folder() const { return m_machine.folder(); }

    int run(const QStringList& arguments, const QString& installerFolder = QString(),
            const InstallTargets* fake = nullptr)
    {
        m_progress.clear();
        Console progress;
        progress.progress = [this](int p) { m_progress << p; };
        return m_machine.run(arguments, progress, installerFolder, fake);
    }

    void installQuietly()
    {
        QCOMPARE(run({"--silent", "--dir", folder()}), 0);
        QCOMPARE(m_machine.err, QStringList());
    }

private slots:
    void initTestCase() { m_machine.prepare(); }
    void init() { m_machine.reset(); }

    void silentInstall_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("shortcut");
        QTest::newRow("new folder") << false << true;
        QTest::newRow("existing folder, no shortcut") << true << false;
    }

    // The same run as the wizard's, lines instead of a window; the installer and Setup.info are
    // copied beside the program and everything the run put there is listed.
    void silentInstall()
    {
        QFETCH(bool, exists);
        QFETCH(bool, shortcut);
        if (exists)
            kit::writeFile(folder() + "/mine.txt", "mine");
        QStringList args{"--silent", "--dir", folder()};
        if (!shortcut)
            args << "--no-shortcut";
        if (exists)
            args << "--force"; // a folder of the user's own files
        QCOMPARE(run(args), 0);
        QCOMPARE(m_machine.err, QStringList());
        QCOMPARE(m_machine.out, installLines(!exists));
        QCOMPARE(m_progress.first(), 30);
        QCOMPARE(m_progress.last(), 100);

        QCOMPARE(kit::readFile(folder() + "/readme.txt"), QByteArray("first readme"));
        QCOMPARE(kit::readFile(folder() + "/setup"),
                 kit::readFile(m_machine.dist->filePath("setup")));
        QVERIFY(QFileInfo(folder() + "/setup").isExecutable());
        QCOMPARE(kit::readFile(folder() + "/Setup.info"), kSetupInfo);
        QCOMPARE(QString::fromStdString(m_machine.record()), folder());

        const manifest::Manifest m = manifest::read(folder());
        QStringList expected{"bin/",        "bin/tovrik",          "data/",
                             "data/notes/", "data/notes/long.txt", "readme.txt",
                             "setup",       "Setup.info"};
        if (!exists)
            expected << "./";
        expected.sort();
        QCOMPARE(paths(m), expected);
        for (const manifest::Entry& e : m.entries) {
            if (!e.folder) {
                QCOMPARE(e.size, QFileInfo(folder() + "/" + e.path).size());
                QCOMPARE(manifest::toHex(e.sha256), fileHex(folder() + "/" + e.path));
            }
        }

        // Looking for a running launcher makes nothing for one.
        QVERIFY(!QFileInfo::exists(m_machine.root.filePath("home/.cache/Kestrovane")));
        QCOMPARE(QFileInfo::exists(shortcutFile()), shortcut);
        if (shortcut) {
            const QByteArray entry = kit::readFile(shortcutFile());
            QVERIFY(entry.contains("Actions=uninstall;\n"));
            QVERIFY2(
                entry.contains("Exec=\"" + QFile::encodeName(folder()) + "/setup\" --uninstall\n"),
                entry.constData());
        }
    }

    void runErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("install without archive") << QStringList{"--silent", "--dir", "<folder>"}
                                                 << "Unable to open file \"%1SetupFiles.zip\"";
        QTest::newRow("update without record")
            << QStringList{"--silent", "--update"} << "Didnt find a directory for update.";
        QTest::newRow("uninstall without install") << QStringList{"--uninstall", "--silent"}
                                                   << "Found no install of Tovrik Notes to remove.";
    }

    // Exit status 1 and the error text on standard error.
    void runErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QFile::remove(m_machine.dist->filePath("SetupFiles.zip"));
        arguments.replaceInStrings(QStringLiteral("<folder>"), folder());
        QCOMPARE(run(arguments), 1);
        QCOMPARE(m_machine.err, QStringList{error.arg(m_machine.distFolder())});
    }

    void updateIntoAFolderThatIsGone_data()
    {
        QTest::addColumn<bool>("recorded"); // the recorded folder, or one given with --dir
        QTest::addColumn<QString>("error");
        QTest::newRow("recorded")
            << true
            << "The recorded folder \"%1\" no longer exists. Install again, or give the "
               "folder with --dir.";
        QTest::newRow("--dir") << false
                               << "The folder \"%1\" does not exist: an update goes into an "
                                  "installed folder.";
    }

    // Refused before anything is written: an update alone is no program.
    void updateIntoAFolderThatIsGone()
    {
        QFETCH(bool, recorded);
        QFETCH(QString, error);
        installQuietly();
        QVERIFY(QDir(folder()).removeRecursively());
        kit::writeZip(m_machine.dist->filePath("UpdateFiles.zip"), payload("second readme"));
        QStringList arguments{"--silent", "--update"};
        if (!recorded)
            arguments << "--dir" << folder();
        QCOMPARE(run(arguments), 1);
        QCOMPARE(m_machine.err, QStringList{error.arg(folder())});
        QVERIFY(!QFileInfo::exists(folder()));
    }

    // An update unpacks into the recorded folder and brings the manifest up to date: new hashes
    // for replaced files, new files added, the install's entries kept.
    void updateThenUninstall()
    {
        installQuietly();
        kit::writeFile(folder() + "/mine.txt", "mine");
        auto update = payload("second readme");
        update.push_back({"plugins/extra.so", "extra", true, false});
        kit::writeZip(m_machine.dist->filePath("UpdateFiles.zip"), update);
        QCOMPARE(run({"--silent", "--update"}), 0);
        QCOMPARE(m_machine.err, QStringList());
        QCOMPARE(m_machine.out,
                 QStringList({"Starting update", "Copying files.", "Copying files completed.",
                              "About to finish the update", "Setup completed."}));
        QCOMPARE(kit::readFile(folder() + "/readme.txt"), QByteArray("second readme"));
        const manifest::Manifest m = manifest::read(folder());
        QVERIFY(paths(m).contains("./"));
        QVERIFY(paths(m).contains("plugins/extra.so"));
        QVERIFY(!paths(m).contains("mine.txt"));
        for (const manifest::Entry& e : m.entries) {
            if (e.path == "readme.txt")
                QCOMPARE(manifest::toHex(e.sha256), fileHex(folder() + "/readme.txt"));
        }

        QCOMPARE(run({"--uninstall", "--silent", "--dir", folder()}), 0);
        QCOMPARE(tree(folder()), QStringList{"mine.txt"});
    }

    // Whatever each setup file that ran was called, the install folder holds one copy of setup
    // under its fixed name, the last one's, listed once; the runs' store goes with the runs.
    void oneUninstallerWhateverTheSetupFileIsCalled()
    {
        const QString runs = m_machine.root.filePath("data/kestrovane-setup");
        kit::writeFile(m_machine.dist->filePath("Tovrik-setup-1.0"), "first installer");
        QCOMPARE(m_machine.run({"--silent", "--dir", folder()}, Console(), QString(), nullptr,
                               "Tovrik-setup-1.0"),
                 0);
        QCOMPARE(m_machine.err, QStringList());
        QVERIFY2(!QFileInfo::exists(runs), qPrintable(tree(runs).join(' ')));
        kit::writeZip(m_machine.dist->filePath("UpdateFiles.zip"), payload("second readme"));
        kit::writeFile(m_machine.dist->filePath("Tovrik-setup-1.1"), "second installer");
        QCOMPARE(m_machine.run({"--silent", "--update"}, Console(), QString(), nullptr,
                               "Tovrik-setup-1.1"),
                 0);
        QCOMPARE(m_machine.err, QStringList());
        QCOMPARE(kit::readFile(folder() + "/setup"), QByteArray("second installer"));
        const QStringList files = tree(folder());
        QVERIFY2(!files.join(' ').contains("Tovrik-setup"), qPrintable(files.join(' ')));
        QCOMPARE(paths(manifest::read(folder())).count("setup"), 1);
        QVERIFY(!QFileInfo::exists(runs));

        QCOMPARE(run({"--uninstall", "--silent"}, folder() + "/"), 0);
        QVERIFY(!QFileInfo::exists(folder()));
        QVERIFY(!QFileInfo::exists(runs));
    }

    // A file another program holds ends the update before its first change, naming the file
    // and, where the system can tell, the program.
    void heldFileRefused_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("holder"); // as the refusal names it
        QTest::newRow("named") << "Notepad"
                               << "Notepad";
        QTest::newRow("nobody named") << ""
                                      << "another program";
    }

    void heldFileRefused()
    {
        QFETCH(QString, program);
        QFETCH(QString, holder);
        installQuietly();
        kit::writeZip(m_machine.dist->filePath("UpdateFiles.zip"), payload("second readme"));
        QMap<QString, QByteArray> before;
        for (const QString& path : tree(folder()))
            before[path] = kit::readFile(folder() + "/" + path);
        const QByteArray shortcut = kit::readFile(shortcutFile());

        const SystemTargets system;
        const InstallTargets onSystem = system.targets();
        fake::FakeInstallRecord record(platform::createInstallRecord());
        fake::FakeBusyFiles busyFiles;
        busyFiles.held["long.txt"] = program.toStdString();
        const InstallTargets fake{record, onSystem.shortcuts, onSystem.programs, busyFiles,
                                  onSystem.autostart};
        QCOMPARE(run({"--silent", "--update"}, QString(), &fake), 4);
        QCOMPARE(m_machine.err,
                 QStringList{QDir::toNativeSeparators(folder() + "/data/notes/long.txt") +
                             " is used by " + holder + ".\nClose it and try again."});
        QVERIFY(!m_machine.out.contains("Setup completed."));
        QMap<QString, QByteArray> after;
        for (const QString& path : tree(folder()))
            after[path] = kit::readFile(folder() + "/" + path);
        QCOMPARE(after, before);
        QCOMPARE(kit::readFile(shortcutFile()), shortcut);
        QCOMPARE(QString::fromStdString(m_machine.record()), folder());
        QVERIFY(record.writes.empty());
    }

    void uninstall_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("left");   // what stays in the install folder
        QTest::addColumn<QStringList>("listed"); // the "Kept" lines

        QTest::newRow("unchanged: nothing left") << "" << QStringList() << QStringList();
        QTest::newRow("changed file kept")
            << "edit" << QStringList{"data/", "data/notes/", "data/notes/long.txt"}
            << QStringList{"Kept (changed since the install): data/notes/long.txt"};
        QTest::newRow("same size, other bytes")
            << "same size" << QStringList{"readme.txt"}
            << QStringList{"Kept (changed since the install): readme.txt"};
        QTest::newRow("removed by the user") << "delete" << QStringList() << QStringList();
        QTest::newRow("file of the user stays")
            << "add" << QStringList{"bin/", "bin/notes.txt"} << QStringList();
        QTest::newRow("file replaced by a link: the link stays, its target too")
            << "file link" << QStringList{"readme.txt@"}
            << QStringList{"Kept (changed since the install): readme.txt"};
        QTest::newRow("folder replaced by a link: nothing removed through it")
            << "folder link" << QStringList{"data@"}
            << QStringList{"Kept (changed since the install): data/notes/long.txt"};
    }

    // Exactly the unchanged files of the manifest go, then the folders left empty, the shortcut
    // and the record; what the user changed or added stays and is listed.
    void uninstall()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, left);
        QFETCH(QStringList, listed);
        installQuietly();
        const QString outside = m_machine.work->filePath("outside");
        QVERIFY(QDir().mkpath(outside + "/notes"));
        kit::writeFile(outside + "/notes/long.txt", QByteArray(70000, 'n'));
        kit::writeFile(outside + "/readme.txt", "first readme");
        if (change == "edit")
            kit::writeFile(folder() + "/data/notes/long.txt", "mine now");
        else if (change == "same size")
            kit::writeFile(folder() + "/readme.txt", "FIRST README");
        else if (change == "delete")
            QVERIFY(QFile::remove(folder() + "/readme.txt"));
        else if (change == "add")
            kit::writeFile(folder() + "/bin/notes.txt", "mine");
        else if (change == "file link")
            QVERIFY(QFile::remove(folder() + "/readme.txt") &&
                    QFile::link(outside + "/readme.txt", folder() + "/readme.txt"));
        else if (change == "folder link")
            QVERIFY(QDir(folder() + "/data").removeRecursively() &&
                    QFile::link(outside, folder() + "/data"));

        QCOMPARE(run({"--uninstall", "--silent", "--dir", folder()}), 0);
        QCOMPARE(m_machine.err, QStringList());
        QStringList lines{"Reading the list of installed files.", "Removing files.",
                          "Removing the desktop shortcut.", "Removing the install record."};
        QCOMPARE(m_machine.out, lines + listed + QStringList{"Uninstall completed."});
        if (left.isEmpty())
            QVERIFY(!QFileInfo::exists(folder()));
        else
            QCOMPARE(tree(folder()), left);
        QVERIFY(!QFileInfo::exists(shortcutFile()));
        QCOMPARE(m_machine.record(), std::string("<none>"));
        // Nothing outside the install folder is touched.
        QCOMPARE(tree(outside), QStringList({"notes/", "notes/long.txt", "readme.txt"}));
        QCOMPARE(kit::readFile(outside + "/readme.txt"), QByteArray("first readme"));
    }

    // A folder whose parents are missing: they are made, the run says so truthfully, and the
    // uninstall takes them away again when nothing else came into them.
    void missingParentsMadeAndRemoved_data()
    {
        QTest::addColumn<QString>("userFile"); // put below the made parents before uninstalling
        QTest::addColumn<QStringList>("left"); // below work/a afterwards
        QTest::newRow("nothing else: all go") << "" << QStringList();
        QTest::newRow("a file of the user keeps its folders")
            << "a/mine.txt" << QStringList{"mine.txt"};
        QTest::newRow("deeper file of the user")
            << "a/b/mine.txt" << QStringList{"b/", "b/mine.txt"};
    }

    void missingParentsMadeAndRemoved()
    {
        QFETCH(QString, userFile);
        QFETCH(QStringList, left);
        const QString deep = m_machine.work->filePath("a/b/c/Tovrik Apps");
        QCOMPARE(run({"--silent", "--dir", deep}), 0);
        QCOMPARE(m_machine.err, QStringList());
        QCOMPARE(m_machine.out, installLines(true));
        QCOMPARE(manifest::read(deep).createdParents, 3);
        if (!userFile.isEmpty())
            kit::writeFile(m_machine.work->filePath(userFile), "mine");
        QCOMPARE(run({"--uninstall", "--silent", "--dir", deep}), 0);
        QCOMPARE(m_machine.err, QStringList());
        QVERIFY(!QFileInfo::exists(deep));
        if (left.isEmpty())
            QVERIFY(!QFileInfo::exists(m_machine.work->filePath("a")));
        else
            QCOMPARE(tree(m_machine.work->filePath("a")), left);
        QVERIFY(QFileInfo(m_machine.work->path()).isDir()); // never above what the install made
    }

    void startAtLogin_data()
    {
        QTest::addColumn<QByteArray>("startAtLogin"); // the StartAtLogin= line; empty: none
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("made");
        QTest::newRow("offered") << QByteArray("StartAtLogin=yes") << QStringList() << true;
        QTest::newRow("offered, refused")
            << QByteArray("StartAtLogin=yes") << QStringList{"--no-autostart"} << false;
        QTest::newRow("not offered") << QByteArray("StartAtLogin=no") << QStringList() << false;
        QTest::newRow("not named") << QByteArray() << QStringList() << false;
    }

    // The XDG autostart entry starts the installed program; the uninstall takes it away.
    void startAtLogin()
    {
        QFETCH(QByteArray, startAtLogin);
        QFETCH(QStringList, options);
        QFETCH(bool, made);
        kit::writeFile(m_machine.dist->filePath("Setup.info"),
                       fixture::kSetupInfo + startAtLogin + "\r\n");
        const QString entry =
            m_machine.root.filePath("config/autostart/lunebrook-tovrik-notes.desktop");
        QCOMPARE(run(QStringList{"--silent", "--dir", folder()} + options), 0);
        QCOMPARE(m_machine.err, QStringList());
        QCOMPARE(QFileInfo(entry).isFile(), made);
        if (made) {
            const QList<QByteArray> lines = kit::readFile(entry).split('\n');
            QVERIFY(lines.contains("Exec=\"" + QFile::encodeName(folder()) + "/bin/tovrik\""));
            QVERIFY(lines.contains("Name=Tovrik Notes"));
        }
        QCOMPARE(run({"--uninstall", "--silent", "--dir", folder()}), 0);
        QVERIFY(!QFileInfo::exists(entry));
    }

    // An entry of that name that the user pointed at another program is not the install's.
    void startAtLoginOfTheUserStays()
    {
        kit::writeFile(m_machine.dist->filePath("Setup.info"),
                       fixture::kSetupInfo + "StartAtLogin=yes\r\n");
        installQuietly();
        const QString entry =
            m_machine.root.filePath("config/autostart/lunebrook-tovrik-notes.desktop");
        QByteArray text = kit::readFile(entry);
        text.replace(QFile::encodeName(folder()) + "/bin/tovrik", "/usr/bin/other");
        kit::writeFile(entry, text);
        QCOMPARE(run({"--uninstall", "--silent", "--dir", folder()}), 0);
        QCOMPARE(kit::readFile(entry), text);
    }

    // The windowed uninstall's boxes name the product, not the program that removes it.
    void uninstallTitleNamesTheProduct()
    {
        QCOMPARE(uninstallTitle(m_machine.distFolder()), QStringLiteral("Uninstall Tovrik Notes"));
        QVERIFY(QFile::remove(m_machine.dist->filePath("Setup.info")));
        QCOMPARE(uninstallTitle(m_machine.distFolder()), QStringLiteral("Uninstall"));
    }

    // A folder that cannot be made fails the run there: the parents made on the way go again,
    // and no record or shortcut is written.
    void folderThatCannotBeMadeLeavesNothing()
    {
        // The system refuses a name longer than 255 bytes once the parents above it are made.
        const QString deep = m_machine.work->filePath("made/" + QString(300, u'n') + "/Tovrik");
        QCOMPARE(run({"--silent", "--dir", deep}), 1);
        QCOMPARE(m_machine.err,
                 QStringList{QStringLiteral("Unable to create the folder \"%1\".").arg(deep)});
        QVERIFY(m_machine.out.contains("Cannot create directory. setup failed."));
        QVERIFY(!QFileInfo::exists(m_machine.work->filePath("made")));
        QVERIFY(!QFileInfo::exists(shortcutFile()));
        QVERIFY(QFileInfo(m_machine.work->path()).isDir());
    }

    // The copy in the install folder uninstalls its own folder with no distribution left, and
    // removes itself too.
    void uninstallAfterTheDistributionIsGone()
    {
        installQuietly();
        QVERIFY(m_machine.dist->remove());
        QCOMPARE(run({"--uninstall", "--silent"}, folder() + "/"), 0);
        QCOMPARE(m_machine.err, QStringList());
        QVERIFY(!QFileInfo::exists(folder()));
        QVERIFY(!QFileInfo::exists(shortcutFile()));
        QCOMPARE(m_machine.record(), std::string("<none>"));
    }

    // A folder that an existing install was made into is kept, and so are the record and the
    // shortcut of another install of the same application elsewhere.
    void anotherInstallsRecordStays()
    {
        QVERIFY(QDir().mkpath(folder()));
        installQuietly();
        const QString other = m_machine.work->filePath("other");
        QCOMPARE(run({"--silent", "--dir", other}), 0);
        QCOMPARE(run({"--uninstall", "--silent", "--dir", folder()}), 0);
        QCOMPARE(tree(folder()), QStringList());
        QCOMPARE(QString::fromStdString(m_machine.record()), other);
        QVERIFY(QFileInfo::exists(shortcutFile()));
    }

    void manifestRefused_data()
    {
        QTest::addColumn<QByteArray>("line");
        const QByteArray hash(64, 'a');
        QTest::newRow("..") << "file\t3\t" + hash + "\t../outside/readme.txt";
        QTest::newRow(".. inside") << "file\t3\t" + hash + "\tbin/../../outside/readme.txt";
        QTest::newRow("backslash ..") << "file\t3\t" + hash + "\tbin\\..\\..\\outside\\readme.txt";
        QTest::newRow("absolute") << "file\t3\t" + hash + "\t/etc/passwd";
        QTest::newRow("drive letter") << "file\t3\t" + hash + "\tC:/x";
        QTest::newRow("folder ..") << QByteArray("folder\t-\t-\t..");
        QTest::newRow("not an entry") << QByteArray("file\tbin/tovrik");
        QTest::newRow("bad hash") << QByteArray("file\t3\tzz\treadme.txt");
    }

    // One bad line refuses the whole list: nothing is removed, exit status 1.
    void manifestRefused()
    {
        QFETCH(QByteArray, line);
        installQuietly();
        const QString outside = m_machine.work->filePath("outside");
        kit::writeFile(outside + "/readme.txt", "abc");
        const QString file = folder() + "/" + manifest::kFileName;
        kit::writeFile(file, kit::readFile(file) + line + "\r\n");
        const QStringList before = tree(folder());
        QCOMPARE(run({"--uninstall", "--silent", "--dir", folder()}), 1);
        QCOMPARE(m_machine.err.size(), 1);
        QVERIFY2(m_machine.err[0].startsWith("The list of installed files"),
                 qPrintable(m_machine.err[0]));
        QCOMPARE(tree(folder()), before);
        QCOMPARE(tree(outside), QStringList{"readme.txt"});
        QVERIFY(QFileInfo::exists(shortcutFile()));
        QCOMPARE(QString::fromStdString(m_machine.record()), folder());
    }
};

QTEST_GUILESS_MAIN(TestSilentRuns)
#include "tst_silentruns.moc"
