// The unpacker reading archives: good ones of every writer, damage refused and reported, large
// entries, progress, and the free-space check.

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
#include "unzip/Unzipper.h"
#include "unzip/OutputSink.h"

using namespace unzipfixtures;

// Runs TUnZipper on archives built in a Sandbox and compares three things: the error text, the
// listing of the output folder, and the bytes of the files. An empty error string stands for
// success. A slot ending in _data fills a table, and Qt Test runs the slot of the same name once
// for each row, so column names and types must agree between the two. The slots share nothing but
// the process umask set at the start. Rows for damaged archives patch bytes after writing, and run
// once with the default settings and once with a tiny streaming limit.
class TestUnzipper : public QObject
{
    Q_OBJECT

private slots:
    // The umask belongs to the whole process and is inherited by the archive writers started
    // later. Fixing it keeps file modes the same whatever shell starts the test: 0777 becomes
    // 0755.
    void initTestCase() { ::umask(022); }

    void extractsGoodArchives_data();
    void extractsGoodArchives();
    void refusesAndReportsDamage_data();
    void refusesAndReportsDamage();
    void damageStopsAtThatEntryInOrder();
    void streamsLargeEntries();
    void reusesMemoryAcrossManyEntries();
    void reportsProgressPerEntry();
    void missingArchiveFailsInExamine();
    void acceptsArchivesOfEveryWriter_data();
    void acceptsArchivesOfEveryWriter();
    void checksFreeSpaceFirst_data();
    void checksFreeSpaceFirst();
};

void TestUnzipper::extractsGoodArchives_data()
{
    // The values streamed into a row must follow the order of these addColumn calls and have these
    // exact types; Qt Test checks both only at run time.
    QTest::addColumn<Items>("items");
    QTest::addColumn<QStringList>("tree");

    // 70000 is above 65535, so this text does not fit a 16-bit size or a single 64 KB buffer.
    const std::string text = sampleText(70000);
    QTest::newRow("stored") << Items{{"a.txt", "plain bytes", Kind::Stored}}
                            << QStringList{"a.txt"};
    QTest::newRow("deflated") << Items{{"a.txt", text, Kind::Deflated}} << QStringList{"a.txt"};
    // The tree is compared in name order, not archive order: s.txt is packed first but expected
    // last. The two kinds also cover a zero-length file with and without a deflate stream.
    QTest::newRow("empty files") << Items{{"s.txt", "", Kind::Stored},
                                          {"d.txt", "", Kind::Deflated}}
                                 << QStringList{"d.txt", "s.txt"};
    // None of the folders has an entry of its own, so a, a/b and a/b/c can only come from the
    // paths of the files. The second file then finds a/b already there.
    QTest::newRow("nested, folders made on the way")
        << Items{{"a/b/c/deep.txt", text}, {"a/b/side.txt", "x"}, {"top.txt", "y", Kind::Stored}}
        << QStringList{"a", "a/b", "a/b/c", "a/b/c/deep.txt", "a/b/side.txt", "top.txt"};
    // full/ comes once as an entry and again as the parent of full/f.txt. This must not count as a
    // duplicate name.
    QTest::newRow("folder entries only make folders")
        << Items{{"empty/", "", Kind::Folder}, {"full/", "", Kind::Folder}, {"full/f.txt", "f"}}
        << QStringList{"empty", "full", "full/f.txt"};
    // Three spellings that have to be normalised: backslashes become separators, a leading "./" is
    // dropped, and the empty part in "a//b.txt" disappears, which gives a/b.txt.
    QTest::newRow("backslash separators, dot parts")
        << Items{{"win\\sub\\f.txt", "w"}, {"./dot.txt", "d"}, {"a//b.txt", "b"}}
        << QStringList{"a", "a/b.txt", "dot.txt", "win", "win/sub", "win/sub/f.txt"};
    // Near misses of the reserved device names: CONSOLE merely begins with CON, com10 has two
    // digits, lpt has none. A check that matched by prefix would refuse them.
    QTest::newRow("names that only look like Windows devices")
        << Items{{"CONSOLE.txt", "c"}, {"com10", "1"}, {"xnul.txt", "n"},
                 {"a.b.c", "d"},       {"lpt", "l"},   {".hidden", "h"}}
        << QStringList{".hidden", "CONSOLE.txt", "a.b.c", "com10", "lpt", "xnul.txt"};
    std::string deep;
    QStringList deepTree;
    // 127 is the deepest nesting accepted; the table of refusals uses 128. Together the two rows
    // pin the limit from both sides, so a change of the limit must move both.
    for (int i = 0; i < 127; ++i) {
        deep += "d/";
        // Cuts the trailing slash, since the listing names folders without one: after two turns
        // deep is "d/d/" and the path recorded is "d/d".
        deepTree << QString::fromStdString(deep.substr(0, deep.size() - 1));
    }
    deepTree << QString::fromStdString(deep + "f.txt");
    QTest::newRow("127 folder levels") << Items{{deep + "f.txt", "deep"}} << deepTree;
    // The expected order follows the code points: the file's name starts with U+05E9 and the
    // folder's with U+05EA, so the file comes first although it is packed last.
    QTest::newRow("Hebrew names") << Items{{"תיקייה/קובץ.txt", "שלום"}, {"שלום.txt", text}}
                                  << QStringList{"שלום.txt", "תיקייה", "תיקייה/קובץ.txt"};
}

