// The unpacker writing into the folder: what it replaces and keeps, links, folders, times and
// modes, names that differ only in letter case, and a run killed midway.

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
#include "unzip/OutputSink.h"
#include "unzip/Unzipper.h"

using namespace unzipfixtures;

class TestUnzipOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ::umask(022); }

    void replacesExistingFilesAndKeepsOthers();
    void failureKeepsTheExistingFile_data();
    void failureKeepsTheExistingFile();
    void folderInTheWayOfAFile();
    void replacesALinkInsteadOfWritingThroughIt();
    void outputFolderMayBeALink();
    void createsTheOutputFolderChain();
    void keepsTimesAndStripsModeBits();
    void keepsTimesAndReadOnly();
    void caseOnlyDuplicates_data();
    void caseOnlyDuplicates();
    void foldersKeepTheOwnersRights_data();
    void foldersKeepTheOwnersRights();
    void killedRunIsFinishedOrUndone_data();
    void killedRunIsFinishedOrUndone();
    void killedDuringAParallelCommit();
};

void TestUnzipOutput::replacesExistingFilesAndKeepsOthers()
{
    Sandbox s;
    QDir(s.out()).mkpath("sub");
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

void TestUnzipOutput::failureKeepsTheExistingFile_data()
{
    QTest::addColumn<quint64>("threshold");
    QTest::newRow("in memory") << quint64(0);
    QTest::newRow("streamed") << quint64(16);
}

void TestUnzipOutput::failureKeepsTheExistingFile()
{
    QFETCH(quint64, threshold);
    Sandbox s;
    writeFile(s.out() + "/bad.txt", "previous version");
    writeZip(s.archive(), {{"good.txt", "fine"}, {"bad.txt", sampleText(40000)}});
    patchEntry(s.archive(), "bad.txt", setField32(Crc, [](quint32 v) { return ~v; }));
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out(), threshold)),
             QString("Invalid CRC checksum while unzipping bad.txt."));
    QCOMPARE(readAll(s.out() + "/bad.txt"), QByteArray("previous version"));
    // The run is undone and no temporary file is left behind.
    QCOMPARE(listTree(s.out()), QStringList({"bad.txt"}));
}

void TestUnzipOutput::folderInTheWayOfAFile()
{
    Sandbox s;
    QDir(s.out()).mkpath("a.txt");
    QDir(s.out()).mkpath("file");
    writeZip(s.archive(), {{"first.txt", "1"}, {"a.txt", "new"}, {"after.txt", "2"}});
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())),
             "Unable to create file \"" + s.out() +
                 "/a.txt\": a folder of that name is in its place.");
    QCOMPARE(listTree(s.out()), QStringList({"a.txt", "file"}));

    // And a file where a folder of the path should be.
    writeFile(s.out() + "/plain", "x");
    writeZip(s.archive(), {{"plain/inner.txt", "new"}});
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())),
             "Unable to create file \"" + s.out() + "/plain/inner.txt\"");
    QCOMPARE(readAll(s.out() + "/plain"), QByteArray("x"));
}

void TestUnzipOutput::replacesALinkInsteadOfWritingThroughIt()
{
    if (!posixFileSystem())
        QSKIP("no links on this system");
    Sandbox s;
    QVERIFY(QFile::link(s.outside() + "/keep.txt", s.out() + "/f.txt"));
    writeZip(s.archive(), {{"f.txt", "new content"}});
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())), QString());
    QVERIFY(!QFileInfo(s.out() + "/f.txt").isSymLink());
    QCOMPARE(readAll(s.out() + "/f.txt"), QByteArray("new content"));
    QVERIFY(s.untouchedOutside());
}

void TestUnzipOutput::outputFolderMayBeALink()
{
    if (!posixFileSystem())
        QSKIP("no links on this system");
    Sandbox s;
    QVERIFY(QDir(s.out()).removeRecursively());
    QVERIFY(QDir(s.box()).mkdir("real"));
    QVERIFY(QFile::link(s.box() + "/real", s.out()));
    writeZip(s.archive(), {{"dir/f.txt", "via the link"}});
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out() + "/")), QString());
    QCOMPARE(readAll(s.box() + "/real/dir/f.txt"), QByteArray("via the link"));
}

void TestUnzipOutput::createsTheOutputFolderChain()
{
    Sandbox s;
    const QString out = s.out() + "/new/deeper/app";
    writeZip(s.archive(), {{"f.txt", "x"}, {"empty/", "", Kind::Folder}});
    QCOMPARE(QString::fromStdString(unzip(s.archive(), out)), QString());
    QCOMPARE(listTree(out), QStringList({"empty", "f.txt"}));

    // An archive without entries still makes the folder (libzip writes no empty archive).
    writeFile(s.archive(), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out() + "/other")), QString());
    QVERIFY(QFileInfo(s.out() + "/other").isDir());

    // A file where the output folder should be.
    writeFile(s.out() + "/blocked", "x");
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out() + "/blocked/app")),
             "Unable to create file \"" + s.out() + "/blocked/app/\"");
}

