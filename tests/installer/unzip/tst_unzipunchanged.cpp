// A run over files already in place: a file the caller knows to hold the entry's bytes, with the
// mode the entry gives, is left alone (given the entry's time when only that differs, the same
// file still); anything else is written again.

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QtTest>

#include <atomic>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "UnzipFixtures.h"
#include "unzip/Unzipper.h"

using namespace unzipfixtures;

namespace {

// Unpacks a small archive, alters one aspect of a file it placed, runs TUnZipper over the same
// folder again and checks whether that file was kept or written anew. unzipKnowing makes the
// second run and gathers its outcome into a Run, which the tests hold against the inode, mode,
// time and bytes on disk. The last test drives TUnZipper itself, since it needs the before-commit
// hook and the held commit. An inode to compare must be read after the alteration and before the
// second run.
enum class Change { Nothing, NotKnown, OtherBytes, OtherTime, OtherMode, Link };

using Digest = std::array<std::uint8_t, 32>;

Digest sha256(const QByteArray& data)
{
    // The raw SHA-256 result is 32 bytes, exactly the size of Digest; the copy below has no bound
    // of its own, so algorithm and array size must change together.
    const QByteArray h = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    Digest d{};
    std::copy(h.begin(), h.end(), d.begin());
    return d;
}

struct Run
{
    // Stays empty when the run succeeds.
    std::string error;
    int written = 0;                  // files written under a temporary name
    std::vector<std::string> digests; // as the run reports them, per unpacked path
};

// One run with what the caller knows of the files in place: `present` per archive entry.
Run unzipKnowing(const QString& archive, const QString& out, const std::vector<QByteArray>& present,
                 const std::vector<bool>& known, std::uint64_t threshold)
{
    TUnZipper z;
    z.setFileName(QFile::encodeName(archive).toStdString());
    z.setOutputPath(QFile::encodeName(out).toStdString());
    // Zero keeps the unzipper's own threshold; the rows named "streamed" pass 16.
    if (threshold)
        z.setStreamThreshold(threshold);
    z.setHashing(true);
    std::vector<Digest> digests;
    // Digests are matched to entries by position, so a folder needs a placeholder too: it gets the
    // hash of empty data, with false in `known`.
    for (const QByteArray& data : present)
        digests.push_back(sha256(data));
    z.setPresentContent(std::move(digests), known);
    // The hook holds a reference to this local, so it may be called only while this function runs.
    std::atomic<int> written{0};
    z.setStepHook([&written](const char* step) {
        // Converted to std::string so that the text is compared, not the pointers.
        if (std::string(step) == "file")
            ++written;
    });
    Run run;
    try {
        z.Examine();
        z.UnZipAllFiles();
        // Skipped when Examine or UnZipAllFiles throws, so a failed run reports no digests.
        for (std::size_t i = 0; i < z.unpackedCount(); ++i)
            run.digests.push_back(z.unpackedSha256(i));
    } catch (const std::runtime_error& e) {
        run.error = e.what();
    }
    // Copied outside the try block, so that a failed run still tells how many files it wrote.
    run.written = written;
    return run;
}

// The file number (0 where the system has none), to tell a file left in place from one written.
qint64 inodeOf(const QString& path)
{
    struct stat st = {};
    // stat follows links, so for a link this is the number of its target; -1 means that stat
    // failed.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_ino) : -1;
}

int modeOf(const QString& path)
{
    struct stat st = {};
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644 gives
    // 0644.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

class TestUnzipUnchanged : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the process's mask, so that the modes checked don't depend on the shell that started
    // the tests.
    void initTestCase() { ::umask(022); }
    void leavesAloneOnlyWhatIsAlreadyAsWritten_data();
    void leavesAloneOnlyWhatIsAlreadyAsWritten();
    void damagedEntryStillFailsTheRun();
    void onlyTheTime_data();
    void onlyTheTime();
};

void TestUnzipUnchanged::leavesAloneOnlyWhatIsAlreadyAsWritten_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<quint64>("threshold");
    QTest::addColumn<bool>("leftAlone");
    QTest::newRow("as written") << Change::Nothing << quint64(0) << true;
    QTest::newRow("as written, streamed") << Change::Nothing << quint64(16) << true;
    // The file in place is identical here too; only the flag in `known` differs.
    QTest::newRow("content not known") << Change::NotKnown << quint64(0) << false;
    QTest::newRow("other bytes of the same size") << Change::OtherBytes << quint64(0) << false;
    QTest::newRow("other bytes, streamed") << Change::OtherBytes << quint64(16) << false;
    QTest::newRow("other time: only the time set") << Change::OtherTime << quint64(0) << true;
    QTest::newRow("other mode") << Change::OtherMode << quint64(0) << false;
    QTest::newRow("a link to the same bytes") << Change::Link << quint64(0) << false;
}

