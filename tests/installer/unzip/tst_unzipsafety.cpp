// What the unpacker trusts and touches beyond the archive: a journal found in the folder, folders
// that were there before, the disk's limits and rules, and setup's own files written through the
// same output side.
#include "UnzipFixtures.h"

#include "unzip/OwnFiles.h"
#include "unzip/archive/ArchiveCheck.h"

#include <QCryptographicHash>

#include <sys/stat.h>
#include <utime.h>

using namespace unzipfixtures;

namespace {

// What a test prepares beside the planted journal.
using Prepare = Setup;

// Every name below `root` with its content (folders: "/"), to show that nothing changed.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> out;
    for (const QString& path : listTree(root)) {
        // The link test has to come first. isDir() follows links, so a link to a folder would
        // otherwise be recorded as a plain folder, and a change of its target would go unnoticed.
        const QFileInfo info(root + "/" + path);
        out[path] = info.isSymLink() ? "->" + info.symLinkTarget().toUtf8()
                    : info.isDir()   ? QByteArray("/")
                                     : readAll(info.filePath());
    }
    return out;
}

// The settings are applied before the disk is returned, because a test gives up its ownership when
// it passes the disk to unzip().
std::unique_ptr<FakeDisk> fakeDisk(const std::function<void(FakeDisk&)>& set)
{
    auto disk = std::make_unique<FakeDisk>();
    set(*disk);
    return disk;
}

// Hex text makes a mismatch readable in the test output; raw digests from the unpacker go through
// toHex() before they are compared with it.
QByteArray sha256Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

} // namespace

// Plants hostile or awkward surroundings around the unpacker and shows that it refuses them with
// an exact message or leaves them as they were. The journal slot compares a snapshot of the whole
// sandbox before and after; the slots for disk rules pass a FakeDisk that claims few free entries
// or Windows naming. Hashes and setup's own files are checked against what is read back from the
// disk. Rows or checks that need links or file modes are left out where the file system is not
// POSIX.
class TestUnzipSafety : public QObject
{
    Q_OBJECT

private slots:
    // leavesExistingFoldersAsTheyAre depends on this value: the archive asks for 0777, and with
    // 022 masked out the new folder must have 0755.
    void initTestCase() { ::umask(022); }

    void refusesAJournalItCannotTrust_data();
    void refusesAJournalItCannotTrust();
    void leavesExistingFoldersAsTheyAre();
    void countsFreeEntries_data();
    void countsFreeEntries();
    void windowsNamesWhereTheDiskIsWindows_data();
    void windowsNamesWhereTheDiskIsWindows();
    void checkListsEveryRefusedEntry();
    void hashesWhileWriting_data();
    void hashesWhileWriting();
    void writesOwnFilesWithoutFollowingLinks();
    void ownFileFailureKeepsTheOldFile();
};

