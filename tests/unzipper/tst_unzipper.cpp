/*
 * Checks the unzipper from end to end: a test builds an archive in its own Sandbox, may patch
 * header fields of one entry, unpacks it, and compares the error text and the resulting tree with
 * the expected ones. An empty error text stands for success. A slot ending in _data fills the
 * table that Qt runs the slot of the same name over, row by row. Most tests go through the unzip()
 * helper; those on progress, on Examine and on a killed run drive TUnZipper directly and set its
 * file name and output path first. The umask set at the start holds for the whole process.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include "ChildProcess.h"
#include "UnzipFixtures.h"
#include "Unzipper.h"
#include "unzip/OutputSink.h"

using namespace unzipfixtures;

// Qt finds the tests through the meta-object, so a new test has to be declared here as a private
// slot; a plain member function would compile but not be run.
class TestUnzipper : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the umask so that the exact modes compared later do not depend on the shell that
    // starts the test: 0666 without 022 is 0644, and 0775 without 022 is 0755.
    void initTestCase() { ::umask(022); }

    void extractsGoodArchives_data();
    void extractsGoodArchives();
    void refusesAndReportsDamage_data();
    void refusesAndReportsDamage();
    void replacesExistingFilesAndKeepsOthers();
    void failureKeepsTheExistingFile_data();
    void failureKeepsTheExistingFile();
    void damageStopsAtThatEntryInOrder();
    void folderInTheWayOfAFile();
    void replacesALinkInsteadOfWritingThroughIt();
    void outputFolderMayBeALink();
    void createsTheOutputFolderChain();
    void keepsTimesAndStripsModeBits();
    void keepsTimesAndReadOnly();
    void streamsLargeEntries();
    void reusesMemoryAcrossManyEntries();
    void reportsProgressPerEntry();
    void missingArchiveFailsInExamine();
    void acceptsArchivesOfEveryWriter_data();
    void acceptsArchivesOfEveryWriter();
    void checksFreeSpaceFirst_data();
    void checksFreeSpaceFirst();
    void caseOnlyDuplicates_data();
    void caseOnlyDuplicates();
    void foldersKeepTheOwnersRights_data();
    void foldersKeepTheOwnersRights();
    void killedRunIsFinishedOrUndone_data();
    void killedRunIsFinishedOrUndone();
};

void TestUnzipper::extractsGoodArchives_data()
{
    // Column names and types have to match the QFETCH calls of the test. QFETCH looks a column up
    // by its name at run time, so a mismatch shows when the test runs, not when it is compiled.
    QTest::addColumn<Items>("items");
    QTest::addColumn<QStringList>("tree");

    const std::string text = sampleText(70000);
    QTest::newRow("stored") << Items{{"a.txt", "plain bytes", Kind::Stored}}
                            << QStringList{"a.txt"};
    QTest::newRow("deflated") << Items{{"a.txt", text, Kind::Deflated}} << QStringList{"a.txt"};
    // Expected trees are written in sorted order, not in archive order: d.txt stands before s.txt
    // here although it is the second entry.
    QTest::newRow("empty files") << Items{{"s.txt", "", Kind::Stored},
                                          {"d.txt", "", Kind::Deflated}}
                                 << QStringList{"d.txt", "s.txt"};
    // The archive has no folder entries: a, a/b and a/b/c have to come from the file paths alone,
    // and the expected tree lists them like the files.
    QTest::newRow("nested, folders made on the way")
        << Items{{"a/b/c/deep.txt", text}, {"a/b/side.txt", "x"}, {"top.txt", "y", Kind::Stored}}
        << QStringList{"a", "a/b", "a/b/c", "a/b/c/deep.txt", "a/b/side.txt", "top.txt"};
    QTest::newRow("folder entries only make folders")
        << Items{{"empty/", "", Kind::Folder}, {"full/", "", Kind::Folder}, {"full/f.txt", "f"}}
        << QStringList{"empty", "full", "full/f.txt"};
    // A backslash separates like a slash, and a "." part or an empty part is dropped: "./dot.txt"
    // ends up as dot.txt at the top and "a//b.txt" as a/b.txt.
    QTest::newRow("backslash separators, dot parts")
        << Items{{"win\\sub\\f.txt", "w"}, {"./dot.txt", "d"}, {"a//b.txt", "b"}}
        << QStringList{"a", "a/b.txt", "dot.txt", "win", "win/sub", "win/sub/f.txt"};
    // Windows reserves names such as CON, NUL, COM1 and LPT1, also with an extension. CONSOLE,
    // xnul, com10 and lpt come close to these without being one, so a check by prefix or substring
    // would wrongly refuse them.
    QTest::newRow("names that only look like Windows devices")
        << Items{{"CONSOLE.txt", "c"}, {"com10", "1"}, {"xnul.txt", "n"},
                 {"a.b.c", "d"},       {"lpt", "l"},   {".hidden", "h"}}
        << QStringList{".hidden", "CONSOLE.txt", "a.b.c", "com10", "lpt", "xnul.txt"};
    std::string deep;
    QStringList deepTree;
    // Each round adds one level to the path and lists that folder without its trailing slash: "d",
    // then "d/d" and so on. With the file added after the loop the tree has 128 lines, 127 folders
    // and f.txt.
    for (int i = 0; i < 127; ++i) {
        deep += "d/";
        deepTree << QString::fromStdString(deep.substr(0, deep.size() - 1));
    }
    deepTree << QString::fromStdString(deep + "f.txt");
    QTest::newRow("127 folder levels") << Items{{deep + "f.txt", "deep"}} << deepTree;
    // QString sorts by code unit: the file's first letter is U+05E9 and the folder's U+05EA, so
    // the file comes first in the expected tree.
    QTest::newRow("Hebrew names") << Items{{"תיקייה/קובץ.txt", "שלום"}, {"שלום.txt", text}}
                                  << QStringList{"שלום.txt", "תיקייה", "תיקייה/קובץ.txt"};
}

void TestUnzipper::extractsGoodArchives()
{
    QFETCH(Items, items);
    QFETCH(QStringList, tree);
    Sandbox s;
    writeZip(s.archive(), items);
    // QString compares null and empty as equal, so an empty error text passes. On a failure the
    // message itself appears in the test's output, which a plain true or false would not give.
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())), QString());
    QCOMPARE(listTree(s.out()), tree);
    for (const Item& it : items) {
        if (it.kind == Kind::Folder)
            continue;
        // Only the backslash has to be turned round to find the file again; the file system itself
        // resolves "./" and "//" in the path when the file is read.
        QString rel = QString::fromStdString(it.name).replace('\\', '/');
        QCOMPARE(readAll(s.out() + "/" + rel), QByteArray::fromStdString(it.data));
    }
    QVERIFY(s.untouchedOutside());
}

void TestUnzipper::refusesAndReportsDamage_data()
{
    // The setup is a function because the archive's path, and for some rows its content, depend on
    // a sandbox that exists only once the row runs. For the same reason the error may hold %BOX%,
    // %OUT% or %ARCHIVE%, which expand() replaces in the test.
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("tree"); // what the output folder holds afterwards

    // This sound entry comes first in most of the archives. If a refusal came only when the bad
    // entry was reached, good.txt could already be in the output folder and the empty tree would
    // not match.
    const Item good{"good.txt", "fine"};
    const QStringList nothing;
    const QString unsafe = "Cannot unzip item \"%1\" : unsafe path.";

    // Refused from the central directory alone: nothing of the archive is written.
    for (const char* name :
         {"../x.txt", "a/../../x.txt", "..\\x.txt", "a\\..\\..\\x.txt", "C:\\x.txt", "C:x.txt",
          "c:/x.txt", "\\x.txt", "tab\there.txt", "del\x7f.txt"}) {
        // In the message a tab or the byte 0x7f of the name appears as a question mark, so the
        // expected text and the row's title are built from the replaced form while the archive
        // gets the real name.
        const QString shown =
            QString::fromUtf8(name).replace(QRegularExpression("[\\x01\\t\\x7f]"), "?");
        QTest::newRow(qPrintable("unsafe " + shown))
            << archiveOf({good, {name, "bad"}}) << unsafe.arg(shown) << nothing;
    }
    // The absolute path points into this row's sandbox, so it can be put together only inside the
    // function. encodeName gives the bytes that the file system uses for the name.
    QTest::newRow("absolute path") << Setup([](Sandbox& s) {
        writeZip(s.archive(), {{"good.txt", "fine"},
                               {QFile::encodeName(s.box()).toStdString() + "/abs.txt", "bad"}});
    }) << unsafe.arg("%BOX%/abs.txt")
                                   << nothing;
    // libzip's writer takes no other control characters: patch them in. Not marked UTF-8, the
    // name reads through code page 437, where 0x01 is a smiling face.
    QTest::newRow("control character in a name")
        << archiveOf({good, {"aXb.txt", "bad"}}, "aXb.txt", setNameByte(1, '\x01'))
        << unsafe.arg("a☺b.txt") << nothing;
    // The NUL stands inside the name: code that took the name as a C string would see just "a" and
    // accept it. The expected message shows a blank in its place and goes on with the rest.
    QTest::newRow("NUL in a name")
        << archiveOf({good, {"aXb.txt", "bad"}}, "aXb.txt", setNameByte(1, '\0'))
        << unsafe.arg("a b.txt") << nothing;
    // The journal and temporary files of a run live in the output folder under these names.
    QTest::newRow("the unpacker's own name")
        << archiveOf({good, {"sub/.kvunzip-journal", "fake"}})
        << "Cannot unzip item \"sub/.kvunzip-journal\" : the name is reserved for the installer."
        << nothing;
    // Setup's own files in the install folder: an entry of that name would replace them.
    for (const char* name : {"setup", "SETUP.EXE", "setup.com", "Setup.info", "setup.INFO/x",
                             "setup-manifest.txt", "Setup-Manifest.TXT", ".KVUNZIP-journal"}) {
        // The match ignores letter case and covers a folder of that name as well: setup.INFO/x is
        // refused for its first part.
        QTest::newRow(qPrintable(QString("setup's own name ") + name))
            << archiveOf({good, {name, "fake"}})
            << QString("Cannot unzip item \"%1\" : the name is reserved for the installer.")
                   .arg(name)
            << nothing;
    }
    // In a Unix mode 0120000 is the file type of a symbolic link, and the data of such an entry is
    // the link's target. The type alone has to cause the refusal.
    QTest::newRow("symbolic link entry")
        << archiveOf({good, {"link", "../outside", Kind::Stored, 0120777}}) // a symbolic link
        << "Cannot unzip item \"link\" : symbolic links are not supported." << nothing;
    // The two entries are written under different names and made equal afterwards, because libzip
    // does not add a second entry of the same name. Byte 6 of "dup.txu", counted from 0, is the
    // "u" that becomes a "t".
    QTest::newRow("duplicate name")
        << archiveOf({good, {"dup.txt", "one"}, {"dup.txu", "two"}}, "dup.txu", setNameByte(6, 't'))
        << "Cannot unzip item \"dup.txt\" : duplicate name." << nothing;
    // Both names become d/x.txt once the separators are alike, so they have to be compared in that
    // form. The message still gives the second name as it is stored.
    QTest::newRow("duplicate through a backslash")
        << archiveOf({good, {"d/x.txt", "one"}, {"d\\x.txt", "two"}})
        << "Cannot unzip item \"d\\x.txt\" : duplicate name." << nothing;
    // The slash at the end makes the second entry a folder, but on the disk both would need the
    // name x.
    QTest::newRow("duplicate file and folder")
        << archiveOf({good, {"x", "one"}, {"x/", "", Kind::Folder}})
        << "Cannot unzip item \"x/\" : duplicate name." << nothing;
    // Bit 0 of the flags marks an entry as encrypted. The data stays as it was written, so the
    // flag alone has to lead to the refusal.
    QTest::newRow("encrypted") << archiveOf(
                                      {good, {"enc.txt", "secret"}}, "enc.txt",
                                      setField16(Flags, [](quint16 v) { return quint16(v | 1); }))
                               << "Cannot unzip item \"enc.txt\" : encryption is not supported."
                               << nothing;
    // Only the method number is changed, not the data. This message names the number and not the
    // entry, unlike the refusals around it.
    QTest::newRow("unsupported method")
        << archiveOf({good, {"m.txt", "data"}}, "m.txt",
                     setField16(Method, [](quint16) { return quint16(12); }))
        << "Unsupported compression format 12" << nothing;

    // "A better zip bomb": entries that share bytes of the archive, refused before writing.
    QTest::newRow("overlapping entries")
        << Setup([](Sandbox& s) { writeFile(s.archive(), overlappingArchive()); })
        << "Cannot unzip item \"a.txt\" : its data overlaps another entry's." << nothing;
    // localOnly leaves the central directory as it was, so the entry is evil.txt there and
    // xvil.txt in its local header. The message uses the central name.
    QTest::newRow("local header names another file")
        << archiveOf({good, {"evil.txt", "bad"}}, "evil.txt", localOnly(setNameByte(0, 'x')))
        << "Cannot unzip item \"evil.txt\" : local header does not match the central directory."
        << nothing;
    // A streaming reader goes by the local header: one that tells of other data is refused.
    const QString mismatch =
        "Cannot unzip item \"evil.txt\" : local header does not match the central directory.";
    // The rows that follow change one field of evil.txt's local header each, by as little as a
    // single bit or byte, so leaving one field out of the comparison makes exactly that row fail.
    const std::string evil = sampleText(3000);
    QTest::newRow("local header has another CRC")
        << archiveOf({good, {"evil.txt", evil}}, "evil.txt",
                     localOnly(setField32(Crc, [](quint32 v) { return v ^ 1u; })))
        << mismatch << nothing;
    QTest::newRow("local header has another size")
        << archiveOf({good, {"evil.txt", evil}}, "evil.txt",
                     localOnly(setField32(Size, [](quint32 v) { return v + 1; })))
        << mismatch << nothing;
    QTest::newRow("local header has another compressed size")
        << archiveOf({good, {"evil.txt", evil}}, "evil.txt",
                     localOnly(setField32(CompSize, [](quint32 v) { return v - 1; })))
        << mismatch << nothing;
    // Method 0 means stored, while the central directory still says deflated. A reader that
    // trusted the local header would hand out the compressed bytes as the file's content.
    QTest::newRow("local header has another method")
        << archiveOf({good, {"evil.txt", evil}}, "evil.txt",
                     localOnly(setField16(Method, [](quint16) { return quint16(0); })))
        << mismatch << nothing;
    // A local header may leave its sizes at zero when flag bit 3 announces a data descriptor
    // behind the data. Without that bit a zero is a claim like any other, and it contradicts the
    // size in the central directory.
    QTest::newRow("zero sizes in the local header without a data descriptor")
        << archiveOf({good, {"evil.txt", evil}}, "evil.txt",
                     localOnly(setField32(Size, [](quint32) { return 0u; })))
        << mismatch << nothing;
    // One level more than the deepest path that extractsGoodArchives takes: 127 folders pass and
    // 128 are refused, so the two rows together pin the limit from both sides.
    std::string deep;
    for (int i = 0; i < 128; ++i)
        deep += "d/";
    deep += "f.txt";
    QTest::newRow("too many folder levels")
        << archiveOf({good, {deep, "deep"}})
        << QString("Cannot unzip item \"%1\" : too many folder levels.").arg(deep.c_str())
        << nothing;

    // Damaged data: found while extracting; the run is undone, so what came before goes too.
    const QString crc = "Invalid CRC checksum while unzipping bad.txt.";
    const QStringList before;
    const std::string text = sampleText(5000);
    // An exclusive or with a nonzero value gives a different checksum whatever the old one was.
    // Without localOnly both headers change alike, so the entry passes the comparison of the
    // headers and the damage shows only when its data is read.
    const auto flipCrc = setField32(Crc, [](quint32 v) { return v ^ 0x10u; });
    QTest::newRow("bad CRC, stored")
        << archiveOf({good, {"bad.txt", text, Kind::Stored}}, "bad.txt", flipCrc) << crc << before;
    QTest::newRow("bad CRC, deflated")
        << archiveOf({good, {"bad.txt", text}}, "bad.txt", flipCrc) << crc << before;
    // A wrong size is reported with the same message as a wrong checksum. This row declares one
    // byte less than the data inflates to, so the unpacker must notice output beyond the declared
    // end; the next row declares one byte more, so it must notice that the data ends too early.
    QTest::newRow("inflates to more than declared")
        << archiveOf({good, {"bad.txt", text}}, "bad.txt",
                     setField32(Size, [](quint32 v) { return v - 1; }))
        << crc << before;
    QTest::newRow("inflates to less than declared")
        << archiveOf({good, {"bad.txt", text}}, "bad.txt",
                     setField32(Size, [](quint32 v) { return v + 1; }))
        << crc << before;
    // For a stored entry the size and the compressed size have to be equal. Raising just the first
    // by 100 breaks that, although the data and its checksum are intact.
    QTest::newRow("stored size differs from its data")
        << archiveOf({good, {"bad.txt", text, Kind::Stored}}, "bad.txt",
                     setField32(Size, [](quint32 v) { return v + 100; }))
        << crc << before;

    // Not an archive we can open: fails before the output folder is touched.
    const QString open = "Unable to open file \"%ARCHIVE%\"";
    // A zip is read from its end, where the end record tells where the central directory lies.
    // Cutting the file in half takes that record away, so not even the intact first entry can be
    // found.
    QTest::newRow("truncated") << Setup([](Sandbox& s) {
        writeZip(s.archive(), {{"good.txt", "fine"}, {"other.txt", sampleText(3000)}});
        QFile f(s.archive());
        QVERIFY(f.resize(f.size() / 2));
    }) << open << nothing;
    QTest::newRow("not a zip") << Setup([](Sandbox& s) { writeFile(s.archive(), "just text\n"); })
                               << open << nothing;
    QTest::newRow("empty file") << Setup([](Sandbox& s) { writeFile(s.archive(), ""); }) << open
                                << nothing;
    // The setup does nothing, so no file exists at the archive's path.
    QTest::newRow("missing archive") << Setup([](Sandbox&) {}) << open << nothing;
    QTest::newRow("archive is a folder")
        << Setup([](Sandbox& s) { QDir().mkpath(s.archive()); }) << open << nothing;

    // A link that already exists inside the output folder is never followed.
    if (!posixFileSystem())
        return;
    // The names in this archive are all acceptable; what fails is the way to the file on the disk,
    // so this comes up while writing. Afterwards good.txt has to be gone, while the link, which
    // was there before the run, has to stay.
    QTest::newRow("existing link to a folder outside") << Setup([](Sandbox& s) {
        QVERIFY(QFile::link(s.outside(), s.out() + "/link"));
        writeZip(s.archive(), {{"good.txt", "fine"}, {"link/evil.txt", "bad"}});
    }) << "Unable to create file \"%OUT%/link/evil.txt\""
                                                       << QStringList{"link"};
    // The same for a folder entry, which is created by another path than a file. The message gives
    // the folder without the slash that ends its name in the archive.
    QTest::newRow("existing link as a folder on the way") << Setup([](Sandbox& s) {
        QVERIFY(QFile::link(s.outside(), s.out() + "/link"));
        writeZip(s.archive(), {{"link/sub/", "", Kind::Folder}});
    }) << "Unable to create file \"%OUT%/link/sub\"" << QStringList{"link"};
}

void TestUnzipper::refusesAndReportsDamage()
{
    QFETCH(Setup, setup);
    QFETCH(QString, error);
    QFETCH(QStringList, tree);
    Sandbox s;
    setup(s);
    // A QVERIFY that fails inside a setup function returns from that function only. Without this
    // check the test would go on with a half-prepared sandbox and report misleading errors after
    // the real one.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())), expand(error, s));
    QCOMPARE(listTree(s.out()), tree);
    QVERIFY(s.untouchedOutside());
    // The same holds on the streaming path for large entries.
    QDir(s.out()).removeRecursively();
    QDir().mkpath(s.out());
    // Removing the output folder took the link with it (the link itself, not the folder it points
    // to), so rows that expect one get it again. The archive was not removed and is used a second
    // time.
    if (tree.contains("link"))
        QVERIFY(QFile::link(s.outside(), s.out() + "/link"));
    // With a threshold of 16 bytes a damaged entry such as the bad.txt rows have is streamed,
    // while good.txt with its 4 bytes stays in memory. Error text and tree must not depend on the
    // way taken.
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out(), 16)), expand(error, s));
    QCOMPARE(listTree(s.out()), tree);
    QVERIFY(s.untouchedOutside());
}

void TestUnzipper::replacesExistingFilesAndKeepsOthers()
{
    Sandbox s;
    QDir(s.out()).mkpath("sub");
    // The old content is longer on purpose: writing over it in place without cutting the file
    // would leave its tail behind "new a", which the comparison of the whole content would show.
    writeFile(s.out() + "/a.txt", "old a, longer than the new one");
    writeFile(s.out() + "/sub/b.txt", "old b");
    writeFile(s.out() + "/mine.txt", "user's own");
    writeZip(s.archive(), {{"a.txt", "new a"}, {"sub/b.txt", sampleText(9000), Kind::Stored}});
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())), QString());
    QCOMPARE(readAll(s.out() + "/a.txt"), QByteArray("new a"));
    QCOMPARE(readAll(s.out() + "/sub/b.txt"), QByteArray::fromStdString(sampleText(9000)));
    QCOMPARE(readAll(s.out() + "/mine.txt"), QByteArray("user's own"));
    QCOMPARE(listTree(s.out()), QStringList({"a.txt", "mine.txt", "sub", "sub/b.txt"}));
    // A second run over its own result changes nothing.
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())), QString());
    QCOMPARE(listTree(s.out()), QStringList({"a.txt", "mine.txt", "sub", "sub/b.txt"}));
    QCOMPARE(readAll(s.out() + "/a.txt"), QByteArray("new a"));
}

void TestUnzipper::failureKeepsTheExistingFile_data()
{
    // The value goes to unzip() as its third argument. 0 keeps to the in-memory way here and does
    // not mean that everything is streamed; 16 makes the large bad.txt stream.
    QTest::addColumn<quint64>("threshold");
    QTest::newRow("in memory") << quint64(0);
    QTest::newRow("streamed") << quint64(16);
}

void TestUnzipper::failureKeepsTheExistingFile()
{
    QFETCH(quint64, threshold);
    Sandbox s;
    writeFile(s.out() + "/bad.txt", "previous version");
    writeZip(s.archive(), {{"good.txt", "fine"}, {"bad.txt", sampleText(40000)}});
    // The complement differs from the stored checksum in every bit, so it cannot match by chance.
    // The data stays good, and the failure comes at the end of the entry, when its whole content
    // has been produced.
    patchEntry(s.archive(), "bad.txt", setField32(Crc, [](quint32 v) { return ~v; }));
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out(), threshold)),
             QString("Invalid CRC checksum while unzipping bad.txt."));
    // The old file stays in place until a run commits, and a run with a failed checksum does not
    // get that far.
    QCOMPARE(readAll(s.out() + "/bad.txt"), QByteArray("previous version"));
    // The run is undone and no temporary file is left behind.
    QCOMPARE(listTree(s.out()), QStringList({"bad.txt"}));
}

// Many small entries are written by two workers: a damaged one among them undoes all of them,
// and the folder is as it was.
void TestUnzipper::damageStopsAtThatEntryInOrder()
{
    Sandbox s;
    Items items;
    // The names run from f1000.txt to f1199.txt, all of the same width, so name order and archive
    // order agree. The damaged f1150.txt has 150 entries before it and 49 after it, so there are
    // finished files to undo and others still to come when it is found.
    for (int i = 0; i < 200; ++i)
        items.push_back({"f" + std::to_string(1000 + i) + ".txt", sampleText(3000 + i, i)});
    writeZip(s.archive(), items);
    patchEntry(s.archive(), "f1150.txt", setField32(Crc, [](quint32 v) { return v + 1; }));
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())),
             QString("Invalid CRC checksum while unzipping f1150.txt."));
    QCOMPARE(listTree(s.out()), QStringList());

    // The same when the damaged entry is a large one, streamed and found bad only at its end.
    Items around;
    for (int i = 0; i < 30; ++i)
        around.push_back({"g" + std::to_string(100 + i) + ".txt", sampleText(2000, i)});
    // The large entry goes to index 10, between g109.txt and g110.txt, so small files lie on both
    // sides of it. Against the threshold of 100000 used below, it is streamed and the small ones
    // are not.
    around.insert(around.begin() + 10, Item{"large.txt", sampleText(400000, 3)});
    writeZip(s.archive(), around);
    patchEntry(s.archive(), "large.txt", setField32(Crc, [](quint32 v) { return v ^ 1u; }));
    QVERIFY(QDir(s.out()).removeRecursively());
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out(), 100000)),
             QString("Invalid CRC checksum while unzipping large.txt."));
    QCOMPARE(listTree(s.out()), QStringList());
}

void TestUnzipper::folderInTheWayOfAFile()
{
    Sandbox s;
    // A folder already has the name that the second entry needs. The other folder has no part in
    // the archive and checks that undoing the run removes nothing that was there before; first.txt
    // and after.txt must both be missing afterwards.
    QDir(s.out()).mkpath("a.txt");
    QDir(s.out()).mkpath("file");
    writeZip(s.archive(), {{"first.txt", "1"}, {"a.txt", "new"}, {"after.txt", "2"}});
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())),
             "Unable to create file \"" + s.out() + "/a.txt\"");
    QCOMPARE(listTree(s.out()), QStringList({"a.txt", "file"}));

    // And a file where a folder of the path should be.
    writeFile(s.out() + "/plain", "x");
    // Here plain is a file, so plain/inner.txt has no folder to go into. The message names the
    // entry's target and not the part of the path that is in the way.
    writeZip(s.archive(), {{"plain/inner.txt", "new"}});
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())),
             "Unable to create file \"" + s.out() + "/plain/inner.txt\"");
    QCOMPARE(readAll(s.out() + "/plain"), QByteArray("x"));
}

void TestUnzipper::replacesALinkInsteadOfWritingThroughIt()
{
    if (!posixFileSystem())
        QSKIP("no links on this system");
    Sandbox s;
    // Opening f.txt for writing would follow the link and change keep.txt outside the output
    // folder. The new file has to take over the name instead, which turns the link into a regular
    // file and leaves its target alone.
    QVERIFY(QFile::link(s.outside() + "/keep.txt", s.out() + "/f.txt"));
    writeZip(s.archive(), {{"f.txt", "new content"}});
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())), QString());
    QVERIFY(!QFileInfo(s.out() + "/f.txt").isSymLink());
    QCOMPARE(readAll(s.out() + "/f.txt"), QByteArray("new content"));
    QVERIFY(s.untouchedOutside());
}

void TestUnzipper::outputFolderMayBeALink()
{
    if (!posixFileSystem())
        QSKIP("no links on this system");
    Sandbox s;
    // The sandbox comes with a real output folder, which has to go before a link can take its
    // name.
    QVERIFY(QDir(s.out()).removeRecursively());
    QVERIFY(QDir(s.box()).mkdir("real"));
    QVERIFY(QFile::link(s.box() + "/real", s.out()));
    writeZip(s.archive(), {{"dir/f.txt", "via the link"}});
    // A link inside the output folder is not followed, but the output folder itself is given by
    // the caller and may be one. The slash at the end makes the path mean the folder behind the
    // link.
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out() + "/")), QString());
    QCOMPARE(readAll(s.box() + "/real/dir/f.txt"), QByteArray("via the link"));
}

void TestUnzipper::createsTheOutputFolderChain()
{
    Sandbox s;
    // Three levels are missing below the sandbox's output folder, and the run has to make them
    // all.
    const QString out = s.out() + "/new/deeper/app";
    writeZip(s.archive(), {{"f.txt", "x"}, {"empty/", "", Kind::Folder}});
    QCOMPARE(QString::fromStdString(unzip(s.archive(), out)), QString());
    QCOMPARE(listTree(out), QStringList({"empty", "f.txt"}));

    // An archive without entries still makes the folder (libzip writes no empty archive).
    writeFile(s.archive(), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    // The file just written is an end record and nothing else: 4 bytes of signature and 18 zero
    // bytes, which also make the number of entries 0.
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out() + "/other")), QString());
    QVERIFY(QFileInfo(s.out() + "/other").isDir());

    // A file where the output folder should be.
    writeFile(s.out() + "/blocked", "x");
    // The message names the output folder as a whole, with a slash added, and not the file that
    // blocks the way.
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out() + "/blocked/app")),
             "Unable to create file \"" + s.out() + "/blocked/app/\"");
}

void TestUnzipper::keepsTimesAndStripsModeBits()
{
    if (!posixFileSystem())
        QSKIP("no POSIX modes on this system (keepsTimesAndReadOnly covers Windows)");
    Sandbox s;
    // Both times have an even number of seconds. The DOS time in a zip entry counts in steps of
    // two seconds, so an odd one could come back changed and the exact comparison below would
    // fail.
    const time_t when = QDateTime(QDate(2021, 3, 14), QTime(15, 9, 26)).toSecsSinceEpoch();
    const time_t folderTime = QDateTime(QDate(2019, 12, 31), QTime(23, 58, 0)).toSecsSinceEpoch();
    // The leading octal digits are the file type, 04 for a folder and 010 for a regular file. The
    // digit before the last three holds the special bits: 4 in 0104755 is set-user-id, 2 in
    // 0102775 is set-group-id and 1 in 041777 is sticky.
    writeZip(s.archive(), {{"bin/", "", Kind::Folder, 040750, folderTime},
                           {"bin/tool", "#!/bin/sh\n", Kind::Deflated, 0104755, when},
                           {"bin/shared", "s", Kind::Stored, 0102775, when},
                           {"tmp/", "", Kind::Folder, 041777, folderTime},
                           {"private.txt", "p", Kind::Stored, 0100600, when},
                           {"open.txt", "o", Kind::Stored, 0100666, when},
                           {"dos.txt", "d", Kind::Stored, 0, when}});
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())), QString());
    // The mask 07777 keeps the three special bits next to the permissions, so one that survived
    // would spoil the comparison. A file that cannot be looked up gives -1, which equals none of
    // the expected modes.
    const auto mode = [&](const char* rel) {
        struct stat st = {};
        return ::stat(QFile::encodeName(s.out() + "/" + rel).constData(), &st) == 0
                   ? int(st.st_mode & 07777)
                   : -1;
    };
    const auto mtime = [&](const char* rel) {
        struct stat st = {};
        return ::stat(QFile::encodeName(s.out() + "/" + rel).constData(), &st) == 0 ? st.st_mtime
                                                                                    : time_t(-1);
    };
    QCOMPARE(mode("bin/tool"), 0755);   // set-user-id gone
    QCOMPARE(mode("bin/shared"), 0755); // set-group-id gone, umask 022 applied
    QCOMPARE(mode("tmp"), 0755);        // sticky gone
    QCOMPARE(mode("bin"), 0750);
    QCOMPARE(mode("private.txt"), 0600);
    QCOMPARE(mode("open.txt"), 0644);
    QCOMPARE(mode("dos.txt"), 0644); // nothing stored: the default for a new file
    QCOMPARE(mtime("bin/tool"), when);
    QCOMPARE(mtime("private.txt"), when);
    // Creating a file in a folder renews the folder's time, so the stored time holds only if it is
    // set after the folder's files are in place.
    QCOMPARE(mtime("bin"), folderTime); // kept although files were written into it afterwards
    QCOMPARE(mtime("tmp"), folderTime);
}

// On every system: the stored times of files and folders, and a file without its owner's write
// permission read-only (on Windows the read-only attribute).
void TestUnzipper::keepsTimesAndReadOnly()
{
    Sandbox s;
    const qint64 when = QDateTime(QDate(2021, 3, 14), QTime(15, 9, 26)).toSecsSinceEpoch();
    const qint64 folderTime = QDateTime(QDate(2019, 12, 31), QTime(23, 58, 0)).toSecsSinceEpoch();
    // None of these modes has a bit that the umask 022 would take away, so the write permission
    // seen afterwards is the stored one.
    writeZip(s.archive(), {{"docs/", "", Kind::Folder, 040755, time_t(folderTime)},
                           {"docs/readme.txt", "r", Kind::Deflated, 0100444, time_t(when)},
                           {"docs/notes.txt", "n", Kind::Stored, 0100644, time_t(when)}});
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())), QString());
    const auto modified = [&](const char* rel) {
        return QFileInfo(s.out() + "/" + rel).lastModified().toSecsSinceEpoch();
    };
    const auto writable = [&](const char* rel) {
        return bool(QFile::permissions(s.out() + "/" + rel) & QFileDevice::WriteOwner);
    };
    QCOMPARE(modified("docs/readme.txt"), when);
    QCOMPARE(modified("docs/notes.txt"), when);
    QCOMPARE(modified("docs"), folderTime); // kept although files were written into it afterwards
    QVERIFY(!writable("docs/readme.txt"));
    QVERIFY(writable("docs/notes.txt"));
    // A read-only file is not replaced: the run fails and keeps it. (On POSIX the permission
    // decides, which does not stop root.)
    if (posixFileSystem())
        return;
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())),
             "Unable to create file \"" + s.out() + "/docs/readme.txt\"");
    QCOMPARE(readAll(s.out() + "/docs/readme.txt"), QByteArray("r"));
}

void TestUnzipper::streamsLargeEntries()
{
    Sandbox s;
    // These two lie far above the threshold of 1024 used below, one deflated and one stored, while
    // small.txt and empty.txt lie under it: one run has to mix both ways of writing.
    const std::string big = sampleText(300000, 7);
    const std::string stored = sampleText(200000, 9);
    writeZip(s.archive(), {{"big.txt", big},
                           {"stored.bin", stored, Kind::Stored},
                           {"small.txt", "small"},
                           {"empty.txt", ""}});
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out(), 1024)), QString());
    QCOMPARE(readAll(s.out() + "/big.txt"), QByteArray::fromStdString(big));
    QCOMPARE(readAll(s.out() + "/stored.bin"), QByteArray::fromStdString(stored));
    QCOMPARE(readAll(s.out() + "/small.txt"), QByteArray("small"));
    QCOMPARE(readAll(s.out() + "/empty.txt"), QByteArray());

    // Many large entries in a row, into folders, over existing files: all whole, no temporary
    // file left behind.
    Items large;
    // The remainder by 3 spreads the files over L0, L1 and L2. Entry 4 goes to L1, as 4 % 3 is 1,
    // so the file laid at L1/e4.bin before the run is the one that gets replaced. The sizes grow
    // from 60000 to 71000.
    for (int i = 0; i < 12; ++i)
        large.push_back({"L" + std::to_string(i % 3) + "/e" + std::to_string(i) + ".bin",
                         sampleText(60000 + 1000 * i, unsigned(i))});
    writeZip(s.archive(), large);
    QVERIFY(QDir(s.out()).mkpath("L1"));
    writeFile(s.out() + "/L1/e4.bin", "older");
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out(), 1024)), QString());
    // The expected tree starts with the three folders. The loop adds the new files, and the four
    // files of the first run follow, since unpacking does not remove what the archive lacks.
    QStringList tree{"L0", "L1", "L2"};
    for (const Item& it : large) {
        QCOMPARE(readAll(s.out() + "/" + QString::fromStdString(it.name)),
                 QByteArray::fromStdString(it.data));
        tree << QString::fromStdString(it.name);
    }
    for (const char* name : {"big.txt", "stored.bin", "small.txt", "empty.txt"})
        tree << name;
    tree.sort();
    QCOMPARE(listTree(s.out()), tree);

    // Data that runs on past its declared size stops there and leaves nothing behind.
    writeZip(s.archive(), {{"big.txt", big},
                           {"stored.bin", stored, Kind::Stored},
                           {"small.txt", "small"},
                           {"empty.txt", ""}});
    // Both headers now agree on 70000 bytes, so the entry is let in, but its data inflates to
    // 300000. The excess shows only after a good part has gone to the disk, and that part has to
    // be removed again.
    patchEntry(s.archive(), "big.txt", setField32(Size, [](quint32) { return 70000u; }));
    QVERIFY(QDir(s.out()).removeRecursively());
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out(), 1024)),
             QString("Invalid CRC checksum while unzipping big.txt."));
    QCOMPARE(listTree(s.out()), QStringList());
}

// Entries of very different sizes under a small memory budget: buffers are reused, grown and
// given back while earlier entries are still being written; every file must come out whole.
void TestUnzipper::reusesMemoryAcrossManyEntries()
{
    Sandbox s;
    Items items;
    for (int i = 0; i < 60; ++i) {
        // The multiples of 7 are picked first and have 900000 to 1180000 bytes; the other
        // multiples of 3 have 150000, and the rest between 701 and 759. Entry 21 is therefore a
        // large one. As neighbours differ so much, a buffer that kept its old length or content
        // would show.
        const std::size_t size = i % 7 == 0 ? 900000 + 5000 * i : i % 3 == 0 ? 150000 : 700 + i;
        items.push_back({"d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".bin",
                         sampleText(size, unsigned(i)),
                         i % 5 == 0 ? Kind::Stored : Kind::Deflated});
    }
    writeZip(s.archive(), items);
    // 3u << 20 is 3145728: more than the largest entry, so each one fits by itself, but far less
    // than the files take together.
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out(), 3u << 20)), QString());
    for (const Item& it : items)
        QVERIFY2(readAll(s.out() + "/" + QString::fromStdString(it.name)) ==
                     QByteArray::fromStdString(it.data),
                 it.name.c_str());
}

void TestUnzipper::reportsProgressPerEntry()
{
    Sandbox s;
    writeZip(s.archive(), {{"a/", "", Kind::Folder}, {"a/1.txt", "1"}, {"2.txt", "2"}});
    TUnZipper z;
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    z.setFileName(QFile::encodeName(s.archive()).toStdString());
    z.setOutputPath(QFile::encodeName(s.out()).toStdString());
    z.setProgress([&](std::size_t done, std::size_t count) { calls.emplace_back(done, count); });
    z.Examine();
    QCOMPARE(z.entryCount(), std::size_t(3));
    // The folder entry counts as well, which makes three. Examine only reads the archive and must
    // not report progress.
    QVERIFY(calls.empty());
    z.UnZipAllFiles();
    // One call for each entry, in rising order. The first number starts at 1 and reaches the total
    // with the last call, so a progress bar built on it ends full.
    const std::vector<std::pair<std::size_t, std::size_t>> expected{{1, 3}, {2, 3}, {3, 3}};
    QVERIFY(calls == expected);
}

void TestUnzipper::missingArchiveFailsInExamine()
{
    Sandbox s;
    TUnZipper z;
    z.setFileName(QFile::encodeName(s.archive()).toStdString());
    z.setOutputPath(QFile::encodeName(s.out() + "/fresh").toStdString());
    // Examine reports the missing archive. UnZipAllFiles is then called on the same object and has
    // to fail as well, rather than take the failed Examine for an archive without entries.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, z.Examine());
    try {
        z.UnZipAllFiles();
        QFAIL("no error");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString(e.what()), "Unable to open file \"" + s.archive() + "\"");
    }
    // The archive is opened before the output folder is made, so a wrong archive path leaves no
    // new folder behind.
    QVERIFY(!QFileInfo::exists(s.out() + "/fresh"));
}

// Archives of the common writers, each checked with Info-ZIP's "unzip -t" first: the tree
// a.txt, sub/b.bin, sub/empty.txt and the empty folder emptydir.
void TestUnzipper::acceptsArchivesOfEveryWriter_data()
{
    // Either a program to run, or "fixture:" and the name of a file below data/, which is copied
    // and runs nothing.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments"); // %A: the archive; run in the source folder
    QTest::addColumn<bool>("toStdout");         // the program writes the archive to its output
    QTest::addColumn<QByteArray>("before");     // bytes put before the archive
    QTest::addColumn<QByteArray>("after");      // and after it

    const QStringList files{"a.txt", "sub", "emptydir"};
    // zipfile writes data descriptors when it cannot seek back.
    const QString python = "import io, os, sys, zipfile\n"
                           "class Out(io.RawIOBase):\n"
                           "    def writable(self): return True\n"
                           "    def write(self, b): return sys.stdout.buffer.write(b)\n"
                           "with zipfile.ZipFile(Out(), 'w', zipfile.ZIP_DEFLATED) as z:\n"
                           "    for name in ['a.txt', 'sub/', 'sub/b.bin', 'sub/empty.txt',\n"
                           "                 'emptydir/']:\n"
                           "        z.write(name.rstrip('/'))\n";
    const QByteArray none;
    QTest::newRow("Info-ZIP") << "zip" << QStringList{"-q", "-r", "%A"} + files << false << none
                              << none;
    // With "-" for the archive's name, zip writes the archive to its standard output, which the
    // test sends to the archive's path.
    QTest::newRow("Info-ZIP, streamed (data descriptors)")
        << "zip" << QStringList{"-q", "-r", "-"} + files << true << none << none;
    QTest::newRow("bsdtar") << "bsdtar" << QStringList{"--format", "zip", "-cf", "%A"} + files
                            << false << none << none;
    QTest::newRow("CMake") << "cmake"
                           << QStringList{"-E", "tar", "cf", "%A", "--format=zip"} + files << false
                           << none << none;
    QTest::newRow("Python zipfile (data descriptors)")
        << "python3" << QStringList{"-c", python} << true << none << none;
    QTest::newRow("7-Zip") << "7z" << QStringList{"a", "-tzip", "-bd", "-bso0", "%A"} + files
                           << false << none << none;
    // Java's jar (no JDK among the build's packages): the same tree, made once with "jar cfM".
    QTest::newRow("jar (fixture)") << "fixture:jar.zip" << QStringList() << false << none << none;
    // 20 times 28 bytes follow the archive, 560 in all. The end record is then not at the very end
    // of the file and has to be searched for backwards.
    QTest::newRow("bytes after the end record")
        << "zip" << QStringList{"-q", "-r", "%A"} + files << false << none
        << QByteArray("trailing bytes of a download").repeated(20);
    // 200 times 18 bytes go in front, 3600 in all. The offsets stored in the archive are not
    // adjusted and all point 3600 bytes too low, so the reader has to work out the shift.
    QTest::newRow("bytes before the archive (a self-extractor)")
        << "zip" << QStringList{"-q", "-r", "%A"} + files << false
        << QByteArray("MZ a program stub ").repeated(200) << none;
}

void TestUnzipper::acceptsArchivesOfEveryWriter()
{
    // The writers and Info-ZIP's unzip are programs of the build machine; a Windows build of this
    // test (run under Wine) finds none of them.
    if (QStandardPaths::findExecutable("unzip").isEmpty())
        QSKIP("unzip and the archive writers are not installed");
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, toStdout);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    Sandbox s;
    const QString src = s.tmp.filePath("src");
    const QByteArray text = QByteArray("a line of text to compress\n").repeated(3000);
    QByteArray binary;
    // Makes the same bytes on every run: the values lie between 0 and 250, start with 0, 138, 25
    // and repeat after 251 bytes.
    for (int i = 0; i < 5000; ++i)
        binary += char((i * 7919) % 251);
    QVERIFY(QDir().mkpath(src + "/sub") && QDir().mkpath(src + "/emptydir"));
    writeFile(src + "/a.txt", text);
    writeFile(src + "/sub/b.bin", binary);
    writeFile(src + "/sub/empty.txt", {});

    if (program.startsWith("fixture:")) {
        // "fixture:" has 8 characters, so "fixture:jar.zip" becomes data/jar.zip. The fixture has
        // to hold the same contents as the source folder built above, because the comparisons at
        // the end are shared.
        const QString fixture = QFINDTESTDATA("data/" + program.mid(8));
        QVERIFY(QFile::copy(fixture, s.archive()));
    } else {
        QProcess p;
        p.setWorkingDirectory(src);
        // The redirection has to be set before the program starts to have an effect.
        if (toStdout)
            p.setStandardOutputFile(s.archive());
        // replaceInStrings changes the list in place, which is fine here because QFETCH made a
        // copy for this run.
        p.start(program, arguments.replaceInStrings("%A", s.archive()));
        // waitForFinished is false as well when the program could not be started. A missing writer
        // therefore fails its row; only a missing unzip skips the test.
        QVERIFY2(p.waitForFinished(60000) && p.exitCode() == 0,
                 qPrintable(program + " failed: " + p.readAllStandardError()));
    }
    // With the source folder gone, the files compared below can come from nowhere but the archive.
    QVERIFY(QDir(src).removeRecursively());
    // The old content is read completely before writeFile is called, so the archive can be rebuilt
    // under its own name.
    if (!before.isEmpty() || !after.isEmpty())
        writeFile(s.archive(), before + readAll(s.archive()) + after);
    QProcess check;
    check.start("unzip", {"-tq", s.archive()});
    // A failure here means that the archive itself is bad, which keeps mistakes in making it apart
    // from those of the unpacker.
    QVERIFY2(check.waitForFinished(60000) && check.exitCode() <= 1, // 1: warnings only
             qPrintable("unzip -t refuses it: " + check.readAllStandardOutput()));

    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())), QString());
    QCOMPARE(listTree(s.out()),
             QStringList({"a.txt", "emptydir", "sub", "sub/b.bin", "sub/empty.txt"}));
    QCOMPARE(readAll(s.out() + "/a.txt"), text);
    QCOMPARE(readAll(s.out() + "/sub/b.bin"), binary);
    QCOMPARE(readAll(s.out() + "/sub/empty.txt"), QByteArray());
    QVERIFY(s.untouchedOutside());
}

// The declared sizes must fit on the disk before anything is written; a file being replaced
// still counts, since the old one stays until the run commits.
void TestUnzipper::checksFreeSpaceFirst_data()
{
    QTest::addColumn<quint64>("free");
    QTest::addColumn<QString>("error");
    // The only file has 3 MB, yet the message asks for 5 MB: the run wants room beyond the
    // declared size. The next row offers exactly 5u << 20 bytes and passes, so the amount needed
    // is itself enough.
    QTest::newRow("too little") << quint64(2u << 20)
                                << "Not enough disk space in \"%OUT%/\": the files need 5 MB, 2 MB "
                                   "are free.";
    QTest::newRow("enough") << quint64(5u << 20) << QString();
}

void TestUnzipper::checksFreeSpaceFirst()
{
    QFETCH(quint64, free);
    QFETCH(QString, error);
    Sandbox s;
    writeFile(s.out() + "/big.bin", "old");
    // Three million equal bytes deflate to a tiny archive, so a check that went by the size of the
    // archive or of the compressed data would let the row with too little space pass.
    writeZip(s.archive(), {{"big.bin", std::string(3u << 20, 'z')}});
    // The fake answers for the free space, while the files still go to the real output folder. Its
    // fields have to be set before the move, as the pointer is empty afterwards.
    auto disk = std::make_unique<FakeDisk>();
    disk->free = free;
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out(), 0, std::move(disk))),
             expand(error, s));
    QCOMPARE(listTree(s.out()), QStringList{"big.bin"});
    // 3 is the length of "old": when the run is refused, the existing file still has its first
    // content, otherwise it has the 3 MB from the archive.
    QCOMPARE(readAll(s.out() + "/big.bin").size(), error.isEmpty() ? 3 << 20 : 3);
}

// Names that differ only in letter case are one file where the disk ignores case, and refused
// there; a disk that tells them apart takes both.
void TestUnzipper::caseOnlyDuplicates_data()
{
    QTest::addColumn<bool>("blind");
    QTest::addColumn<Items>("items");
    QTest::addColumn<QString>("error");
    const Items files{{"Readme.txt", "one"}, {"README.TXT", "two"}};
    const Items folders{{"Docs/a.txt", "a"}, {"docs/b.txt", "b"}};
    const Items fileAndFolder{{"bin", "one"}, {"BIN/tool", "two"}};
    QTest::newRow("files, case-blind disk")
        << true << files << "Cannot unzip item \"README.TXT\" : duplicate name.";
    // The archive has no folder entries here. The clash is between folders that the file paths
    // imply, and the message names the folder docs/ and not the file in it.
    QTest::newRow("folders, case-blind disk")
        << true << folders << "Cannot unzip item \"docs/\" : duplicate name.";
    // The folder BIN that BIN/tool needs clashes with the file bin. The message names the entry in
    // this case, unlike the row with two folders.
    QTest::newRow("file and folder, case-blind disk")
        << true << fileAndFolder << "Cannot unzip item \"BIN/tool\" : duplicate name.";
    QTest::newRow("files, case-aware disk") << false << files << QString();
    QTest::newRow("folders, case-aware disk") << false << folders << QString();
    QTest::newRow("file and folder, case-aware disk") << false << fileAndFolder << QString();
}

void TestUnzipper::caseOnlyDuplicates()
{
    QFETCH(bool, blind);
    QFETCH(Items, items);
    QFETCH(QString, error);
    Sandbox s;
    // The fake can say that the disk tells case apart, but the files go to a real one. If PROBE is
    // found after writing probe, the real disk ignores case and could not hold both names. The
    // case-blind rows need no such test, as they are refused before anything is written.
    if (!blind) {
        QVERIFY(QDir().mkpath(s.out()));
        // The temporary QFile closes the file at the end of this statement, so nothing holds it
        // open when it is removed.
        QVERIFY(QFile(s.out() + "/probe").open(QIODevice::WriteOnly));
        const bool systemBlind = QFileInfo::exists(s.out() + "/PROBE");
        QVERIFY(QFile::remove(s.out() + "/probe"));
        if (systemBlind)
            QSKIP("this system's disk ignores letter case");
    }
    writeZip(s.archive(), items);
    auto disk = std::make_unique<FakeDisk>();
    disk->blind = blind;
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out(), 0, std::move(disk))), error);
    // One comparison serves both outcomes: the folder has to be empty exactly when an error is
    // expected.
    QCOMPARE(listTree(s.out()).isEmpty(), !error.isEmpty());
    for (const Item& it : items) {
        if (error.isEmpty())
            QCOMPARE(readAll(s.out() + "/" + QString::fromStdString(it.name)),
                     QByteArray::fromStdString(it.data));
    }
}

// A folder stored with a mode that shuts its owner out still gets the owner's read, write and
// search rights, so a second run over it works (root passes regardless: the bits are checked).
void TestUnzipper::foldersKeepTheOwnersRights_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("mode");
    // The owner's digit is filled up to 7 and the other two stay as stored: 0100 becomes 0700,
    // 0644 becomes 0744 and 0555 becomes 0755.
    QTest::newRow("search only") << 040100 << 0700;
    QTest::newRow("no search") << 040644 << 0744;
    QTest::newRow("read only") << 040555 << 0755;
}

void TestUnzipper::foldersKeepTheOwnersRights()
{
    if (!posixFileSystem())
        QSKIP("no POSIX modes on this system");
    QFETCH(int, stored);
    QFETCH(int, mode);
    Sandbox s;
    // The inner folder has the same mode, so reaching f.txt takes the owner's rights on both
    // levels, and they have to be there while the run is still writing.
    writeZip(s.archive(), {{"locked/", "", Kind::Folder, stored},
                           {"locked/inner/", "", Kind::Folder, stored},
                           {"locked/inner/f.txt", "f"}});
    // The second round meets the folders that the first one made. With the stored rights alone it
    // could not get into them or replace f.txt.
    for (int run = 0; run < 2; ++run) {
        QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())), QString());
        for (const char* rel : {"locked", "locked/inner"}) {
            struct stat st = {};
            QCOMPARE(::stat(QFile::encodeName(s.out() + "/" + rel).constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 07777), mode);
        }
    }
    QCOMPARE(readAll(s.out() + "/locked/inner/f.txt"), QByteArray("f"));
}

// A run killed (SIGKILL, in a child process) at each step leaves every file old or new; the
// next run first finishes it (once it had committed) or undoes it, and leaves nothing of it.
void TestUnzipper::killedRunIsFinishedOrUndone_data()
{
    // The step is the text that the unpacker hands to its step hook, and count tells at which
    // occurrence the child dies: "file" with 4 stops at the fourth of the archive's five files.
    // Only two of them replace an existing file, so "replace" with 3 also counts files that are
    // new.
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("finished"); // what the next run makes of it
    QTest::newRow("journal written") << "journal" << 1 << false;
    QTest::newRow("first folder made") << "folder" << 1 << false;
    QTest::newRow("first file written") << "file" << 1 << false;
    QTest::newRow("fourth file written") << "file" << 4 << false;
    QTest::newRow("committed") << "commit" << 1 << true;
    QTest::newRow("first file replaced") << "replace" << 1 << true;
    QTest::newRow("third file replaced") << "replace" << 3 << true;
    QTest::newRow("backups removed") << "backups removed" << 1 << true;
}

void TestUnzipper::killedRunIsFinishedOrUndone()
{
    if (!childprocess::available())
        QSKIP("no child process to kill on this system");
    QFETCH(QString, step);
    QFETCH(int, count);
    QFETCH(bool, finished);
    Sandbox s;
    // keep.txt is not in the archive and has to come through every kill and recovery unchanged.
    // The other two are replaced, one by a small entry and one by the large streamed one.
    const std::map<QString, QByteArray> before{
        {"a.txt", "old a"}, {"sub/b.txt", "old b"}, {"keep.txt", "mine"}};
    const std::string large = sampleText(300000, 5);
    const Items items{{"a.txt", "new a"},
                      {"sub/b.txt", large},
                      {"new/c.txt", "new c", Kind::Stored},
                      {"new/deeper/d.txt", "new d"},
                      {"e.txt", ""}};
    // The result of a whole run: the archive's files laid over the old ones, so keep.txt stays in
    // the map with its old content.
    std::map<QString, QByteArray> after = before;
    for (const Item& it : items)
        after[QString::fromStdString(it.name)] = QByteArray::fromStdString(it.data);
    const auto lay = [&](const std::map<QString, QByteArray>& files) {
        QVERIFY(QDir(s.out()).removeRecursively());
        for (const auto& [rel, data] : files) {
            QDir().mkpath(QFileInfo(s.out() + "/" + rel).path());
            writeFile(s.out() + "/" + rel, data);
        }
    };
    // Lists a map's files with their parent folders. For new/deeper/d.txt the slashes at 3 and 10
    // give "new" and "new/deeper", then the file itself follows. A folder with several files is
    // added more than once, hence removeDuplicates, and the sorting matches the order of listTree.
    const auto treeOf = [](const std::map<QString, QByteArray>& files) {
        QStringList tree;
        for (const auto& [rel, data] : files) {
            for (int i = rel.indexOf('/'); i > 0; i = rel.indexOf('/', i + 1))
                tree << rel.left(i);
            tree << rel;
        }
        tree.removeDuplicates();
        tree.sort();
        return tree;
    };
    // Compares the complete tree and not just the known files. Names with a leading dot are listed
    // too, so a journal, temporary file or backup left behind makes it fail.
    const auto holds = [&](const std::map<QString, QByteArray>& files) {
        QCOMPARE(listTree(s.out()), treeOf(files));
        for (const auto& [rel, data] : files)
            QCOMPARE(readAll(s.out() + "/" + rel), data);
    };
    lay(before);
    writeZip(s.archive(), items);

    // The function runs in a child process, so what it changes in memory is lost; only the files
    // on the disk and the way it ended reach the test.
    const bool killed = childprocess::runUntilKilled([&] {
        // Small files are written by two workers, so the hook may be called from both at once.
        // With an atomic counter a single call sees the wanted number.
        std::atomic<int> seen{0};
        TUnZipper z;
        z.setFileName(QFile::encodeName(s.archive()).toStdString());
        z.setOutputPath(QFile::encodeName(s.out()).toStdString());
        z.setStreamThreshold(100000); // the large file streams
        const std::string stop = step.toStdString();
        z.setStepHook([&](const char* at) {
            // Compares the text, not the pointers. The counter goes up only when the step matches,
            // so other steps in between do not shift the count.
            if (stop == at && ++seen == count)
                childprocess::killChild();
        });
        // A run that fails instead of being killed ends the function normally. The test then sees
        // that the child was not killed, rather than taking an error for the kill.
        try {
            z.UnZipAllFiles();
        } catch (...) {
        }
    });
    QVERIFY2(killed, "the run was not killed");

    // Every file is the old one or the new one (or not there yet), never a part of one.
    for (const auto& [rel, data] : after) {
        const QString path = s.out() + "/" + rel;
        const QByteArray now = readAll(path);
        const auto old = before.find(rel);
        // data is the new content. A file that existed may still have its old content; one that
        // did not may be missing. For keep.txt both contents are the same, so it must not have
        // changed at all.
        QVERIFY2(now == data ||
                     (old != before.end() ? now == old->second : !QFileInfo::exists(path)),
                 qPrintable(rel));
    }

    // A run that fails by itself still recovers the killed one first.
    const QString damaged = s.tmp.filePath("damaged.zip");
    writeZip(damaged, {{"zz.txt", sampleText(5000)}});
    patchEntry(damaged, "zz.txt", setField32(Crc, [](quint32 v) { return ~v; }));
    QCOMPARE(QString::fromStdString(unzip(damaged, s.out())),
             QString("Invalid CRC checksum while unzipping zz.txt."));
    // The damaged archive adds nothing of its own, so the tree shows the recovery alone. A
    // committed run is completed from what it left in the output folder, as this run was given
    // another archive.
    holds(finished ? after : before);

    // And the next whole run completes.
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())), QString());
    holds(after);
}

// Gives the program a main() without a GUI application, so it needs no display. The include below
// has to follow the class: Q_OBJECT stands in a source file here, and the generated code needs the
// full class definition.
QTEST_GUILESS_MAIN(TestUnzipper)
#include "tst_unzipper.moc"
