// The clip editor's file: read in the INI reader's encodings, saved back without touching bytes
// the user did not change.

#include "files/ClipText.h"

#include <QStringEncoder>
#include <QtTest>

#include <stdexcept>

namespace {

QByteArray utf16(const QString& text, bool littleEndian)
{
    QStringEncoder encoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                           QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

std::string bytes(const QByteArray& b)
{
    // The size is passed along because UTF-16 text has zero bytes in it; a string made from the
    // pointer alone would end at the first one.
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

} // namespace

class TestClipText : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
};

void TestClipText::roundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shown"); // the memo's text after reading
    QTest::addColumn<QString>("from");  // an edit: the first `from` replaced by `to`
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("saved"); // empty with `refused`: the save is refused
    QTest::addColumn<bool>("refused");

    const QString words = QStringLiteral("[Commands]\r\nhi=text;ünï ✓ 𝄞\r\n");
    const QString wordsShown = QStringLiteral("[Commands]\nhi=text;ünï ✓ 𝄞\n");
    const QByteArray latin1 = "[Commands]\r\ncaf\xE9=text;caf\xE9\r\nok=text;fine\r\n";

    QTest::newRow("UTF-8") << words.toUtf8() << wordsShown << ""
                           << "" << words.toUtf8() << false;
    QTest::newRow("UTF-8, mark kept") << "\xEF\xBB\xBF" + words.toUtf8() << wordsShown << ""
                                      << ""
                                      << "\xEF\xBB\xBF" + words.toUtf8() << false;
    QTest::newRow("UTF-16 LE") << utf16(words, true) << wordsShown << ""
                               << "" << utf16(words, true) << false;
    QTest::newRow("UTF-16 BE") << utf16(words, false) << wordsShown << ""
                               << "" << utf16(words, false) << false;
    QTest::newRow("UTF-16 LE, edited")
        << utf16(words, true) << wordsShown << "hi="
        << "hey=" << utf16("[Commands]\r\nhey=text;ünï ✓ 𝄞\r\n", true) << false;
    // Saving changes two things here without any edit: the LF becomes CR LF, and the last line
    // gets the break it lacked.
    QTest::newRow("UTF-16 LF only, written with CR LF") << utf16("a\nb", true) << "a\nb\n"
                                                        << ""
                                                        << "" << utf16("a\r\nb\r\n", true) << false;
    // When the memo is emptied the byte order mark goes as well, so the file is left with no bytes
    // at all.
    QTest::newRow("empty memo after a mark")
        << utf16(words, true) << wordsShown << wordsShown << "" << QByteArray() << false;
    QTest::newRow("empty memo after a UTF-8 mark") << "\xEF\xBB\xBF" + words.toUtf8() << wordsShown
                                                   << wordsShown << "" << QByteArray() << false;
    // A lone 0xE9 is not valid UTF-8, so the memo shows U+FFFD for it. Saving must bring back the
    // line's own byte, not the three bytes of U+FFFD.
    QTest::newRow("not UTF-8, untouched")
        << latin1 << QStringLiteral("[Commands]\ncaf\uFFFD=text;caf\uFFFD\nok=text;fine\n") << ""
        << "" << latin1 << false;
    // Lines are handled one by one: the untouched one keeps its 0xE9, while the edited one is
    // written as UTF-8, where "è" is C3 A8. The saved file then holds both.
    QTest::newRow("not UTF-8, another line edited")
        << latin1 << QStringLiteral("[Commands]\ncaf\uFFFD=text;caf\uFFFD\nok=text;fine\n")
        << "fine"
        << "très bien"
        << QByteArray("[Commands]\r\ncaf\xE9=text;caf\xE9\r\nok=text;tr\xC3\xA8s bien\r\n")
        << false;
    // The edited line still shows U+FFFD but no longer matches a line that was read, so the byte
    // behind it cannot be told. The save is refused rather than the byte lost.
    QTest::newRow("not UTF-8, its line edited")
        << latin1 << QStringLiteral("[Commands]\ncaf\uFFFD=text;caf\uFFFD\nok=text;fine\n")
        << "=text;"
        << "=site;" << QByteArray() << true;
    // The copy shows the same text as the one line read, whose bytes serve for both.
    QTest::newRow("not UTF-8, its line copied")
        << QByteArray("x\xE9\r\n") << QStringLiteral("x\uFFFD\n") << "x\uFFFD\n"
        << "x\uFFFD\nx\uFFFD\n"
        << QByteArray("x\xE9\r\nx\xE9\r\n") << false;
    QTest::newRow("not UTF-8, alike lines kept in order")
        << QByteArray("x\xE9\r\nx\xE8\r\n") << QStringLiteral("x\uFFFD\nx\uFFFD\n") << ""
        << "" << QByteArray("x\xE9\r\nx\xE8\r\n") << false;
    // The line left may be the one with 0xE9 or the one with 0xE8, and the shown text cannot tell
    // which, so the save is refused. With both still there, as in the row above, their order
    // decides.
    QTest::newRow("not UTF-8, one of alike lines removed")
        << QByteArray("x\xE9\r\nx\xE8\r\n") << QStringLiteral("x\uFFFD\nx\uFFFD\n") << "x\uFFFD\n"
        << "" << QByteArray() << true;
    // Both lines show U+FFFD, one from its real three bytes and one from an invalid 0xFF; each is
    // written as it was read.
    QTest::newRow("not UTF-8, a real U+FFFD beside it")
        << QByteArray("a\xEF\xBF\xBD\r\nb\xFF\r\n") << QStringLiteral("a\uFFFD\nb\uFFFD\n") << ""
        << "" << QByteArray("a\xEF\xBF\xBD\r\nb\xFF\r\n") << false;
    // The byte left over shows as U+FFFD and stays between "b" and the added break. The expected
    // bytes are given with their length, 7, since the literal holds zeros.
    QTest::newRow("UTF-16 with an odd last byte")
        << utf16("a\r\nb", true) + "x" << QStringLiteral("a\nb\uFFFD\n") << "a"
        << "c" << utf16("c\r\n", true) + QByteArray("b\0x\r\0\n\0", 7) << false;
    QTest::newRow("UTF-16 with a lone surrogate, untouched")
        << utf16(QStringLiteral("k=text;") + QChar(0xD800) + "\r\nz\r\n", true)
        << QStringLiteral("k=text;\uFFFD\nz\n") << "z"
        << "y" << utf16(QStringLiteral("k=text;") + QChar(0xD800) + "\r\ny\r\n", true) << false;
}

void TestClipText::roundTrip()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, shown);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, saved);
    QFETCH(bool, refused);

    ClipText clip;
    QString text = clip.read(bytes(file));
    QCOMPARE(text, shown);
    if (!from.isEmpty()) {
        const qsizetype at = text.indexOf(from);
        QVERIFY(at >= 0);
        text.replace(at, from.size(), to);
    }
    try {
        // The path comes back in the refusal's message. A runtime_error is the refusal itself, so
        // a row that expects bytes fails with that text.
        const std::string out = clip.bytesFor(text, "/nowhere/Kestrovane.clip");
        QVERIFY2(!refused, "the save went through");
        QCOMPARE(QByteArray::fromStdString(out), saved);
    } catch (const std::runtime_error& e) {
        QVERIFY2(refused, e.what());
        QVERIFY2(
            QByteArray(e.what()).startsWith("Unable to save file \"/nowhere/Kestrovane.clip\": "),
            e.what());
    }
}

QTEST_MAIN(TestClipText)
#include "tst_cliptext.moc"