void TestUnzipSafety::refusesAJournalItCannotTrust_data()
{
    QTest::addColumn<QByteArray>("journal"); // empty: the test's preparation makes it
    QTest::addColumn<Prepare>("prepare");
    QTest::addColumn<QString>("why");

    // A correct header and run name, shared by most rows, so that a refusal must come from the
    // line added after them.
    const QByteArray head = "kvunzip-journal 1\nrun 0123456789abcdef\n";
    // Closes the list properly and adds valid markers. A row that uses it is complete, so its path
    // or time line is the one thing left to object to.
    const QByteArray undone = "end\ncommit\nundo\n";
    const Prepare none = [](Sandbox&) {};
    // The target is relative to the output folder, so "lnk" leads to the victim folder that the
    // test function creates beside it.
    const Prepare link = [](Sandbox& s) { QVERIFY(QFile::link("../victim", s.out() + "/lnk")); };
    const QString outside = "it names \"%1\" outside the folder";
    const QString through = "it names \"%1\" through a link";
    const QString damaged = "it is damaged";

    QTest::newRow("a file outside") << head + "F 0 ../victim/precious.txt\n" + undone << none
                                    << outside.arg("../victim/precious.txt");
    QTest::newRow("a folder outside") << head + "D ../victim/emptydir\nend\n"
                                      << none << outside.arg("../victim/emptydir");
    QTest::newRow("an absolute path")
        << head + "F 0 /tmp/precious.txt\n" + undone << none << outside.arg("/tmp/precious.txt");
    // Restoring a file's time also changes a file, so a T line has to pass the same check of its
    // path as an F line.
    QTest::newRow("a file's time outside")
        << head + "T 0 14 1600000000 1700000000 ../victim/precious.txt\n" + undone << none
        << outside.arg("../victim/precious.txt");
    // One number fewer than in the row above, with a harmless path. The line must be refused as
    // damaged and not read with its fields shifted.
    QTest::newRow("a time line without its numbers")
        << head + "T 0 14 1600000000 a.txt\n" + undone << none << damaged;
    // "./a.txt" would stay inside the folder, but it is still refused, and with the words for a
    // path outside: a journal path must be in its plain form.
    QTest::newRow("a dot part") << head + "F 1 ./a.txt\n" + undone << none
                                << outside.arg("./a.txt");
    // The list names only the harmless a.txt, so it is the run name that must be caught.
    QTest::newRow("a run name that leaves the folder")
        << QByteArray("kvunzip-journal 1\nrun ../../victim/x\nF 0 a.txt\nend\n") << none << damaged;
    QTest::newRow("a line of another kind") << head + "R ../victim/precious.txt\nend\n"
                                            << none << damaged;
    // Without the closing "end" the list may have been cut short, so even its harmless lines are
    // not acted on.
    QTest::newRow("no end of the list") << head + "F 0 a.txt\n" << none << damaged;
    QTest::newRow("a marker of another kind") << head + "F 0 a.txt\nend\nerase\n"
                                              << none << damaged;
    if (!posixFileSystem())
        return;
    // The path has no ".." and looks harmless as text. Only a look at the disk shows that its
    // first part is a link.
    QTest::newRow("a file through a link")
        << head + "F 0 lnk/precious.txt\n" + undone << link << through.arg("lnk/precious.txt");
    QTest::newRow("a file's time through a link")
        << head + "T 0 14 1600000000 1700000000 lnk/precious.txt\n" + undone << link
        << through.arg("lnk/precious.txt");
    QTest::newRow("a folder through a link") << head + "D lnk/emptydir\nend\n"
                                             << link << through.arg("lnk/emptydir");
    // The lambda copies `head` and `undone` because it runs long after this function has returned;
    // references would dangle. What the link points to is a valid journal, so the refusal can come
    // only from the link.
    QTest::newRow("the journal is a link") << QByteArray() << Prepare([=](Sandbox& s) {
        writeFile(s.box() + "/victim/journal", head + "F 0 a.txt\n" + undone);
        QVERIFY(QFile::link("../victim/journal", s.out() + "/.kvunzip-journal"));
    }) << "it is not a plain file of this user's";
    if (::geteuid() != 0)
        return; // only root can give a file away
    // The journal is well formed and harmless, and just its owner is changed. This works because
    // the test function writes the journal before it calls the preparation.
    QTest::newRow("another user's journal")
        << head + "F 0 a.txt\n" + undone << Prepare([](Sandbox& s) {
               QCOMPARE(::chown(QFile::encodeName(s.out() + "/.kvunzip-journal"), 65534, 65534), 0);
           })
        << "it is not a plain file of this user's";
}

void TestUnzipSafety::refusesAJournalItCannotTrust()
{
    QFETCH(QByteArray, journal);
    QFETCH(Prepare, prepare);
    QFETCH(QString, why);
    Sandbox s;
    QDir().mkpath(s.box() + "/victim/emptydir");
    writeFile(s.box() + "/victim/precious.txt", "the user's own");
    // The archive below brings another a.txt, so an unpacker that ignored the bad journal and went
    // on would show up in the snapshot.
    writeFile(s.out() + "/a.txt", "kept");
    if (!journal.isEmpty())
        writeFile(s.out() + "/.kvunzip-journal", journal);
    // Must come after the journal is written, since one preparation changes its owner, and before
    // the snapshot, which has to include what was prepared.
    prepare(s);
    writeZip(s.archive(), {{"a.txt", "new"}, {"b.txt", "new"}});
    if (QTest::currentTestFailed())
        return;
    const auto before = snapshot(s.box());

    // Both values go into one arg() call, which replaces the marks in a single pass, so a percent
    // sign in the path cannot be taken for a mark.
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())),
             QString("The journal of an earlier run \"%1/.kvunzip-journal\" cannot be trusted: "
                     "%2. Nothing was changed.")
                 .arg(s.out(), why));
    // The snapshot covers the victim folder as well as the output, and the refused journal itself
    // must also still be there unchanged.
    QCOMPARE(snapshot(s.box()), before);
}