void TestUnzipUnchanged::leavesAloneOnlyWhatIsAlreadyAsWritten()
{
    QFETCH(Change, change);
    QFETCH(quint64, threshold);
    QFETCH(bool, leftAlone);
    if ((change == Change::OtherMode || change == Change::Link) && !posixFileSystem())
        QSKIP("no POSIX modes or links on this system");
    Sandbox s;
    const time_t when = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10)).toSecsSinceEpoch();
    const QByteArray text = QByteArray::fromStdString(sampleText(3000));
    writeZip(s.archive(), {{"lib/", "", Kind::Folder, 040755, when},
                           {"lib/data.txt", text.toStdString(), Kind::Deflated, 0100644, when},
                           {"same.txt", "stays", Kind::Stored, 0100644, when}});
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())), QString());
    const QString file = s.out() + "/lib/data.txt";

    // Follows what is really on disk, so the digest handed to the second run is true of the file
    // even after its bytes change.
    QByteArray present = text;
    switch (change) {
    case Change::Nothing:
    case Change::NotKnown:
        break;
    case Change::OtherBytes: {
        // Always a different byte, whatever was there, with the size unchanged: the size alone
        // can't give the change away.
        present[100] = present[100] == 'x' ? 'y' : 'x';
        writeFile(file, present);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Writing the file moved its time; putting the entry's time back leaves the bytes as the
        // only difference.
        QVERIFY(
            f.setFileTime(QDateTime::fromSecsSinceEpoch(when), QFileDevice::FileModificationTime));
        break;
    }
    case Change::OtherTime: {
        QFile f(file);
        // setFileTime needs an open file, and ReadWrite opens it without truncating.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::fromSecsSinceEpoch(when + 2),
                              QFileDevice::FileModificationTime));
        break;
    }
    case Change::OtherMode:
        // Leaves 0600 where the entry gives 0644.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        break;
    case Change::Link:
        writeFile(s.outside() + "/copy.txt", text);
        // QFile::link doesn't replace an existing file, so the name must be free first.
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::link(s.outside() + "/copy.txt", file));
        break;
    }
    const qint64 fileBefore = inodeOf(file);
    // In archive order: the folder "lib/", then data.txt, then same.txt.
    const Run run = unzipKnowing(s.archive(), s.out(), {QByteArray(), present, "stays"},
                                 {false, change != Change::NotKnown, true}, threshold);
    QCOMPARE(QString::fromStdString(run.error), QString());
    // "same.txt" is as written in every row; only data.txt may need writing.
    QCOMPARE(run.written, leftAlone ? 0 : 1);
    if (leftAlone)
        QCOMPARE(inodeOf(file), fileBefore);
    // Reading the file would follow a link and find the right bytes, so the link itself has to be
    // ruled out separately.
    QVERIFY(!QFileInfo(file).isSymLink());
    QCOMPARE(readAll(file), text);
    QCOMPARE(QFileInfo(file).lastModified().toSecsSinceEpoch(), qint64(when));
    if (posixFileSystem())
        QCOMPARE(modeOf(file), 0644);
    QCOMPARE(listTree(s.out()), QStringList({"lib", "lib/data.txt", "same.txt"}));
    // The digests reported are those of the files as they now are, left alone or written.
    const QByteArray expected = QCryptographicHash::hash(text, QCryptographicHash::Sha256);
    QCOMPARE(run.digests.size(), std::size_t(3));
    // Index 1 is data.txt; both sides are raw bytes, not hex.
    QCOMPARE(QByteArray::fromStdString(run.digests[1]), expected);
    QCOMPARE(QByteArray::fromStdString(run.digests[2]),
             QCryptographicHash::hash("stays", QCryptographicHash::Sha256));
    // The link row puts copy.txt in the outside folder itself, so it is exempt.
    QVERIFY(s.untouchedOutside() || change == Change::Link);
}