void TestUnzipper::extractsGoodArchives()
{
    QFETCH(Items, items);
    QFETCH(QStringList, tree);
    Sandbox s;
    writeZip(s.archive(), items);
    // Converted to QString so that a failure prints the error text itself; the empty string on the
    // right means the run reported no error.
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())), QString());
    QCOMPARE(listTree(s.out()), tree);
    for (const Item& it : items) {
        // A folder entry has no bytes to compare; the listing above has already shown that it
        // exists.
        if (it.kind == Kind::Folder)
            continue;
        // Only backslashes need translating, "win\sub\f.txt" to "win/sub/f.txt". Names such as
        // "./dot.txt" and "a//b.txt" open the right file as they stand, because the file system
        // resolves them.
        QString rel = QString::fromStdString(it.name).replace('\\', '/');
        QCOMPARE(readAll(s.out() + "/" + rel), QByteArray::fromStdString(it.data));
    }
    QVERIFY(s.untouchedOutside());
}

void TestUnzipper::refusesAndReportsDamage_data()
{
    // A row carries a function that prepares the sandbox, not a finished archive, since rows are
    // made before any Sandbox exists. For the same reason the error may hold marks such as %OUT%
    // or %ARCHIVE%, which expand() fills in when the row runs.
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("tree"); // what the output folder holds afterwards

    // Placed ahead of the bad entry in the archives below. If the output is still empty
    // afterwards, the refusal came before the first write or the write was undone.
    const Item good{"good.txt", "fine"};
    const QStringList nothing;
    const QString unsafe = "Cannot unzip item \"%1\" : unsafe path.";

    // Refused from the central directory alone: nothing of the archive is written.
    for (const char* name :
         {"../x.txt", "a/../../x.txt", "..\\x.txt", "a\\..\\..\\x.txt", "C:\\x.txt", "C:x.txt",
          "c:/x.txt", "\\x.txt", "tab\there.txt", "del\x7f.txt"}) {
        // The message is expected to show a control character as a question mark: "tab\there.txt"
        // is reported as "tab?here.txt". The same text serves as the row's name, which keeps it
        // printable.
        const QString shown =
            QString::fromUtf8(name).replace(QRegularExpression("[\\x01\\t\\x7f]"), "?");
        QTest::newRow(qPrintable("unsafe " + shown))
            << archiveOf({good, {name, "bad"}}) << unsafe.arg(shown) << nothing;
    }
    // The path depends on the sandbox, so it is built inside the function when the row runs. It
    // points into the box but beside the output folder, where the test may write without harm.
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
    // The expected message has a blank where the zero byte was, followed by the rest of the name.
    // A reader that treated the name as a C string would have stopped at "a".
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
        // The mixed spellings show that case is ignored, and "setup.INFO/x" that a reserved name
        // is also refused as the folder of a path.
        QTest::newRow(qPrintable(QString("setup's own name ") + name))
            << archiveOf({good, {name, "fake"}})
            << QString("Cannot unzip item \"%1\" : the name is reserved for the installer.")
                   .arg(name)
            << nothing;
    }
    // 0120777 is the Unix mode of the entry: 0120000 marks a symbolic link and 0777 are its
    // permissions. The entry's data would be the target of the link.
    QTest::newRow("symbolic link entry")
        << archiveOf({good, {"link", "../outside", Kind::Stored, 0120777}}) // a symbolic link
        << "Cannot unzip item \"link\" : symbolic links are not supported." << nothing;
    // libzip does not add a second entry under a name already in the archive, so the entry is
    // written as "dup.txu" and renamed by patching byte 6, counted from zero, to 't'.
    QTest::newRow("duplicate name")
        << archiveOf({good, {"dup.txt", "one"}, {"dup.txu", "two"}}, "dup.txu", setNameByte(6, 't'))
        << "Cannot unzip item \"dup.txt\" : duplicate name." << nothing;
    // The two names differ as strings, so the writer accepts them unpatched. They meet only after
    // the backslash is read as a separator, so duplicates have to be looked for after that step.
    QTest::newRow("duplicate through a backslash")
        << archiveOf({good, {"d/x.txt", "one"}, {"d\\x.txt", "two"}})
        << "Cannot unzip item \"d\\x.txt\" : duplicate name." << nothing;
    QTest::newRow("duplicate file and folder")
        << archiveOf({good, {"x", "one"}, {"x/", "", Kind::Folder}})
        << "Cannot unzip item \"x/\" : duplicate name." << nothing;
    // Bit 0 of the flags marks an entry as encrypted in the ZIP format. The data itself stays
    // plain, so the refusal has to come from the flag and not from failing to read the bytes.
    QTest::newRow("encrypted") << archiveOf(
                                      {good, {"enc.txt", "secret"}}, "enc.txt",
                                      setField16(Flags, [](quint16 v) { return quint16(v | 1); }))
                               << "Cannot unzip item \"enc.txt\" : encryption is not supported."
                               << nothing;
    // Only the method number is changed, and the message quotes that number without naming the
    // entry.
    QTest::newRow("unsupported method")
        << archiveOf({good, {"m.txt", "data"}}, "m.txt",
                     setField16(Method, [](quint16) { return quint16(12); }))
        << "Unsupported compression format 12" << nothing;

    // "A better zip bomb": entries that share bytes of the archive, refused before writing.
    QTest::newRow("overlapping entries")
        << Setup([](Sandbox& s) { writeFile(s.archive(), overlappingArchive()); })
        << "Cannot unzip item \"a.txt\" : its data overlaps another entry's." << nothing;
    // localOnly keeps the patch out of the central directory, so the two headers disagree: one
    // says "xvil.txt", the other "evil.txt". The message is expected to use the central
    // directory's name.
    QTest::newRow("local header names another file")
        << archiveOf({good, {"evil.txt", "bad"}}, "evil.txt", localOnly(setNameByte(0, 'x')))
        << "Cannot unzip item \"evil.txt\" : local header does not match the central directory."
        << nothing;
    // A streaming reader goes by the local header: one that tells of other data is refused.
    const QString mismatch =
        "Cannot unzip item \"evil.txt\" : local header does not match the central directory.";
    const std::string evil = sampleText(3000);
    // Flipping the lowest bit always gives a different CRC, whatever the sample text is. The
    // central directory still holds the right one, so this must be caught by comparing headers,
    // not by checking the data.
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
    // Method 0 means stored in the ZIP format. A reader that trusted this header would take the
    // compressed bytes for the file itself.
    QTest::newRow("local header has another method")
        << archiveOf({good, {"evil.txt", evil}}, "evil.txt",
                     localOnly(setField16(Method, [](quint16) { return quint16(0); })))
        << mismatch << nothing;
    // A writer that cannot seek back leaves zeros here and sets a flag to say that the real values
    // follow the data. Without that flag a zero is a plain contradiction and is refused like any
    // other wrong size.
    QTest::newRow("zero sizes in the local header without a data descriptor")
        << archiveOf({good, {"evil.txt", evil}}, "evil.txt",
                     localOnly(setField32(Size, [](quint32) { return 0u; })))
        << mismatch << nothing;
    // One level more than the deepest path accepted in extractsGoodArchives_data. The message
    // repeats the full path, here 128 * 2 + 5 = 261 characters.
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
    // Used without localOnly, so both headers carry the same wrong value and the comparison of
    // headers passes. The fault then shows only when the data has been read. An exclusive or with
    // a non-zero value can never leave the CRC as it was.
    const auto flipCrc = setField32(Crc, [](quint32 v) { return v ^ 0x10u; });
    QTest::newRow("bad CRC, stored")
        << archiveOf({good, {"bad.txt", text, Kind::Stored}}, "bad.txt", flipCrc) << crc << before;
    QTest::newRow("bad CRC, deflated")
        << archiveOf({good, {"bad.txt", text}}, "bad.txt", flipCrc) << crc << before;
    // The declared size is one byte short and both headers agree on it. The extra byte is reported
    // with the same CRC message as a wrong checksum; the row below covers one byte too few.
    QTest::newRow("inflates to more than declared")
        << archiveOf({good, {"bad.txt", text}}, "bad.txt",
                     setField32(Size, [](quint32 v) { return v - 1; }))
        << crc << before;
    QTest::newRow("inflates to less than declared")
        << archiveOf({good, {"bad.txt", text}}, "bad.txt",
                     setField32(Size, [](quint32 v) { return v + 1; }))
        << crc << before;
    // A stored entry has equal sizes before and after compression. Here the declared size is 100
    // bytes more than the data that the archive holds for it.
    QTest::newRow("stored size differs from its data")
        << archiveOf({good, {"bad.txt", text, Kind::Stored}}, "bad.txt",
                     setField32(Size, [](quint32 v) { return v + 100; }))
        << crc << before;

    // Not an archive we can open: fails before the output folder is touched.
    const QString open = "Unable to open file \"%ARCHIVE%\"";
    // A ZIP file keeps its central directory at the end, so cutting off the second half removes
    // it. A failing QVERIFY in here returns only from the lambda, which is why the test function
    // asks for currentTestFailed() after the setup.
    QTest::newRow("truncated") << Setup([](Sandbox& s) {
        writeZip(s.archive(), {{"good.txt", "fine"}, {"other.txt", sampleText(3000)}});
        QFile f(s.archive());
        QVERIFY(f.resize(f.size() / 2));
    }) << open << nothing;
    QTest::newRow("not a zip") << Setup([](Sandbox& s) { writeFile(s.archive(), "just text\n"); })
                               << open << nothing;
    QTest::newRow("empty file") << Setup([](Sandbox& s) { writeFile(s.archive(), ""); }) << open
                                << nothing;
    // The setup does nothing, so there is no file at the archive's path.
    QTest::newRow("missing archive") << Setup([](Sandbox&) {}) << open << nothing;
    QTest::newRow("archive is a folder")
        << Setup([](Sandbox& s) { QDir().mkpath(s.archive()); }) << open << nothing;

    // A link that already exists inside the output folder is never followed.
    if (!posixFileSystem())
        return;
    // The rows from here on need symbolic links and must stay below the return above. Only the
    // link itself may remain: good.txt, which comes first in the archive, has to be gone again.
    QTest::newRow("existing link to a folder outside") << Setup([](Sandbox& s) {
        QVERIFY(QFile::link(s.outside(), s.out() + "/link"));
        writeZip(s.archive(), {{"good.txt", "fine"}, {"link/evil.txt", "bad"}});
    }) << "Unable to create file \"%OUT%/link/evil.txt\""
                                                       << QStringList{"link"};
    // Here no file is written through the link. Making the folder "sub" below it would already
    // change something outside, so this alone must be refused.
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
    // A QVERIFY that fails inside the setup function leaves only that function. Without this test
    // the row would go on with a half-made sandbox and report a misleading second failure.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())), expand(error, s));
    QCOMPARE(listTree(s.out()), tree);
    QVERIFY(s.untouchedOutside());
    // The same holds on the streaming path for large entries.
    QDir(s.out()).removeRecursively();
    // The second round uses the same archive but a fresh output folder. The setup is not run
    // again, so a link that it had planted must be put back by hand.
    QDir().mkpath(s.out());
    if (tree.contains("link"))
        QVERIFY(QFile::link(s.outside(), s.out() + "/link"));
    // With a limit of 16 bytes the 5000-byte samples are streamed, while "fine" with its four
    // bytes is not. The error text and the tree must be the same on both paths.
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out(), 16)), expand(error, s));
    QCOMPARE(listTree(s.out()), tree);
    QVERIFY(s.untouchedOutside());
}