void TestUnzipOutput::keepsTimesAndStripsModeBits()
{
    if (!posixFileSystem())
        QSKIP("no POSIX modes on this system (keepsTimesAndReadOnly covers Windows)");
    Sandbox s;
    const time_t when = QDateTime(QDate(2021, 3, 14), QTime(15, 9, 26)).toSecsSinceEpoch();
    const time_t folderTime = QDateTime(QDate(2019, 12, 31), QTime(23, 58, 0)).toSecsSinceEpoch();
    writeZip(s.archive(), {{"bin/", "", Kind::Folder, 040750, folderTime},
                           {"bin/tool", "#!/bin/sh\n", Kind::Deflated, 0104755, when},
                           {"bin/shared", "s", Kind::Stored, 0102775, when},
                           {"tmp/", "", Kind::Folder, 041777, folderTime},
                           {"private.txt", "p", Kind::Stored, 0100600, when},
                           {"open.txt", "o", Kind::Stored, 0100666, when},
                           {"dos.txt", "d", Kind::Stored, 0, when}});
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())), QString());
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
    QCOMPARE(mtime("bin"), folderTime); // kept although files were written into it afterwards
    QCOMPARE(mtime("tmp"), folderTime);
}

// On every system: the stored times of files and folders, and a file without its owner's write
// permission read-only (on Windows the read-only attribute).
void TestUnzipOutput::keepsTimesAndReadOnly()
{
    Sandbox s;
    const qint64 when = QDateTime(QDate(2021, 3, 14), QTime(15, 9, 26)).toSecsSinceEpoch();
    const qint64 folderTime = QDateTime(QDate(2019, 12, 31), QTime(23, 58, 0)).toSecsSinceEpoch();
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

// Names that differ only in letter case are one file where the disk ignores case, and refused
// there; a disk that tells them apart takes both.
void TestUnzipOutput::caseOnlyDuplicates_data()
{
    QTest::addColumn<bool>("blind");
    QTest::addColumn<Items>("items");
    QTest::addColumn<QString>("error");
    const Items files{{"Readme.txt", "one"}, {"README.TXT", "two"}};
    const Items folders{{"Docs/a.txt", "a"}, {"docs/b.txt", "b"}};
    const Items fileAndFolder{{"bin", "one"}, {"BIN/tool", "two"}};
    QTest::newRow("files, case-blind disk")
        << true << files << "Cannot unzip item \"README.TXT\" : duplicate name.";
    QTest::newRow("folders, case-blind disk")
        << true << folders << "Cannot unzip item \"docs/\" : duplicate name.";
    QTest::newRow("file and folder, case-blind disk")
        << true << fileAndFolder << "Cannot unzip item \"BIN/tool\" : duplicate name.";
    QTest::newRow("files, case-aware disk") << false << files << QString();
    QTest::newRow("folders, case-aware disk") << false << folders << QString();
    QTest::newRow("file and folder, case-aware disk") << false << fileAndFolder << QString();
}

void TestUnzipOutput::caseOnlyDuplicates()
{
    QFETCH(bool, blind);
    QFETCH(Items, items);
    QFETCH(QString, error);
    Sandbox s;
    if (!blind) {
        QVERIFY(QDir().mkpath(s.out()));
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
    QCOMPARE(listTree(s.out()).isEmpty(), !error.isEmpty());
    for (const Item& it : items) {
        if (error.isEmpty())
            QCOMPARE(readAll(s.out() + "/" + QString::fromStdString(it.name)),
                     QByteArray::fromStdString(it.data));
    }
}

// A folder stored with a mode that shuts its owner out still gets the owner's read, write and
// search rights, so a second run over it works (root passes regardless: the bits are checked).
void TestUnzipOutput::foldersKeepTheOwnersRights_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("mode");
    QTest::newRow("search only") << 040100 << 0700;
    QTest::newRow("no search") << 040644 << 0744;
    QTest::newRow("read only") << 040555 << 0755;
}

void TestUnzipOutput::foldersKeepTheOwnersRights()
{
    if (!posixFileSystem())
        QSKIP("no POSIX modes on this system");
    QFETCH(int, stored);
    QFETCH(int, mode);
    Sandbox s;
    writeZip(s.archive(), {{"locked/", "", Kind::Folder, stored},
                           {"locked/inner/", "", Kind::Folder, stored},
                           {"locked/inner/f.txt", "f"}});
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

// Unpacks the sandbox's archive in a child process killed at the `count`th `step` (steps come
// from several threads); true when it was killed there.
static bool unzipKilledAt(const Sandbox& s, const std::string& step, int count,
                          std::uint64_t streamThreshold = 0)
{
    return childprocess::runUntilKilled([&] {
        std::atomic<int> seen{0};
        TUnZipper z;
        z.setFileName(QFile::encodeName(s.archive()).toStdString());
        z.setOutputPath(QFile::encodeName(s.out()).toStdString());
        if (streamThreshold)
            z.setStreamThreshold(streamThreshold);
        z.setStepHook([&](const char* at) {
            if (step == at && ++seen == count)
                childprocess::killChild();
        });
        try {
            z.UnZipAllFiles();
        } catch (...) {
        }
    });
}

// A run killed (SIGKILL, in a child process) at each step leaves every file old or new; the
// next run first finishes it (once it had committed) or undoes it, and leaves nothing of it.
void TestUnzipOutput::killedRunIsFinishedOrUndone_data()
{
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

void TestUnzipOutput::killedRunIsFinishedOrUndone()
{
    if (!childprocess::available())
        QSKIP("no child process to kill on this system");
    QFETCH(QString, step);
    QFETCH(int, count);
    QFETCH(bool, finished);
    Sandbox s;
    const std::map<QString, QByteArray> before{
        {"a.txt", "old a"}, {"sub/b.txt", "old b"}, {"keep.txt", "mine"}};
    const std::string large = sampleText(300000, 5);
    const Items items{{"a.txt", "new a"},
                      {"sub/b.txt", large},
                      {"new/c.txt", "new c", Kind::Stored},
                      {"new/deeper/d.txt", "new d"},
                      {"e.txt", ""}};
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
    const auto holds = [&](const std::map<QString, QByteArray>& files) {
        QCOMPARE(listTree(s.out()), treeOf(files));
        for (const auto& [rel, data] : files)
            QCOMPARE(readAll(s.out() + "/" + rel), data);
    };
    lay(before);
    writeZip(s.archive(), items);

    // The large file streams.
    QVERIFY2(unzipKilledAt(s, step.toStdString(), count, 100000), "the run was not killed");

    // Every file is the old one or the new one (or not there yet), never a part of one.
    for (const auto& [rel, data] : after) {
        const QString path = s.out() + "/" + rel;
        const QByteArray now = readAll(path);
        const auto old = before.find(rel);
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
    holds(finished ? after : before);

    // And the next whole run completes.
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())), QString());
    holds(after);
}

// Thousands of files are replaced by several threads at the commit: a kill in the middle leaves
// each old or new, and the next run completes them all.
void TestUnzipOutput::killedDuringAParallelCommit()
{
    if (!childprocess::available())
        QSKIP("no child process to kill on this system");
    Sandbox s;
    constexpr int kFiles = 3000;
    Items items;
    for (int i = 0; i < kFiles; ++i) {
        const QString rel = QStringLiteral("d%1/f%2.txt").arg(i / 100).arg(i);
        QDir().mkpath(QFileInfo(s.out() + "/" + rel).path());
        writeFile(s.out() + "/" + rel, "old " + QByteArray::number(i));
        items.push_back({rel.toStdString(), "new " + std::to_string(i), Kind::Stored});
    }
    writeZip(s.archive(), items);
    QVERIFY2(unzipKilledAt(s, "replace", kFiles / 2), "the run was not killed");
    int placed = 0;
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray now =
            readAll(s.out() + QStringLiteral("/d%1/f%2.txt").arg(i / 100).arg(i));
        QVERIFY(now == "old " + QByteArray::number(i) || now == "new " + QByteArray::number(i));
        placed += now.startsWith("new") ? 1 : 0;
    }
    QVERIFY(placed >= kFiles / 2 && placed < kFiles);
    writeZip(s.tmp.filePath("other.zip"), {{"other.txt", "other"}});
    QCOMPARE(QString::fromStdString(unzip(s.tmp.filePath("other.zip"), s.out())), QString());
    QStringList left;
    for (const QString& rel : listTree(s.out())) {
        if (rel.contains(".kvunzip-"))
            left << rel;
        else if (rel.endsWith(".txt") && rel != "other.txt")
            QCOMPARE(readAll(s.out() + "/" + rel).left(4), QByteArray("new "));
    }
    QCOMPARE(left, QStringList());
}

QTEST_GUILESS_MAIN(TestUnzipOutput)
#include "tst_unzipoutput.moc"