// Reading an entry to compare it checks it as writing does: damaged data fails the run before
// anything is written.
void TestUnzipUnchanged::damagedEntryStillFailsTheRun()
{
    Sandbox s;
    const time_t when = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10)).toSecsSinceEpoch();
    writeZip(s.archive(), {{"a.txt", "first", Kind::Stored, 0100644, when},
                           {"b.txt", sampleText(5000), Kind::Deflated, 0100644, when}});
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())), QString());
    // Inverting every bit gives a checksum that can't equal the old one. The files in place still
    // match the digests passed below, and the run must fail all the same.
    patchEntry(s.archive(), "b.txt", setField32(Crc, [](quint32 v) { return ~v; }));
    const Run run =
        unzipKnowing(s.archive(), s.out(), {"first", QByteArray::fromStdString(sampleText(5000))},
                     {true, true}, 0);
    QCOMPARE(QString::fromStdString(run.error),
             QString("Invalid CRC checksum while unzipping b.txt."));
    QCOMPARE(run.written, 0);
    QCOMPARE(listTree(s.out()), QStringList({"a.txt", "b.txt"}));
    QCOMPARE(readAll(s.out() + "/b.txt"), QByteArray::fromStdString(sampleText(5000)));
}

// A file that only gets the entry's time: undone with the run (its old time back), and left as
// the user made it when it changed between the look and the commit.
void TestUnzipUnchanged::onlyTheTime_data()
{
    QTest::addColumn<bool>("undo");
    QTest::addColumn<bool>("userWrites");
    QTest::newRow("committed") << false << false;
    QTest::newRow("undone after the commit") << true << false;
    QTest::newRow("changed by the user before the commit") << false << true;
}

void TestUnzipUnchanged::onlyTheTime()
{
    QFETCH(bool, undo);
    QFETCH(bool, userWrites);
    Sandbox s;
    const qint64 when = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10)).toSecsSinceEpoch();
    const QByteArray text = QByteArray::fromStdString(sampleText(3000));
    writeZip(s.archive(), {{"data.txt", text.toStdString(), Kind::Deflated, 0100644, when}});
    QCOMPARE(QString::fromStdString(unzip(s.archive(), s.out())), QString());
    // The same bytes with a time one minute later, so the file in place differs from its entry in
    // time only.
    writeZip(s.archive(), {{"data.txt", text.toStdString(), Kind::Deflated, 0100644, when + 60}});
    const QString file = s.out() + "/data.txt";
    const qint64 fileBefore = inodeOf(file);
    // A new QFileInfo on each call, because an existing one may return a cached time.
    const auto timeOf = [&file] { return QFileInfo(file).lastModified().toSecsSinceEpoch(); };

    TUnZipper z;
    z.setFileName(QFile::encodeName(s.archive()).toStdString());
    z.setOutputPath(QFile::encodeName(s.out()).toStdString());
    z.setPresentContent({sha256(text)}, {true});
    // Keeps the commit open to being undone after UnZipAllFiles returns, until undoHeld or
    // finishHeld settles it.
    z.setHoldCommitted(true);
    const QByteArray mine = text + "the user's line\n";
    z.setBeforeCommit([&](const TUnZipper::Placing& placing) {
        // A failed QVERIFY in here leaves only the lambda: the failure is recorded, but the run
        // goes on.
        QVERIFY(placing.leftAlone(0));
        if (userWrites) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(mine);
            // Closing flushes the write first; a later flush would move the time set below.
            f.close();
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Five seconds on matches neither the old time nor the entry's new one, so the checks
            // can tell whose time the file has.
            QVERIFY(f.setFileTime(QDateTime::fromSecsSinceEpoch(when + 5),
                                  QFileDevice::FileModificationTime));
        }
    });
    z.Examine();
    z.UnZipAllFiles();
    QCOMPARE(timeOf(), userWrites ? when + 5 : when + 60);
    if (undo)
        z.undoHeld();
    else
        z.finishHeld();
    // The user's time survives either way; otherwise undoing brings back `when`, and finishing
    // keeps `when + 60`.
    QCOMPARE(timeOf(), userWrites ? when + 5 : undo ? when : when + 60);
    QCOMPARE(readAll(file), userWrites ? mine : text);
    // Holds for the user's row too, since truncating and rewriting a file keeps its inode.
    QCOMPARE(inodeOf(file), fileBefore);
    QCOMPARE(listTree(s.out()), QStringList({"data.txt"}));
}

QTEST_GUILESS_MAIN(TestUnzipUnchanged)
#include "tst_unzipunchanged.moc"