// Many small entries are written by two workers: a damaged one among them undoes all of them,
// and the folder is as it was.
void TestUnzipper::damageStopsAtThatEntryInOrder()
{
    Sandbox s;
    Items items;
    // The names run from f1000.txt to f1199.txt. Starting at 1000 keeps them equally long, and the
    // seed gives neighbours different contents.
    for (int i = 0; i < 200; ++i)
        items.push_back({"f" + std::to_string(1000 + i) + ".txt", sampleText(3000 + i, i)});
    writeZip(s.archive(), items);
    // f1150.txt is entry 151 of 200, so there are entries before it and after it that could have
    // been written by the time the damage is found.
    patchEntry(s.archive(), "f1150.txt", setField32(Crc, [](quint32 v) { return v + 1; }));
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())),
             QString("Invalid CRC checksum while unzipping f1150.txt."));
    QCOMPARE(listTree(s.out()), QStringList());

    // The same when the damaged entry is a large one, streamed and found bad only at its end.
    Items around;
    for (int i = 0; i < 30; ++i)
        around.push_back({"g" + std::to_string(100 + i) + ".txt", sampleText(2000, i)});
    // Puts the large entry between g109.txt and g110.txt, with small ones on both sides of it.
    around.insert(around.begin() + 10, Item{"large.txt", sampleText(400000, 3)});
    writeZip(s.archive(), around);
    patchEntry(s.archive(), "large.txt", setField32(Crc, [](quint32 v) { return v ^ 1u; }));
    QVERIFY(QDir(s.out()).removeRecursively());
    // The limit of 100000 lies between the 2000 bytes of the small entries and the 400000 of
    // large.txt, so just that one is streamed.
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out(), 100000)),
             QString("Invalid CRC checksum while unzipping large.txt."));
    QCOMPARE(listTree(s.out()), QStringList());
}