void TestUnzipSafety::leavesExistingFoldersAsTheyAre()
{
    if (!posixFileSystem())
        QSKIP("folder modes are POSIX");
    Sandbox s;
    const QString mine = s.out() + "/private";
    QVERIFY(QDir().mkpath(mine));
    QVERIFY(QFile::setPermissions(mine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Sets access and modification time to a value far from both the present and the archive's
    // time, so any touch of the folder would show.
    struct utimbuf old = {1000000000, 1000000000};
    QCOMPARE(::utime(QFile::encodeName(mine), &old), 0);
    const time_t stored = 1600000000;
    // 040777 is a folder's type, 040000, with permissions 0777. Both entries ask for the same mode
    // and time, so a difference in the result can come only from one folder being there before.
    writeZip(s.archive(), {{"private/", "", Kind::Folder, 040777, stored},
                           {"new/", "", Kind::Folder, 040777, stored}});
    QCOMPARE(unzip(s.archive(), s.out()), std::string());

    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(mine), &st), 0);
    // The mask 07777 removes the file type bits and leaves the permissions for the comparison.
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    QCOMPARE(st.st_mtime, time_t(1000000000));
    // A folder the run made takes the archive's mode and time.
    QCOMPARE(::stat(QFile::encodeName(s.out() + "/new"), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0755));
    QCOMPARE(st.st_mtime, stored);
}

void TestUnzipSafety::countsFreeEntries_data()
{
    QTest::addColumn<quint64>("free");
    QTest::addColumn<QString>("error");
    // Three files and two new folders, and the journal's two names.
    QTest::newRow("too few") << quint64(6)
                             << "Not enough room for new files in \"%OUT%/\": the files need 7 "
                                "entries on the disk, 6 are free.";
    // Exactly the seven entries needed are enough; one fewer is refused in the row above.
    QTest::newRow("enough") << quint64(7) << QString();
}

void TestUnzipSafety::countsFreeEntries()
{
    QFETCH(quint64, free);
    QFETCH(QString, error);
    Sandbox s;
    // There are no folder entries here: d and d/e follow from the paths and must still be counted,
    // as each takes an entry on the disk.
    writeZip(s.archive(), {{"a.txt", "a"}, {"d/b.txt", "b"}, {"d/e/c.txt", "c"}});
    auto disk = fakeDisk([&](FakeDisk& d) { d.freeFiles = free; });
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out(), 0, std::move(disk))),
             expand(error, s));
    // Five names are left, three files and two folders. The journal's two names were counted
    // beforehand but must be gone at the end.
    QCOMPARE(listTree(s.out()).size(), error.isEmpty() ? 5 : 0);
}

void TestUnzipSafety::windowsNamesWhereTheDiskIsWindows_data()
{
    QTest::addColumn<QString>("name");
    // The names cover device names in any case, with extensions, in subfolders and with a
    // superscript digit; parts that end in a dot or blank, folders included; and characters that
    // Windows does not allow.
    for (const char* name : {"CON",
                             "con.txt",
                             "dir/NUL.tar.gz",
                             "Aux",
                             "prn.log",
                             "COM1",
                             "com9.txt",
                             "LPT1",
                             "lpt5.dat",
                             "CON .txt",
                             "COM\u00b9.txt",
                             "dir./x.txt",
                             "trailing.",
                             "blank ",
                             "dir /x.txt",
                             "stream.txt:hidden",
                             "man3/File::Spec.3pm",
                             "a<b",
                             "a>b",
                             "say\"hi\"",
                             "pipe|x",
                             "what?",
                             "star*.txt"})
        QTest::newRow(name) << QString::fromUtf8(name);
}

// Refused where the disk or the system is Windows, before anything is written; plain names on a
// POSIX disk (a real man-page tree has many names with ':').
void TestUnzipSafety::windowsNamesWhereTheDiskIsWindows()
{
    QFETCH(QString, name);
    Sandbox s;
    writeZip(s.archive(), {{"good.txt", "fine"}, {name.toStdString(), "data"}});
    // The fake disk claims to be Windows, which brings out the naming rules on any build machine.
    auto windows = fakeDisk([](FakeDisk& d) { d.windows = true; });
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out(), 0, std::move(windows))),
             QString("Cannot unzip item \"%1\" : not a valid file name on Windows.").arg(name));
    QCOMPARE(listTree(s.out()), QStringList());
    if (!posixFileSystem())
        return;
    // The same archive on the real disk. The bytes are read back under the unchanged name, so a
    // silent renaming would fail, for example a blank cut from "blank ".
    QCOMPARE(unzip(s.archive(), s.out()), std::string());
    QCOMPARE(readAll(s.out() + "/" + name), QByteArray("data"));
}

