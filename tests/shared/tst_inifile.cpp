/*
 * Runs TIniFile against real files in a temporary folder, covering lookup, number parsing,
 * listing, rewriting and failures. Most tests put exact bytes on disk with fixture, open a
 * TIniFile on the returned path and query it; writing tests then compare the raw bytes through
 * contents, often reading back with a second object as well. Writes are checked while the writing
 * object is still alive, so each one has to reach the disk at once. The tests share one folder,
 * and many reuse the default file name, so each prepares its own content first.
 */
#include "IniFile.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

namespace {

// Encodes the text with a byte order mark in front. QStringEncoder writes no mark by default, so
// it is added by hand. Every encoding but Utf16LE gets the big-endian mark, so pass only the two
// UTF-16 variants with fixed byte order.
QByteArray utf16(const QString& text, QStringConverter::Encoding enc)
{
    QStringEncoder encoder(enc);
    const QByteArray bom =
        enc == QStringConverter::Utf16LE ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    return bom + QByteArray(encoder(text));
}

// The UTF-8 byte order mark, which a read has to skip and a write has to keep.
const QByteArray kBom("\xEF\xBB\xBF");

// Byte strings with NULs inside.
#define RAW(s) QByteArray(s, sizeof(s) - 1)

} // namespace

// The temporary folder lives as long as the test object, so files left by one test are still there
// for the next. A test that needs a file to be absent uses a name of its own or removes the file
// first.
class TestIniFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;

    std::string path(const QString& name) const { return m_tmp.filePath(name).toStdString(); }

    // Writes the bytes unchanged, replacing an earlier file of that name, and returns the path to
    // open. The QFile is closed on return, so the content is on disk before the caller reads it. A
    // failure ends the whole run with qFatal, because QVERIFY contains a plain return and cannot
    // be used in a function that returns a value.
    std::string fixture(const QByteArray& content, const QString& name = "t.ini")
    {
        QFile f(m_tmp.filePath(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(content) != content.size())
            qFatal("cannot write fixture");
        return path(name);
    }

    // Returns the raw bytes, with no line end conversion. The marker text keeps a missing file
    // apart from an empty one.
    static QByteArray contents(const std::string& file)
    {
        QFile f(QString::fromStdString(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    // Without a usable folder every later failure would mislead; a failure here makes Qt Test skip
    // the test functions.
    void initTestCase() { QVERIFY(m_tmp.isValid()); }

    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        // Every lookup gives "DEF" when nothing matches.
        QTest::newRow("CR LF") << QByteArray("[s]\r\na=1\r\nb=2\r\n") << "s"
                               << "b"
                               << "2";
        QTest::newRow("LF") << QByteArray("[s]\na=1\nb=2\n") << "s"
                            << "b"
                            << "2";
        // The last line has no line end and must still count.
        QTest::newRow("CR") << QByteArray("[s]\ra=1\rb=2") << "s"
                            << "b"
                            << "2";
        // CR, LF and CR LF are mixed in one file. The extra line ends give blank lines, which must
        // not end the section: b still belongs to [s].
        QTest::newRow("mixed line ends") << QByteArray("[x]\r\r\n[s]\ra=1\r\n\nb=2") << "s"
                                         << "b"
                                         << "2";
        // Blanks and tabs go only at the outer ends of name and value; the two blanks between x
        // and y stay.
        QTest::newRow("blanks around name, = and value")
            << QByteArray("[s]\n \t Key \t = \t x  y \t\n") << "s"
            << "key"
            << "x  y";
        QTest::newRow("indented section line") << QByteArray("  [s]  \na=1") << "s"
                                               << "a"
                                               << "1";
        QTest::newRow("case of A-Z ignored") << QByteArray("[Commands]\nGoogle=site") << "cOMMANDS"
                                             << "GOOGLE"
                                             << "site";
        // The file holds a capital A umlaut in UTF-8 and the lookup asks for the small one. Only
        // A-Z is folded, so the two are different keys.
        QTest::newRow("case beyond A-Z kept") << QByteArray("[s]\n\xC3\x84=v") << "s"
                                              << "\xC3\xA4"
                                              << "DEF";
        QTest::newRow("first key wins") << QByteArray("[s]\na=1\nA=2\n") << "s"
                                        << "a"
                                        << "1";
        // The second section has the same name when case is ignored, but the search does not go on
        // into it. Its b is therefore not found, although it exists.
        QTest::newRow("first section wins") << QByteArray("[s]\na=1\n[S]\na=2\nb=3\n") << "s"
                                            << "b"
                                            << "DEF";
        QTest::newRow("split at first =") << QByteArray("[s]\na = b = c") << "s"
                                          << "a"
                                          << "b = c";
        QTest::newRow("empty value is a value") << QByteArray("[s]\na=\n") << "s"
                                                << "a"
                                                << "";
        QTest::newRow("semicolon inside value") << QByteArray("[s]\na=run;x ; y") << "s"
                                                << "a"
                                                << "run;x ; y";
        QTest::newRow("comment never found") << QByteArray("[s]\n;a=1\n") << "s"
                                             << ";a"
                                             << "DEF";
        QTest::newRow("indented comment") << QByteArray("[s]\n  ;a=1\n") << "s"
                                          << "a"
                                          << "DEF";
        // Lines ahead of the first section line belong to no section, so not even the text of the
        // comment above them reaches the key.
        QTest::newRow("unnamed block never found") << QByteArray(";head\na=1\n[s]\n") << ";head"
                                                   << "a"
                                                   << "DEF";
        QTest::newRow("empty key never matches") << QByteArray("[s]\n=v\n") << "s"
                                                 << ""
                                                 << "DEF";
        QTest::newRow("empty section never matches") << QByteArray("[]\na=1\n") << ""
                                                     << "a"
                                                     << "DEF";
        QTest::newRow("line without = has no name") << QByteArray("[s]\nfoo\n") << "s"
                                                    << "foo"
                                                    << "DEF";
        // Blanks inside the brackets are part of the name, unlike blanks outside them.
        QTest::newRow("section name taken as written") << QByteArray("[ s ]\na=1\n") << " s "
                                                       << "a"
                                                       << "1";
        // The line starts with [ but does not end with ], so it is an ordinary key line. Splitting
        // at the = gives the name "[t" and the value "1]x".
        QTest::newRow("not a section line") << QByteArray("[s]\n[t=1]x\n") << "s"
                                            << "[t"
                                            << "1]x";
        QTest::newRow("missing section") << QByteArray("[s]\na=1\n") << "t"
                                         << "a"
                                         << "DEF";
        QTest::newRow("missing key") << QByteArray("[s]\na=1\n") << "s"
                                     << "b"
                                     << "DEF";
        QTest::newRow("double quotes removed") << QByteArray("[s]\na=\"x y\"") << "s"
                                               << "a"
                                               << "x y";
        QTest::newRow("single quotes removed") << QByteArray("[s]\na='x'") << "s"
                                               << "a"
                                               << "x";
        QTest::newRow("blanks inside quotes kept") << QByteArray("[s]\na=\" x \"") << "s"
                                                   << "a"
                                                   << " x ";
        // A single quote character is both first and last in the value; taking it for a pair would
        // cut too much.
        QTest::newRow("one quote unchanged") << QByteArray("[s]\na=\"") << "s"
                                             << "a"
                                             << "\"";
        QTest::newRow("two quotes give empty") << QByteArray("[s]\na=\"\"") << "s"
                                               << "a"
                                               << "";
        QTest::newRow("mixed quotes kept") << QByteArray("[s]\na=\"x'") << "s"
                                           << "a"
                                           << "\"x'";
        // Only the outermost pair goes: ""x"" becomes "x" with its inner quotes.
        QTest::newRow("only one pair removed") << QByteArray("[s]\na=\"\"x\"\"") << "s"
                                               << "a"
                                               << "\"x\"";
        // If the mark were not skipped, the first line would not begin with [ and the section
        // would be lost.
        QTest::newRow("UTF-8 BOM") << kBom + "[s]\na=\xE2\x82\xAC"
                                   << "s"
                                   << "a"
                                   << "\xE2\x82\xAC";
        // The emoji lies outside the 16-bit range and takes two UTF-16 units, so the conversion
        // has to join surrogate pairs. The umlaut in the section name checks that names are
        // converted as well as values.
        const QString text = QStringLiteral("[S\u00fc]\r\nk=\u20ac \U0001F600\r\n");
        QTest::newRow("UTF-16 LE") << utf16(text, QStringConverter::Utf16LE) << "S\u00fc"
                                   << "K"
                                   << "\u20ac \U0001F600";
        QTest::newRow("UTF-16 BE") << utf16(text, QStringConverter::Utf16BE) << "S\u00fc"
                                   << "K"
                                   << "\u20ac \U0001F600";
        // These bytes are not valid UTF-8, so a QString cannot carry them as the expected value.
        // The marker tells read() to compare bytes.
        QTest::newRow("invalid UTF-8 passes through") << QByteArray("[s]\na=\xFF\x80\xC3") << "s"
                                                      << "a" << QString::fromLatin1("<raw>");
    }

    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);

        const TIniFile ini(fixture(content));
        // Names go in as UTF-8, and the default differs from every real value in the table, so a
        // failed lookup cannot pass for a found one.
        const std::string value = ini.ReadString(section.toStdString(), key.toStdString(), "DEF");
        // Converting to QString would replace the invalid bytes and hide a change to them, hence
        // the comparison as bytes.
        if (expected == "<raw>")
            QCOMPARE(QByteArray::fromStdString(value), QByteArray("\xFF\x80\xC3"));
        else
            QCOMPARE(QString::fromStdString(value), expected);
    }

    // The default in this test is -7, which no valid row uses. An expected -7 therefore means that
    // the text was refused as a number.
    void readInteger_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qlonglong>("expected");

        QTest::newRow("decimal") << QByteArray("42") << 42LL;
        QTest::newRow("negative") << QByteArray("-5") << -5LL;
        QTest::newRow("plus sign") << QByteArray("+5") << 5LL;
        QTest::newRow("zero") << QByteArray("0") << 0LL;
        // The quotes are taken off before the text is read as a number.
        QTest::newRow("quoted") << QByteArray("\"12\"") << 12LL;
        QTest::newRow("hex $") << QByteArray("$1F") << 31LL;
        QTest::newRow("hex 0x") << QByteArray("0x1f") << 31LL;
        // The sign stands before the hex prefix: $10 is 16, so -$10 is -16.
        QTest::newRow("negative hex") << QByteArray("-$10") << -16LL;
        QTest::newRow("largest") << QByteArray("9223372036854775807") << 9223372036854775807LL;
        // Spelled as a subtraction because 9223372036854775808 on its own does not fit a long
        // long, even with a minus in front.
        QTest::newRow("smallest") << QByteArray("-9223372036854775808")
                                  << (-9223372036854775807LL - 1);
        // One past the largest value has to give the default, not wrap round to a negative number.
        QTest::newRow("too large") << QByteArray("9223372036854775808") << -7LL;
        QTest::newRow("hex too large") << QByteArray("$10000000000000000") << -7LL;
        QTest::newRow("empty") << QByteArray("") << -7LL;
        // Blanks around a value are trimmed, but one inside the quotes is kept, and then the text
        // is no longer a number.
        QTest::newRow("blank inside quotes") << QByteArray("\" 5\"") << -7LL;
        QTest::newRow("trailing text") << QByteArray("5x") << -7LL;
        QTest::newRow("fraction") << QByteArray("1.5") << -7LL;
        QTest::newRow("sign only") << QByteArray("-") << -7LL;
        QTest::newRow("hex prefix only") << QByteArray("0x") << -7LL;
        QTest::newRow("dollar only") << QByteArray("$") << -7LL;
        QTest::newRow("not hex") << QByteArray("$1G") << -7LL;
        QTest::newRow("double sign") << QByteArray("--5") << -7LL;
    }

    void readInteger()
    {
        QFETCH(QByteArray, value);
        QFETCH(qlonglong, expected);
        // The value is placed in a real file, so trimming and quote removal run before the number
        // is parsed.
        const TIniFile ini(fixture("[system]\nwidth=" + value + "\n"));
        QCOMPARE(ini.ReadInteger("system", "WIDTH", -7), expected);
        QCOMPARE(ini.ReadInteger("system", "height", -7), -7LL);
    }

    void listing()
    {
        // The file has lines ahead of the first section, a comment, a line without =, an unnamed
        // section and a section name that comes twice in different case.
        const TIniFile ini(fixture("dropped=1\n;head\nhidden=1\n[B]\nk=1\n;c=1\nbare\n K2 = 2\n"
                                   "[]\nx=1\n[b]\nother=1\n[C]\n"));
        // The old entry shows that the list is replaced, not added to.
        std::vector<std::string> list{"stale"};
        ini.ReadSections(list);
        // Sections are listed in file order, with the unnamed one and the repeated name included.
        QCOMPARE(list, (std::vector<std::string>{"B", "", "b", "C"}));
        ini.ReadSection("b", list); // the first section of that name
        // The comment is left out, while the line "bare" counts as an entry with an empty name. K2
        // is listed without the blanks around it.
        QCOMPARE(list, (std::vector<std::string>{"k", "", "K2"}));
        ini.ReadSection("C", list);
        QVERIFY(list.empty());
        list = {"stale"};
        ini.ReadSection("missing", list);
        QVERIFY(list.empty());
        QVERIFY(ini.SectionExists("c"));
        // The unnamed section is listed above, yet asking for it by its empty name finds nothing.
        QVERIFY(!ini.SectionExists(""));
        QVERIFY(!ini.SectionExists("dropped"));
    }

    void missingFileOrFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing file") << "absent.ini";
        QTest::newRow("folder of that name") << "folder.ini";
        QTest::newRow("inside a missing folder") << "absent/x.ini";
    }

    // None of these cases is an error for a reader: the object behaves like one on an empty file
    // and gives the defaults.
    void missingFileOrFolder()
    {
        QFETCH(QString, name);
        QVERIFY(QDir(m_tmp.path()).mkpath("folder.ini"));
        const TIniFile ini(path(name));
        QCOMPARE(ini.ReadString("s", "a", "DEF"), std::string("DEF"));
        QCOMPARE(ini.ReadInteger("s", "a", 3), 3LL);
        std::vector<std::string> list{"stale"};
        ini.ReadSections(list);
        QVERIFY(list.empty());
    }

    void unreadableFileThrows()
    {
        // Exists, yet reading fails: the kernel refuses reads at address 0 of our own memory.
        if (!QFile::exists("/proc/self/mem"))
            QSKIP("needs /proc");
        // The constructor itself reads the file, so the error has to come from there. Otherwise an
        // unreadable file would look like an empty one.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, TIniFile("/proc/self/mem"));
    }

    void garbageDoesNotCrash_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The octal escape takes three digits at most, so \0001 is a NUL byte followed by the
        // character 1. That 1 is the first half of a UTF-16 unit whose second half is missing.
        QTest::newRow("odd-length UTF-16 LE") << RAW("\xFF\xFE[\0s\0]\0\n\0a\0=\0001");
        // After the = come the units D800 and DC00, which form a pair, and then another DC00
        // without a partner.
        QTest::newRow("lone surrogates UTF-16 LE")
            << RAW("\xFF\xFE[\0s\0]\0\n\0a\0=\0\x00\xD8\x00\xDC\x00\xDC");
        QTest::newRow("UTF-16 BE BOM only") << RAW("\xFE\xFF");
        QTest::newRow("NUL bytes") << RAW("[s]\0\na\0=\0\n\0\0\0");
        // Names and values made of nothing but brackets and equals signs, with an unfinished
        // section line as the end of the file.
        QTest::newRow("lone brackets and =") << QByteArray("[\n]\n=\n[=]\n[[]]\n=[\n;\n[");
        QByteArray noise(64 * 1024, '\0');
        // A fixed seed gives the same bytes on every run, so a failure can be repeated.
        QRandomGenerator rng(20240917);
        for (char& c : noise)
            c = static_cast<char>(rng.bounded(256));
        QTest::newRow("random bytes") << noise;
        QTest::newRow("random bytes as UTF-16") << QByteArray("\xFF\xFE") + noise;
    }

    // Walks through every section and key the object reports, so the names it lists are also fed
    // back into its lookups. The write at the end makes it put the whole content on disk again,
    // and a fresh reader must find the new key in the result.
    void garbageDoesNotCrash()
    {
        QFETCH(QByteArray, content);
        const std::string file = fixture(content);
        TIniFile ini(file);
        std::vector<std::string> sections, keys;
        ini.ReadSections(sections);
        for (const std::string& s : sections) {
            ini.ReadSection(s, keys);
            for (const std::string& k : keys)
                ini.ReadString(s, k, "");
        }
        ini.WriteInteger("added", "k", 1);
        QCOMPARE(TIniFile(file).ReadInteger("added", "k", 0), 1LL);
    }

    void lostUtf16Byte()
    {
        // The stray last byte becomes a replacement character, the rest reads normally.
        const TIniFile ini(fixture(RAW("\xFF\xFE[\0s\0]\0\n\0a\0=\0001\0x")));
        // The byte left over is the x. EF BF BD is the replacement character U+FFFD in UTF-8, and
        // it follows the intact 1.
        QCOMPARE(ini.ReadString("s", "a", ""), std::string("1\xEF\xBF\xBD"));
    }

    // Each row writes one value and gives the exact bytes expected afterwards. The results use CR
    // LF throughout and put one blank line before each section after the first block, whatever the
    // file had before.
    void rewrite_data()
    {
        QTest::addColumn<QByteArray>("before"); // "<missing>": no file yet
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("new file") << QByteArray("<missing>") << "system"
                                  << "width"
                                  << "800" << QByteArray("[system]\r\nwidth=800\r\n");
        QTest::newRow("empty file") << QByteArray("") << "s"
                                    << "a"
                                    << "1" << QByteArray("[s]\r\na=1\r\n");
        // The line "junk" ahead of the first comment is dropped, while "; head" and "x = 1" after
        // it stay. Surrounding blanks and the old blank lines go, " k = 1 " becomes "k=5", the
        // quotes round 2 survive, and "bare" comes back as "=bare", an entry with an empty name.
        QTest::newRow("set existing, rest as read")
            << QByteArray("junk\n; head \nx = 1\n\n[a]\n ;c\n k = 1 \n\n\nj=\"2\"\nbare\n[b]\nz=3")
            << "A"
            << "K"
            << "5"
            << QByteArray("; head\r\nx = 1\r\n\r\n[a]\r\n;c\r\nk=5\r\nj=\"2\"\r\n=bare\r\n\r\n"
                          "[b]\r\nz=3\r\n");
        // b exists only in the second section of that name, which a lookup does not reach.
        // Changing it there would leave the new value unreadable, so the key is added to the first
        // section.
        QTest::newRow("add key to first of two sections")
            << QByteArray("[s]\r\na=1\r\n[S]\r\nb=2\r\n") << "s"
            << "b"
            << "9" << QByteArray("[s]\r\na=1\r\nb=9\r\n\r\n[S]\r\nb=2\r\n");
        // The first of the two keys is the one a read finds, so that one changes. The line keeps
        // the spelling from the file, a, not the A that was asked for.
        QTest::newRow("first of two keys overwritten")
            << QByteArray("[s]\na=1\na=2\n") << "s"
            << "A"
            << "9" << QByteArray("[s]\r\na=9\r\na=2\r\n");
        QTest::newRow("missing section appended")
            << QByteArray("[s]\na=1\n") << "t"
            << "b"
            << "2" << QByteArray("[s]\r\na=1\r\n\r\n[t]\r\nb=2\r\n");
        // The comment belongs to no section and stays ahead of the new one.
        QTest::newRow("after unnamed block only")
            << QByteArray(";only a comment\n") << "t"
            << "b"
            << "2" << QByteArray(";only a comment\r\n\r\n[t]\r\nb=2\r\n");
        QTest::newRow("empty section kept") << QByteArray("[e]\n[s]\n") << "s"
                                            << "a"
                                            << "1" << QByteArray("[e]\r\n\r\n[s]\r\na=1\r\n");
        QTest::newRow("empty value") << QByteArray("[s]\na=1\n") << "s"
                                     << "a"
                                     << "" << QByteArray("[s]\r\na=\r\n");
        QTest::newRow("UTF-8 BOM kept") << kBom + "[s]\na=1\n"
                                        << "s"
                                        << "a"
                                        << "\xE2\x82\xAC" << kBom + "[s]\r\na=\xE2\x82\xAC\r\n";
        // The file stays in its own encoding and byte order, and the new value, a surrogate pair
        // in UTF-16, has to be encoded to match.
        const QString before = QStringLiteral("[s\u00fc]\na=1\n");
        const QString after = QStringLiteral("[s\u00fc]\r\na=\U0001F600\r\n");
        QTest::newRow("UTF-16 LE kept") << utf16(before, QStringConverter::Utf16LE) << "s\u00fc"
                                        << "a"
                                        << "\U0001F600" << utf16(after, QStringConverter::Utf16LE);
        QTest::newRow("UTF-16 BE kept") << utf16(before, QStringConverter::Utf16BE) << "s\u00fc"
                                        << "a"
                                        << "\U0001F600" << utf16(after, QStringConverter::Utf16BE);
    }

    void rewrite()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);

        const std::string file = path("rw.ini");
        // All rows share this file name, so the previous row's file must go, or the "<missing>"
        // row could find one.
        QFile::remove(QString::fromStdString(file));
        if (before != "<missing>")
            fixture(before, "rw.ini");
        // The object is made after the content is in place, because the constructor reads the
        // file.
        TIniFile ini(file);
        ini.WriteString(section.toStdString(), key.toStdString(), value.toStdString());
        QCOMPARE(contents(file), after);
        // The object and a fresh reader agree on the value written.
        QCOMPARE(
            QString::fromStdString(ini.ReadString(section.toStdString(), key.toStdString(), "DEF")),
            value);
        QCOMPARE(QString::fromStdString(
                     TIniFile(file).ReadString(section.toStdString(), key.toStdString(), "DEF")),
                 value);
    }

    // Three writes through one object build on each other. The second width replaces the first
    // where it stands, so the order stays width, top and no key appears twice.
    void writeInteger()
    {
        const std::string file = path("int.ini");
        TIniFile ini(file);
        ini.WriteInteger("system", "width", 1000);
        ini.WriteInteger("system", "top", -12);
        ini.WriteInteger("system", "width", 640);
        QCOMPARE(contents(file), QByteArray("[system]\r\nwidth=640\r\ntop=-12\r\n"));
        const TIniFile again(file);
        QCOMPARE(again.ReadInteger("system", "width", 0), 640LL);
        QCOMPARE(again.ReadInteger("system", "top", 0), -12LL);
    }

    void namesOutsideAnsiCodePage()
    {
        // Letters no ANSI code page holds: read, written and read back through the same name.
        QVERIFY(QDir(m_tmp.path()).mkpath("Übung/Ꮶ"));
        // Both folder names and the file name contain such letters, so every part of the path has
        // to survive the conversion.
        const std::string file = fixture("[system]\r\nwidth=640\r\n", "Übung/Ꮶ/Jörg.sys");
        {
            TIniFile ini(file);
            QCOMPARE(ini.ReadInteger("system", "width", 0), 640LL);
            ini.WriteInteger("system", "top", 7);
        }
        QCOMPARE(contents(file), QByteArray("[system]\r\nwidth=640\r\ntop=7\r\n"));
        const TIniFile again(file);
        QCOMPARE(again.ReadInteger("system", "top", 0), 7LL);
    }

    void releaseWritesNothing()
    {
        // A write would change this content: junk would be dropped and the CR line ends would
        // become CR LF. Equal bytes afterwards therefore prove that nothing was written.
        const QByteArray before("junk\r[s]\ra =  1\r\r");
        const std::string file = fixture(before, "keep.ini");
        {
            TIniFile ini(file);
            QCOMPARE(ini.ReadInteger("s", "a", 0), 1LL);
        }
        QCOMPARE(contents(file), before);
        {
            // Opening and releasing an object on a missing file must not create it.
            TIniFile ini(path("never.ini"));
        }
        QVERIFY(!QFile::exists(m_tmp.filePath("never.ini")));
    }

    void missingFolderCreated()
    {
        const std::string file = path("made/deep/x.ini");
        // Two folder levels are missing, so the write has to create the whole path and not just
        // the last folder.
        TIniFile(file).WriteInteger("s", "a", 1);
        QCOMPARE(contents(file), QByteArray("[s]\r\na=1\r\n"));
    }

    void folderCannotBeCreated()
    {
        // A plain file stands where a folder is needed, so the path below it cannot be made.
        fixture("not a folder", "plain");
        // Creating the object succeeds; the error belongs to the first write.
        TIniFile ini(path("plain/sub/x.ini"));
        // Caught by hand because the message is checked as well as the type.
        try {
            ini.WriteInteger("s", "a", 1);
            // Reached when the write does not throw. QFAIL records the failure and returns from
            // the test.
            QFAIL("no error");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QString("Could not create directory \"%1\"").arg(m_tmp.filePath("plain/sub")));
        }
        // The file in the way must not be removed or emptied to make room for the folder.
        QCOMPARE(contents(path("plain")), QByteArray("not a folder"));
    }

    void folderInPlaceOfFile()
    {
        // The folder is not empty, so the check at the end would notice if the write had cleared
        // it away to put a file there.
        QVERIFY(QDir(m_tmp.path()).mkpath("dir.ini/inside"));
        TIniFile ini(path("dir.ini"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ini.WriteInteger("s", "a", 1));
        QVERIFY(QFileInfo(m_tmp.filePath("dir.ini/inside")).isDir());
    }

    void refusedWrites_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Written as it stands, this value would add a section named evil with a key of its own.
        QTest::newRow("line break in value") << "s"
                                             << "a"
                                             << "1\r\n[evil]\r\nx=2";
        QTest::newRow("line break in key") << "s"
                                           << "a\nb"
                                           << "1";
        QTest::newRow("line break in section") << "s]\n[t"
                                               << "a"
                                               << "1";
        // Lines are split at the first =, so a=b=1 would read back as key a with the value b=1.
        QTest::newRow("= in key") << "s"
                                  << "a=b"
                                  << "1";
        // The line would read back as a comment.
        QTest::newRow("comment key") << "s"
                                     << ";a"
                                     << "1";
        // Key and value together would give the line [a=1], which is a section line. Neither half
        // shows this alone.
        QTest::newRow("section-like key") << "s"
                                          << "[a"
                                          << "1]";
        // Blanks around a name are trimmed on reading, so the key would come back as a.
        QTest::newRow("blank around key") << "s"
                                          << " a"
                                          << "1";
        // An empty key or section name never matches a lookup, so the value could not be read
        // again.
        QTest::newRow("empty key") << "s"
                                   << ""
                                   << "1";
        QTest::newRow("empty section") << ""
                                       << "a"
                                       << "1";
    }

    void refusedWrites()
    {
        // These would read back as other keys or sections (or not at all): refused, file kept.
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QByteArray before("[s]\r\na=0\r\n");
        const std::string file = fixture(before, "refuse.ini");
        TIniFile ini(file);
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            ini.WriteString(section.toStdString(), key.toStdString(), value.toStdString()));
        QCOMPARE(contents(file), before);
        // The object's own content has to be unchanged too, or the refused text could reach the
        // file with the next write.
        QCOMPARE(ini.ReadString("s", "a", ""), std::string("0"));
    }

    void manyKeys()
    {
        // Enough names to make the index grow many times; every key is found, and of the
        // repeated ones always the first.
        QByteArray text;
        // Each value is s * 100 + k with k below 40, so no two sections share one: section 3, key
        // 7 holds 307. A lookup that lands in the wrong place shows at once.
        for (int s = 0; s < 500; ++s) {
            text += "[Section" + QByteArray::number(s) + "]\r\n";
            for (int k = 0; k < 40; ++k)
                text += "Key" + QByteArray::number(k) + " = " + QByteArray::number(s * 100 + k) +
                        "\r\n";
            text += "KEY0=dup\r\n";
        }
        // A late second section of the first name; its Key1 must never hide the original value 1.
        text += "[section0]\r\nKey1=dup\r\n";
        const std::string file = fixture(text, "many.ini");
        TIniFile ini(file);
        // All 20000 keys are looked up in another letter case than the file uses. Key0 also has a
        // later copy holding "dup", which would give the default -1 if it were found.
        for (int s = 0; s < 500; ++s)
            for (int k = 0; k < 40; ++k)
                QCOMPARE(
                    ini.ReadInteger("SECTION" + std::to_string(s), "key" + std::to_string(k), -1),
                    static_cast<long long>(s * 100 + k));
        QCOMPARE(ini.ReadString("section1", "key40", "DEF"), std::string("DEF"));
        // One write adds a key and the next changes an existing one, so the lookup has to stay
        // right after both.
        ini.WriteInteger("Section499", "Key40", 7);
        ini.WriteInteger("Section0", "key0", 8);
        const TIniFile again(file);
        QCOMPARE(again.ReadInteger("section499", "key40", 0), 7LL);
        // The first Key0 was changed, not the KEY0 copy at the end of the section.
        QCOMPARE(again.ReadInteger("section0", "key0", 0), 8LL);
        // Still the value from the first section. Finding the copy would give 0 here, since "dup"
        // is not a number.
        QCOMPARE(again.ReadInteger("section0", "key1", 0), 1LL);
    }
};

// Needs only a core application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