void TestUnzipper::streamsLargeEntries()
{
    Sandbox s;
    const std::string big = sampleText(300000, 7);
    const std::string stored = sampleText(200000, 9);
    writeZip(s.archive(), {{"big.txt", big},
                           {"stored.bin", stored, Kind::Stored},
                           {"small.txt", "small"},
                           {"empty.txt", ""}});
    // A limit of 1024 sends big.txt and stored.bin through the stream and leaves small.txt and
    // empty.txt in memory, so a single run mixes both ways and both compression kinds.
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out(), 1024)), QString());
    QCOMPARE(readAll(s.out() + "/big.txt"), QByteArray::fromStdString(big));
    QCOMPARE(readAll(s.out() + "/stored.bin"), QByteArray::fromStdString(stored));
    QCOMPARE(readAll(s.out() + "/small.txt"), QByteArray("small"));
    QCOMPARE(readAll(s.out() + "/empty.txt"), QByteArray());

    // Many large entries in a row, into folders, over existing files: all whole, no temporary
    // file left behind.
    Items large;
    // The remainder spreads the files over L0, L1 and L2: e4.bin goes to L1, since 4 % 3 is 1. The
    // sizes run from 60000 to 71000 bytes, far above the limit of 1024.
    for (int i = 0; i < 12; ++i)
        large.push_back({"L" + std::to_string(i % 3) + "/e" + std::to_string(i) + ".bin",
                         sampleText(60000 + 1000 * i, unsigned(i))});
    writeZip(s.archive(), large);
    QVERIFY(QDir(s.out()).mkpath("L1"));
    // L1/e4.bin exists before the run with other content, so this one entry takes the path that
    // replaces a file.
    writeFile(s.out() + "/L1/e4.bin", "older");
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out(), 1024)), QString());
    QStringList tree{"L0", "L1", "L2"};
    for (const Item& it : large) {
        QCOMPARE(readAll(s.out() + "/" + QString::fromStdString(it.name)),
                 QByteArray::fromStdString(it.data));
        tree << QString::fromStdString(it.name);
    }
    // The output folder was not emptied between the two runs, so the four files of the first are
    // still there and belong in the expected list.
    for (const char* name : {"big.txt", "stored.bin", "small.txt", "empty.txt"})
        tree << name;
    tree.sort();
    QCOMPARE(listTree(s.out()), tree);

    // Data that runs on past its declared size stops there and leaves nothing behind.
    writeZip(s.archive(), {{"big.txt", big},
                           {"stored.bin", stored, Kind::Stored},
                           {"small.txt", "small"},
                           {"empty.txt", ""}});
    // Declares 70000 bytes for data that inflates to 300000. The false size is still above the
    // limit of 1024, so the entry stays on the streaming path.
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
        // The first matching case wins. Every seventh entry is large, from 900000 bytes at i = 0
        // to 1180000 at i = 56; the other multiples of three have 150000, and the rest about 700.
        // Entry 21 is a multiple of both and so counts as large.
        const std::size_t size = i % 7 == 0 ? 900000 + 5000 * i : i % 3 == 0 ? 150000 : 700 + i;
        items.push_back({"d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".bin",
                         sampleText(size, unsigned(i)),
                         i % 5 == 0 ? Kind::Stored : Kind::Deflated});
    }
    writeZip(s.archive(), items);
    // 3u << 20 is 3145728 bytes. The largest single entry is below that, but the entries add up to
    // about 12 MB, so the memory cannot hold them all at the same time.
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out(), 3u << 20)), QString());
    // QVERIFY2 names the file that differs, which a plain comparison inside a loop would not tell.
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
    // The callback keeps a reference to `calls`, so the vector must live until the unpacking is
    // over.
    z.setProgress([&](std::size_t done, std::size_t count) { calls.emplace_back(done, count); });
    z.Examine();
    QCOMPARE(z.entryCount(), std::size_t(3));
    // Examine() already knows the number of entries, but progress belongs to the extraction alone.
    QVERIFY(calls.empty());
    z.UnZipAllFiles();
    // The count starts at 1, so a call reports an entry already finished, and the folder entry
    // counts like a file. The last call has both numbers equal, which lets a progress bar reach
    // its end.
    const std::vector<std::pair<std::size_t, std::size_t>> expected{{1, 3}, {2, 3}, {3, 3}};
    QVERIFY(calls == expected);
}

