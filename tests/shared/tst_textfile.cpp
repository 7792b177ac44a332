/*
 * Checks how textfile splits, reads and writes text: line breaks, the byte order mark, error
 * messages, permissions and unusual file names. The tests share one temporary folder, in which
 * fixture prepares files with QFile and contents reads them back, so the bytes are judged without
 * the code under test. Failures arrive as exceptions, which errorOf turns into text to compare.
 * Tests that could leave debris compare the folder's entries before and after the call.
 */
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>
#include <unistd.h>

using Lines = std::vector<std::string>;
using textfile::Flush;
// Lets addColumn and QFETCH carry a Lines value through the test tables.
Q_DECLARE_METATYPE(Lines)

// Whether a read-only file refuses this process's writes (permission bits do not stop root).
static bool readOnlyStopsWriting(const QString& probe)
{
    QFile file(probe);
    // If the probe cannot be made the answer is false, which makes readOnlyTargetUntouched skip.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    QFile::setPermissions(probe, QFile::ReadOwner);
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Append);
    file.close();
    // Windows refuses to delete a read-only file, so the write permission comes back before the
    // removal.
    QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(probe);
    return !opened;
}

// m_tmp lives as long as the test object, so files left by one test are still there for the next;
// a new test needs file names of its own.
class TestTextFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;

    std::string path(const QString& name) const { return m_tmp.filePath(name).toStdString(); }

    std::string fixture(const QByteArray& content, const QString& name)
    {
        // Closing happens when f goes out of scope, so the content is on file before the caller
        // uses the returned path.
        QFile f(m_tmp.filePath(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(content) != content.size())
            qFatal("cannot write fixture");
        return path(name);
    }

    static QByteArray contents(const QString& file)
    {
        QFile f(file);
        // The marker keeps a file that cannot be opened apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // What the folder holds: a write must leave no temporary file behind, also when it fails.
    QStringList entries() const
    {
        // Only the top level is listed, hidden files included; sorting by name makes two lists
        // comparable.
        return QDir(m_tmp.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    static QString errorOf(const std::function<void()>& f)
    {
        // Only std::runtime_error and its subclasses, such as std::system_error, become text;
        // other exceptions escape to QtTest. The fallback text matches no expected message, so a
        // call that wrongly succeeds fails the comparison.
        try {
            f();
        } catch (const std::runtime_error& e) {
            return QString::fromUtf8(e.what());
        }
        return "<no error>";
    }

private slots:
    // When this check fails QtTest runs none of the tests, which would all need the folder.
    void initTestCase() { QVERIFY(m_tmp.isValid()); }

    void splitLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Lines>("lines");
        QTest::newRow("empty") << QByteArray("") << Lines{};
        QTest::newRow("no break") << QByteArray("a") << Lines{"a"};
        QTest::newRow("break at end opens no line") << QByteArray("a\r\n") << Lines{"a"};
        // One break ends one empty line, whereas the empty text above has no line at all.
        QTest::newRow("only a break") << QByteArray("\n") << Lines{""};
        QTest::newRow("empty line before end") << QByteArray("a\n\n") << Lines{"a", ""};
        QTest::newRow("CR LF") << QByteArray("a\r\nb") << Lines{"a", "b"};
        QTest::newRow("LF") << QByteArray("a\nb\n") << Lines{"a", "b"};
        QTest::newRow("CR") << QByteArray("a\rb\r") << Lines{"a", "b"};
        // Only CR followed by LF is a pair. Here LF ends "a", CR ends an empty line, and "b"
        // remains.
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << Lines{"a", "", "b"};
        // The first CR ends "a"; the second joins the LF and ends one empty line, giving three
        // lines and not four.
        QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << Lines{"a", "", "b"};
        QTest::newRow("blanks kept") << QByteArray(" a \t\r\n  ") << Lines{" a \t", "  "};
    }

    void splitLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(Lines, lines);
        QCOMPARE(textfile::splitLines(text.toStdString()), lines);
    }

    void readLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<bool>("bom");
        QTest::newRow("plain") << QByteArray("one\r\ntwo\r\n") << Lines{"one", "two"} << false;
        // A hex escape takes in every hex digit that follows. It ends here because "o" is none;
        // text starting with a to f would need a separate literal.
        QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBFone\ntwo") << Lines{"one", "two"} << true;
        QTest::newRow("BOM only") << QByteArray("\xEF\xBB\xBF") << Lines{} << true;
        // The mark counts only at the very start; elsewhere its three bytes stay part of the line.
        QTest::newRow("BOM-like inside")
            << QByteArray("x\xEF\xBB\xBF") << Lines{"x\xEF\xBB\xBF"} << false;
        QTest::newRow("empty") << QByteArray("") << Lines{} << false;
        QTest::newRow("UTF-8 kept")
            << QByteArray("\xE2\x82\xAC\rb") << Lines{"\xE2\x82\xAC", "b"} << false;
    }

    void readLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(Lines, lines);
        QFETCH(bool, bom);
        const textfile::Lines read = textfile::readLines(fixture(content, "r.txt"));
        QCOMPARE(read.lines, lines);
        QCOMPARE(read.bom, bom);
    }

    void writeLines_data()
    {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<bool>("bom");
        QTest::addColumn<QByteArray>("bytes");
        // The last line gets its break too: "a", "" and "b" make 3 + 2 + 3 = 8 bytes.
        QTest::newRow("CR LF after every line")
            << Lines{"a", "", "b"} << false << QByteArray("a\r\n\r\nb\r\n");
        QTest::newRow("BOM") << Lines{"\xE2\x82\xAC"} << true
                             << QByteArray("\xEF\xBB\xBF\xE2\x82\xAC\r\n");
        QTest::newRow("no lines") << Lines{} << false << QByteArray("");
        QTest::newRow("no lines, BOM") << Lines{} << true << QByteArray("\xEF\xBB\xBF");
    }

    void writeLines()
    {
        QFETCH(Lines, lines);
        QFETCH(bool, bom);
        QFETCH(QByteArray, bytes);
        // At 28 bytes the old content is longer than any expected result, so a write that did not
        // cut the file would leave a visible tail.
        const std::string file = fixture("old content that is longer\r\n", "w.txt");
        // Taken after the fixture, so w.txt is in the list and only extra files make a difference.
        const QStringList before = entries();
        textfile::writeLines(file, lines, bom);
        QCOMPARE(contents(QString::fromStdString(file)), bytes);
        // Reading gives back what was written, the BOM included.
        const textfile::Lines back = textfile::readLines(file);
        QCOMPARE(back.lines, lines);
        QCOMPARE(back.bom, bom);
        QCOMPARE(entries(), before);
        QFile::remove(QString::fromStdString(file));
    }

    void errors_data()
    {
        QTest::addColumn<QString>("op");   // read or write
        QTest::addColumn<QString>("name"); // relative to the temporary folder
        // %1 stands for the full path, which errors() fills in because the temporary folder
        // differs from run to run.
        QTest::addColumn<QString>("message");
        QTest::newRow("read missing") << "read"
                                      << "absent.txt"
                                      << "Unable to open file \"%1\": No such file or directory";
        // Windows' C runtime calls a folder opened for reading access denied, and a path below a
        // file missing.
        const bool posix = QSysInfo::productType() != QLatin1String("windows");
        QTest::newRow("read folder") << "read"
                                     << "folder"
                                     << QString("Unable to open file \"%1\": ") +
                                            (posix ? "Is a directory" : "Permission denied");
        QTest::newRow("read below a file")
            << "read"
            << "plain/x.txt"
            << QString("Unable to open file \"%1\": ") +
                   (posix ? "Not a directory" : "No such file or directory");
        // The missing parent must not be created; the write rows expect the same wording on every
        // system.
        QTest::newRow("write in missing folder")
            << "write"
            << "absent/x.txt"
            << "Unable to create file \"%1\": No such file or directory";
        QTest::newRow("write onto folder") << "write"
                                           << "folder"
                                           << "Unable to create file \"%1\": Is a directory";
        QTest::newRow("write below a file") << "write"
                                            << "plain/x.txt"
                                            << "Unable to create file \"%1\": Not a directory";
    }

    void errors()
    {
        QFETCH(QString, op);
        QFETCH(QString, name);
        QFETCH(QString, message);
        // Made before the entries are listed, and repeated harmlessly for each row. The inner
        // folder shows later that "folder" was not replaced, and "plain" is the file that the
        // "below a file" rows try to pass through.
        QDir(m_tmp.path()).mkpath("folder/inside");
        fixture("keep", "plain");
        const QStringList before = entries();

        const std::string file = path(name);
        const QString error = errorOf([&] {
            if (op == "read")
                textfile::readBytes(file);
            else
                textfile::writeLines(file, {"x"});
        });
        QCOMPARE(error, message.arg(m_tmp.filePath(name)));
        QCOMPARE(entries(), before);
        QVERIFY(QFileInfo(m_tmp.filePath("folder/inside")).isDir());
        QCOMPARE(contents(m_tmp.filePath("plain")), QByteArray("keep"));
    }

    void errorNamesFullPath()
    {
        // A relative name is reported as the full path, so the user can find the file.
        const QString old = QDir::currentPath();
        // The current folder belongs to the whole process. It is set back before the message is
        // compared, because a failing QCOMPARE returns at once and would leave later tests in the
        // wrong folder.
        QVERIFY(QDir::setCurrent(m_tmp.path()));
        const QString error = errorOf([] { textfile::readBytes("absent.txt"); });
        QVERIFY(QDir::setCurrent(old));
        QCOMPARE(error, QString("Unable to open file \"%1\": No such file or directory")
                            .arg(m_tmp.filePath("absent.txt")));
    }

    void readOnlyTargetUntouched()
    {
        if (!readOnlyStopsWriting(m_tmp.filePath("probe.txt")))
            QSKIP("permission bits do not stop root; the folder cases in errors() stand in");
        const std::string file = fixture("protected\r\n", "ro.txt");
        // On POSIX systems renaming over a file asks for rights on the folder only, so this checks
        // that the target's own read-only state is respected as well.
        QFile::setPermissions(m_tmp.filePath("ro.txt"), QFile::ReadOwner | QFile::ReadGroup);
        const QString error = errorOf([&] { textfile::writeLines(file, {"new"}); });
        QFile::setPermissions(m_tmp.filePath("ro.txt"), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(error, QString("Unable to create file \"%1\": Permission denied")
                            .arg(m_tmp.filePath("ro.txt")));
        QCOMPARE(contents(m_tmp.filePath("ro.txt")), QByteArray("protected\r\n"));
        QFile::remove(m_tmp.filePath("ro.txt"));
    }

    void replaceKeepsPermissions()
    {
        if (QSysInfo::productType() == QLatin1String("windows"))
            QSKIP("no owner, group and other permission bits on this system");
        // The file is replaced by a new one; it must not lose the rights the user gave it.
        const std::string file = fixture("old\r\n", "perm.txt");
        // In octal this is 0740; the owner's execute bit is one that a newly created text file
        // would not normally have.
        const QFile::Permissions perms =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup;
        // The "user" bits depend on who runs the test; compare owner, group and others only.
        const QFile::Permissions mask(0x7777 & ~0x0F00);
        QVERIFY(QFile::setPermissions(m_tmp.filePath("perm.txt"), perms));
        textfile::writeLines(file, {"new"});
        QCOMPARE(contents(m_tmp.filePath("perm.txt")), QByteArray("new\r\n"));
        QCOMPARE(QFile::permissions(m_tmp.filePath("perm.txt")) & mask, perms);
        QFile::remove(m_tmp.filePath("perm.txt"));
    }

    void namesOutsideAnsiCodePage_data()
    {
        QTest::addColumn<QString>("name");
        // Carried as int, so Flush needs no metatype declaration; the test casts it back.
        QTest::addColumn<int>("flush");
        // Letters no ANSI code page holds, and one that only some do.
        QTest::newRow("Cherokee folder, durable") << "Übung/Ꮶ/Jörg.txt" << int(Flush::Durable);
        QTest::newRow("Cherokee folder, atomic") << "Übung/Ꮶ/Jörg.log" << int(Flush::Atomic);
        QTest::newRow("Hebrew file") << "קובץ.txt" << int(Flush::Durable);
    }

    void namesOutsideAnsiCodePage()
    {
        QFETCH(QString, name);
        QFETCH(int, flush);
        // For a bare file name path() is ".", which already exists, so mkpath still succeeds.
        QVERIFY(QDir(m_tmp.path()).mkpath(QFileInfo(name).path()));
        const std::string file = path(name);
        textfile::writeLines(file, {"one", "zwei"}, false, Flush(flush));
        QCOMPARE(contents(m_tmp.filePath(name)), QByteArray("one\r\nzwei\r\n"));
        // The first write created the file; this one replaces it, so both ways are tried with each
        // name.
        textfile::writeLines(file, {"again"}, true, Flush(flush));
        const textfile::Lines back = textfile::readLines(file);
        QCOMPARE(back.lines, Lines{"again"});
        QVERIFY(back.bom);
        QVERIFY(QFile::remove(m_tmp.filePath(name)));
        // A missing file of such a name is named in the error as it is.
        QCOMPARE(errorOf([&] { textfile::readBytes(file); }),
                 QString("Unable to open file \"%1\": No such file or directory")
                     .arg(m_tmp.filePath(name)));
    }

    void namesNotValidUtf8_data()
    {
        // Bytes and not QString, since a QString could not hold these sequences unchanged.
        QTest::addColumn<QByteArray>("bytes"); // in the name, between "bad" and ".txt"
        QTest::newRow("lone continuation byte") << QByteArray("\x80");
        QTest::newRow("cut sequence") << QByteArray("\xC3");
        // A lax decoder would turn C0 AF into 0x2F, a slash, and so into a different path.
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF");
        // These bytes would decode to U+D800, half of a surrogate pair, which UTF-8 does not
        // allow.
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80");
    }

    void namesNotValidUtf8()
    {
        // A name that is not UTF-8 is no file: it is never mended into another name (Windows
        // would read replacement characters), and elsewhere no such file exists either.
        QFETCH(QByteArray, bytes);
        // Decoys with one to three U+FFFD, since decoders differ in how many they put for a bad
        // sequence and the longest here has three bytes. A name mended that way would open a decoy
        // and give no error.
        for (int n = 1; n <= 3; ++n)
            fixture("mended", QStringLiteral("bad") + QString(n, QChar(0xFFFD)) + ".txt");
        // The raw bytes are joined as std::string; a detour through QString would change them.
        const std::string file = path("bad") + bytes.toStdString() + ".txt";
        const QString error = errorOf([&] { textfile::readBytes(file); });
        // Only both ends are compared, because the name between them has no exact QString form.
        QVERIFY2(error.startsWith("Unable to open file") &&
                     error.endsWith(": No such file or directory"),
                 qPrintable(error));
    }

    void largeFileRoundTrip()
    {
        Lines lines;
        // About 2.5 MB in all; the number in each line makes a lost, doubled or swapped piece show
        // up.
        for (int i = 0; i < 200000; ++i)
            lines.push_back("line " + std::to_string(i));
        const std::string file = path("large.txt");
        textfile::writeLines(file, lines);
        QCOMPARE(textfile::readLines(file).lines, lines);
        QFile::remove(m_tmp.filePath("large.txt"));
    }
};

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