// The author's check names every entry refused on Windows or here, not just the first; a clean
// archive has none.
void TestUnzipSafety::checkListsEveryRefusedEntry()
{
    Sandbox s;
    writeZip(s.archive(), {{"man3/File::Spec.3pm", "a"},
                           {"readme", "b"},
                           {"ok/CON.txt", "c"},
                           {"README", "d"},
                           {"Setup.info", "e"},
                           {"../up.txt", "f"},
                           {"fine.txt", "g"}});
    // The name of fine.txt is harmless; just its local header is changed. The check therefore has
    // to compare headers as well as names.
    patchEntry(s.archive(), "fine.txt",
               localOnly(setField32(Crc, [](quint32 v) { return v ^ 1u; })));
    const std::string archive = QFile::encodeName(s.archive()).toStdString();
    // The messages follow the order of the archive. Six of the seven entries are refused: "readme"
    // is accepted as the first of its name, and "README" then clashes with it because case is
    // ignored.
    const std::vector<std::string> expected = {
        "Cannot unzip item \"man3/File::Spec.3pm\" : not a valid file name on Windows.",
        "Cannot unzip item \"ok/CON.txt\" : not a valid file name on Windows.",
        "Cannot unzip item \"README\" : duplicate name.",
        "Cannot unzip item \"Setup.info\" : the name is reserved for the installer.",
        "Cannot unzip item \"../up.txt\" : unsafe path.",
        "Cannot unzip item \"fine.txt\" : local header does not match the central directory."};
    QCOMPARE(unpack::checkArchive(archive), expected);

    writeZip(s.archive(), {{"a.txt", "a"}, {"d/", "", Kind::Folder}, {"d/b.txt", "b"}});
    QCOMPARE(unpack::checkArchive(archive), std::vector<std::string>());
    // An archive that cannot be opened is thrown as an error and not returned as a list, so a
    // caller cannot mistake it for a list of refused entries.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, unpack::checkArchive(archive + ".missing"));
}

void TestUnzipSafety::hashesWhileWriting_data()
{
    QTest::addColumn<quint64>("threshold");
    // Zero means that the test does not call setStreamThreshold and the unpacker keeps its own
    // limit.
    QTest::newRow("in memory") << quint64(0);
    // Above 16 bytes only big.txt is streamed; "plain" with its five bytes and the empty file stay
    // in memory.
    QTest::newRow("streamed") << quint64(16);
}

// The install list's hashes come from the writing: each file's SHA-256 as written, in memory and
// streamed, stored and deflated; none for a folder.
void TestUnzipSafety::hashesWhileWriting()
{
    QFETCH(quint64, threshold);
    Sandbox s;
    const std::string big = sampleText(3u << 20, 7);
    writeZip(s.archive(), {{"d/", "", Kind::Folder},
                           {"d/stored.txt", "plain", Kind::Stored},
                           {"big.txt", big},
                           {"empty.txt", "", Kind::Stored}});
    TUnZipper z;
    z.setFileName(QFile::encodeName(s.archive()).toStdString());
    z.setOutputPath(QFile::encodeName(s.out()).toStdString());
    if (threshold)
        z.setStreamThreshold(threshold);
    // Has to be set before the run, since the hashes are made while the files are written.
    // Examine() is not called here: UnZipAllFiles() also works without it.
    z.setHashing(true);
    z.UnZipAllFiles();
    // The folder counts as an unpacked item too, so the loop below has to tell folders from files.
    QCOMPARE(z.unpackedCount(), std::size_t(4));
    for (std::size_t i = 0; i < z.unpackedCount(); ++i) {
        const QString path = QString::fromStdString(z.unpackedPath(i));
        const QString file = s.out() + "/" + path;
        const QByteArray digest = QByteArray::fromStdString(z.unpackedSha256(i)).toHex();
        // A folder has no content, so its digest is empty and not the hash of zero bytes, which
        // empty.txt does have.
        if (QFileInfo(file).isDir()) {
            QCOMPARE(digest, QByteArray());
            continue;
        }
        // The expected hash is made from the file on the disk, so this also shows that the bytes
        // hashed are the bytes that were written.
        QCOMPARE(digest, sha256Hex(readAll(file)));
        QCOMPARE(qint64(z.unpackedSize(i)), QFileInfo(file).size());
    }
}