void TestUnzipper::missingArchiveFailsInExamine()
{
    Sandbox s;
    TUnZipper z;
    z.setFileName(QFile::encodeName(s.archive()).toStdString());
    z.setOutputPath(QFile::encodeName(s.out() + "/fresh").toStdString());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, z.Examine());
    try {
        // Called although Examine() has just failed: the object must report the error again and
        // not go on with an archive it could not open.
        z.UnZipAllFiles();
        QFAIL("no error");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString(e.what()), "Unable to open file \"" + s.archive() + "\"");
    }
    // The output folder did not exist before, and a run that cannot open its archive must not
    // create it.
    QVERIFY(!QFileInfo::exists(s.out() + "/fresh"));
}

// Archives of the common writers, each checked with Info-ZIP's "unzip -t" first: the tree
// a.txt, sub/b.bin, sub/empty.txt and the empty folder emptydir.
void TestUnzipper::acceptsArchivesOfEveryWriter_data()
{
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
    // The "-" makes zip write the archive to its standard output, so this row sets toStdout and
    // has no %A among its arguments.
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
    // 28 characters repeated 20 times put 560 bytes after the end record. A reader that looks for
    // it only at the very end of the file would miss it.
    QTest::newRow("bytes after the end record")
        << "zip" << QStringList{"-q", "-r", "%A"} + files << false << none
        << QByteArray("trailing bytes of a download").repeated(20);
    // 18 characters repeated 200 times shift the archive by 3600 bytes, while the offsets stored
    // in it still count from its old start. The reader has to find out the shift and add it.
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
    // Gives values from 0 to 250 in a pattern that repeats after 251 bytes, including zero bytes
    // and bytes above 127. The largest product, 4999 * 7919, is below 40 million and fits an int.
    for (int i = 0; i < 5000; ++i)
        binary += char((i * 7919) % 251);
    QVERIFY(QDir().mkpath(src + "/sub") && QDir().mkpath(src + "/emptydir"));
    writeFile(src + "/a.txt", text);
    writeFile(src + "/sub/b.bin", binary);
    writeFile(src + "/sub/empty.txt", {});

    if (program.startsWith("fixture:")) {
        // mid(8) drops the eight characters of "fixture:", which leaves "jar.zip" to look up below
        // data/.
        const QString fixture = QFINDTESTDATA("data/" + program.mid(8));
        QVERIFY(QFile::copy(fixture, s.archive()));
    } else {
        QProcess p;
        // The writers get relative names such as "sub" and store them as given, so they have to
        // run inside the source folder.
        p.setWorkingDirectory(src);
        if (toStdout)
            p.setStandardOutputFile(s.archive());
        p.start(program, arguments.replaceInStrings("%A", s.archive()));
        QVERIFY2(p.waitForFinished(60000) && p.exitCode() == 0,
                 qPrintable(program + " failed: " + p.readAllStandardError()));
    }
    QVERIFY(QDir(src).removeRecursively());
    // The old archive is read completely before writeFile is called, so the file can be put
    // together in place.
    if (!before.isEmpty() || !after.isEmpty())
        writeFile(s.archive(), before + readAll(s.archive()) + after);
    QProcess check;
    check.start("unzip", {"-tq", s.archive()});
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
    // The archive declares 3 MB, yet the message asks for 5, so the check wants room beyond the
    // plain sum of the sizes. The next row offers exactly 5 MB and must pass: the limit itself is
    // enough.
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
    // A run of one letter compresses to very little, so a check that went by the size of the
    // archive and not by the declared size would find enough room.
    writeZip(s.archive(), {{"big.bin", std::string(3u << 20, 'z')}});
    auto disk = std::make_unique<FakeDisk>();
    disk->free = free;
    // The fake disk is handed over for good, so its free space has to be set before this call.
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out(), 0, std::move(disk))),
             expand(error, s));
    QCOMPARE(listTree(s.out()), QStringList{"big.bin"});
    // On refusal the three bytes of "old" must still be there; on success the file has its new
    // 3145728 bytes.
    QCOMPARE(readAll(s.out() + "/big.bin").size(), error.isEmpty() ? 3 << 20 : 3);
}

// Provides a main() with a QCoreApplication, so no display is needed. The class is declared in
// this source file, so the moc output has to be included below it.
QTEST_GUILESS_MAIN(TestUnzipper)
#include "tst_unzipper.moc"
