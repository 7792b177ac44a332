// An update over an earlier install writes only what it changes: a file as installed that the
// new archive brings again with the same bytes and time is left alone, and still listed.
#include "RunFixture.h"

#include <QDateTime>

#include <sys/stat.h>

using fixture::tree;

namespace {

struct Node
{
    ino_t inode = 0;
    time_t mtime = 0;
};

Node nodeOf(const QString& path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_ino, st.st_mtime};
}

} // namespace

class TestUpdateFiles : public QObject
{
    Q_OBJECT

    fixture::Machine m_machine;

private slots:
    void initTestCase() { m_machine.prepare(); }
    void init() { m_machine.reset(); }

    void writesOnlyWhatChanged()
    {
        const time_t first = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 6)).toSecsSinceEpoch();
        const time_t later = first + 86400;
        const QByteArray tool("#!/bin/sh\necho tovrik\n");
        const QByteArray notes(70000, 'n');
        kit::writeZip(m_machine.dist->filePath("SetupFiles.zip"),
                      {{"bin/", {}, false, true},
                       {"bin/tovrik", tool, true, false, first},
                       {"readme.txt", "first readme", false, false, first},
                       {"data/notes/long.txt", notes, true, false, first},
                       {"data/same.txt", "same", true, false, first},
                       {"data/mine.txt", "as shipped", true, false, first}});
        const QString folder = m_machine.folder();
        QCOMPARE(m_machine.run({"--silent", "--no-shortcut", "--dir", folder}), 0);
        kit::writeFile(folder + "/data/mine.txt", "the user's"); // changed since the install
        const Node tovrik = nodeOf(folder + "/bin/tovrik");
        const Node notesBefore = nodeOf(folder + "/data/notes/long.txt");
        const Node same = nodeOf(folder + "/data/same.txt");
        QCOMPARE(same.mtime, first);

        kit::writeZip(m_machine.dist->filePath("UpdateFiles.zip"),
                      {{"bin/", {}, false, true},
                       {"bin/tovrik", tool, true, false, first},
                       {"readme.txt", "second readme", false, false, later},
                       {"data/notes/long.txt", notes, true, false, later},
                       {"data/same.txt", "same", false, false, first},
                       {"data/mine.txt", "as shipped", true, false, first}});
        QCOMPARE(m_machine.run({"--silent", "--update", "--no-shortcut", "--dir", folder}), 0);
        QCOMPARE(m_machine.err, QStringList());

        // Same bytes and time (stored or deflated alike): left alone.
        QCOMPARE(nodeOf(folder + "/bin/tovrik").inode, tovrik.inode);
        QCOMPARE(nodeOf(folder + "/data/same.txt").inode, same.inode);
        // New bytes: written. Only a new time: the same file, given that time.
        QCOMPARE(kit::readFile(folder + "/readme.txt"), QByteArray("second readme"));
        QCOMPARE(nodeOf(folder + "/data/notes/long.txt").inode, notesBefore.inode);
        QCOMPARE(nodeOf(folder + "/data/notes/long.txt").mtime, later);
        // A file the user changed is written again, the user's version kept.
        QCOMPARE(kit::readFile(folder + "/data/mine.txt"), QByteArray("as shipped"));
        QCOMPARE(kit::readFile(folder + "/data/mine.txt.bak"), QByteArray("the user's"));

        // The files left alone are listed as installed: the uninstall takes all but the user's.
        QCOMPARE(m_machine.run({"--uninstall", "--silent", "--dir", folder}), 0);
        QCOMPARE(tree(folder), QStringList({"data/", "data/mine.txt.bak"}));
    }
};

QTEST_GUILESS_MAIN(TestUpdateFiles)
#include "tst_updatefiles.moc"