// Setup's own files go through the output side: a link at the name is replaced, a link on the
// way or a folder at the name is refused, and the result tells size and hash.
void TestUnzipSafety::writesOwnFilesWithoutFollowingLinks()
{
    Sandbox s;
    const std::string out = QFile::encodeName(s.out()).toStdString();
    const unpack::OwnFile written = unpack::writeOwnFile(out, "setup-manifest.txt", "list\n");
    // "list\n" has five bytes. The size and hash are returned by the write itself, so a caller
    // need not read the file again.
    QCOMPARE(written.size, std::uint64_t(5));
    QCOMPARE(QByteArray::fromStdString(written.sha256), sha256Hex("list\n"));
    QCOMPARE(readAll(s.out() + "/setup-manifest.txt"), QByteArray("list\n"));

    QTemporaryDir dist;
    writeFile(dist.filePath("setup"), "program bytes");
    // The source lies in another temporary folder. The mode 0755 is given explicitly, and the
    // check for an executable file below depends on it.
    const unpack::OwnFile copied = unpack::copyOwnFile(
        out, "setup", QFile::encodeName(dist.filePath("setup")).toStdString(), 0755);
    QCOMPARE(QByteArray::fromStdString(copied.sha256), sha256Hex("program bytes"));
    QCOMPARE(readAll(s.out() + "/setup"), QByteArray("program bytes"));
    // The exact listing also shows that no temporary file is left beside the two results.
    QCOMPARE(listTree(s.out()), QStringList({"setup", "setup-manifest.txt"}));
    if (!posixFileSystem())
        return;
    QVERIFY(QFileInfo(s.out() + "/setup").isExecutable());

    // A link at the name: replaced, the file it points to untouched.
    QVERIFY(QFile::link(s.outside() + "/keep.txt", s.out() + "/Setup.info"));
    // Writing through the link would have changed keep.txt outside. The new file must take the
    // place of the link instead.
    unpack::writeOwnFile(out, "Setup.info", "[Setup]\n");
    QVERIFY(!QFileInfo(s.out() + "/Setup.info").isSymLink());
    QCOMPARE(readAll(s.out() + "/Setup.info"), QByteArray("[Setup]\n"));
    QVERIFY(s.untouchedOutside());

    // The folder itself reached through a link below a checked one is refused by the sink.
    QVERIFY(QFile::link(s.outside(), s.out() + "/sub"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, unpack::writeOwnFile(out, "sub/x", "no"));
    QVERIFY(s.untouchedOutside());
}

void TestUnzipSafety::ownFileFailureKeepsTheOldFile()
{
    Sandbox s;
    const std::string out = QFile::encodeName(s.out()).toStdString();
    writeFile(s.out() + "/setup-manifest.txt", "old list");
    // A missing source: the old file stays, no temporary file is left.
    try {
        // The message names the file that was to be written, not the missing source.
        unpack::copyOwnFile(out, "setup-manifest.txt", out + "/missing");
        QFAIL("no error");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString(e.what()),
                 QString("Unable to create file \"%1/setup-manifest.txt\"").arg(s.out()));
    }
    QCOMPARE(readAll(s.out() + "/setup-manifest.txt"), QByteArray("old list"));
    QCOMPARE(listTree(s.out()), QStringList{"setup-manifest.txt"});
    // A folder at the name is not replaced.
    QVERIFY(QDir().mkpath(s.out() + "/Setup.info"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, unpack::writeOwnFile(out, "Setup.info", "x"));
    QVERIFY(QFileInfo(s.out() + "/Setup.info").isDir());
    // A temporary file left by a killed write is taken over.
    writeFile(s.out() + "/" + QString::fromStdString(unpack::ownTemporary("setup")), "half");
    // The name of the temporary file depends on the target's name, so a leftover sits just where
    // this write needs its own. It must neither block the write nor leave "half" in the result.
    unpack::writeOwnFile(out, "setup", "whole");
    QCOMPARE(readAll(s.out() + "/setup"), QByteArray("whole"));
    // "Setup.info" comes first because capital letters sort before small ones in code point order.
    QCOMPARE(listTree(s.out()), QStringList({"Setup.info", "setup", "setup-manifest.txt"}));
}

QTEST_GUILESS_MAIN(TestUnzipSafety)
#include "tst_unzipsafety.moc"
