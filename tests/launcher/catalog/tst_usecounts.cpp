// The use counts: how their file keeps them, how they fade, how many it keeps.
#include "catalog/UseCounts.h"

#include "TextFile.h"

#include <QtTest>
#include <stdexcept>

namespace {

// A whole number of seconds, because the file keeps times in seconds and a fraction would be lost
// between save and load.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);

// QVERIFY returns from the function it stands in, which must therefore be void; a failure here
// leaves this helper, not the calling test. QFile closes at the end of the scope, so the bytes are
// written before load() opens the file.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Each test builds its own UseCounts, and those that touch a file use a temporary folder of their
// own. The counts are filled by record(), written by save() and read into a second object by
// load(); weight(), ranAfter() and size() then show what survived.
class TestUseCounts : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Kestrovane.use");
        ranking::UseCounts uses;
        uses.record("fi", "program:firefox.desktop", kNow.addDays(-40));
        // A second use of the same key from another text adds to the one item but is remembered as
        // a typed text of its own. That is why three records give a size of 2.
        uses.record("fire", "program:firefox.desktop", kNow.addDays(-3));
        uses.record("G", "clip:g", kNow.addSecs(-17));
        uses.save(path);
        ranking::UseCounts back;
        back.record("x", "clip:gone", kNow); // load replaces what was there
        back.load(path);
        QCOMPARE(back.size(), std::size_t(2));
        for (const QString key : {"program:firefox.desktop", "clip:g", "clip:none"})
            QCOMPARE(back.weight(key, kNow), uses.weight(key, kNow)); // exactly
        QVERIFY(back.ranAfter("fi", "program:firefox.desktop"));
        // Typed texts are matched without regard to case, both when asked in capitals and, as with
        // "G" below, when recorded in them.
        QVERIFY(back.ranAfter("FIRE", "program:firefox.desktop"));
        QVERIFY(back.ranAfter("g", "clip:g"));
        QVERIFY(!back.ranAfter("x", "clip:gone"));
        // "f" begins both recorded texts, but a typed text must match as a whole.
        QVERIFY(!back.ranAfter("f", "program:firefox.desktop"));
        // A person can read it.
        const QString text = QString::fromUtf8(textfile::readBytes(path.toStdString()));
        QVERIFY(text.contains("[items]\r\n"));
        QVERIFY(text.contains("clip:g=1;" + QString::number(kNow.toSecsSinceEpoch() - 17) + ";1"));
        QVERIFY(text.contains("[typed]\r\n"));
        // The text recorded as "G" is written in small letters, and the lines end in CR LF.
        QVERIFY(text.contains("\r\ng=clip:g\r\n"));
    }

    // The weight halves every 30 days, so after d days one use weighs 0.5 to the power d/30. A key
    // that was never recorded weighs 0 and is no error.
    void halfLife()
    {
        ranking::UseCounts uses;
        uses.record("k", "clip:k", kNow);
        QCOMPARE(uses.weight("clip:k", kNow), 1.0);
        QCOMPARE(uses.weight("clip:k", kNow.addDays(30)), 0.5);
        QCOMPARE(uses.weight("clip:k", kNow.addDays(60)), 0.25);
        uses.record("k", "clip:k", kNow.addDays(30)); // decays to 0.5, then adds one
        QCOMPARE(uses.weight("clip:k", kNow.addDays(30)), 1.5);
        // The sum fades as one number from the latest use on: 1.5 halves to 0.75 in the next 30
        // days.
        QCOMPARE(uses.weight("clip:k", kNow.addDays(60)), 0.75);
        QCOMPARE(uses.weight("clip:other", kNow), 0.0);
    }

    // Covers the limit of 1000 items from both sides: the weakest go first, but the item just
    // recorded is spared even when it is the weakest.
    void keepsTheStrongest()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Kestrovane.use");
        ranking::UseCounts uses;
        // One item an hour, the oldest first: the first five are the weakest.
        for (int i = 0; i < 1005; ++i)
            uses.record("t" + QString::number(i), "clip:" + QString::number(i),
                        kNow.addSecs(-3600 * (1005 - i)));
        // Item 0 is 1005 hours old and item 1004 one hour. Five more than the limit means that
        // items 0 to 4 are dropped, and item 5 is the oldest one left.
        QCOMPARE(uses.size(), std::size_t(1000));
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(uses.weight("clip:" + QString::number(i), kNow), 0.0);
            // The memory of what a typed text ran goes together with the item it points to.
            QVERIFY(!uses.ranAfter("t" + QString::number(i), "clip:" + QString::number(i)));
        }
        QVERIFY(uses.weight("clip:5", kNow) > 0);
        QVERIFY(uses.ranAfter("t5", "clip:5"));
        // What just ran stays, even when everything else ran more.
        for (int i = 5; i < 1005; ++i)
            uses.record("t", "clip:" + QString::number(i), kNow);
        // At kNow a use 400 days old weighs about 0.0001, far less than any other item, so plain
        // dropping by weight would remove it at once.
        uses.record("new", "clip:new", kNow.addDays(-400));
        QCOMPARE(uses.size(), std::size_t(1000));
        QVERIFY(uses.ranAfter("new", "clip:new"));
        uses.save(path);
        ranking::UseCounts back;
        back.load(path);
        QCOMPARE(back.size(), std::size_t(1000));
    }

    // Each key holds something that has a meaning in the file, such as the = after a key, the ;
    // between numbers, a section header or a line break. "%41%" must come back as these four
    // characters and not be taken for an escape.
    void hostileKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("equals") << "a=b";
        QTest::newRow("semicolons") << "x;1;2";
        QTest::newRow("a section") << "[items]";
        QTest::newRow("a section after a break") << "k\r\n[typed]\r\nz=y";
        QTest::newRow("escape-like") << "%41%";
        QTest::newRow("blanks at the ends") << "  lead and trail \t";
        QTest::newRow("a comment") << "#c";
        QTest::newRow("control characters") << QString("a") + QChar(1) + QChar(0x7F) + "b";
        QTest::newRow("beyond ASCII") << QString::fromUtf8("größer ✓ \u2028 x");
    }
    void hostileKeys()
    {
        QFETCH(QString, key);
        QTemporaryDir dir;
        const QString path = dir.filePath("Kestrovane.use");
        ranking::UseCounts uses;
        // The key serves as item and as typed text, so it has to survive in both sections. The
        // plain record after it shows that its neighbours are not damaged either.
        uses.record(key, key, kNow);
        uses.record("plain", "clip:plain", kNow);
        uses.save(path);
        // Two headers, two items, two typed texts: the key broke no line.
        QCOMPARE(textfile::readLines(path.toStdString()).lines.size(), std::size_t(6));
        ranking::UseCounts back;
        back.load(path);
        QCOMPARE(back.size(), std::size_t(2));
        QCOMPARE(back.weight(key, kNow), 1.0);
        QVERIFY(back.ranAfter(key, key));
        QVERIFY(back.ranAfter("plain", "clip:plain"));
    }

    void unreadableReadsEmpty_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // null: no file; "dir": a folder of that name
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("a folder") << QByteArray("dir");
        // The length is given because the bytes begin with a zero, at which a plain C string would
        // end: 3 bytes, 7 for [items] and 3 more make 13.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe[items]\x00=\x01", 13);
        // Each line breaks a different rule: a time that is no number, two numbers instead of
        // three, a first number of 0, and nan. None of them may become an item.
        QTest::newRow("bad numbers") << QByteArray("[items]\nk=1;x;1\nj=1;2\nz=0;5;1\nn=1;5;nan\n");
        QTest::newRow("items outside a section") << QByteArray("k=1;5;1\n[other]\nj=1;5;1\n");
    }
    void unreadableReadsEmpty()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath("Kestrovane.use");
        // A folder in place of the file makes opening fail although the path exists. For null
        // bytes nothing is created at all, so the file is missing.
        if (bytes == "dir")
            QVERIFY(QDir(dir.path()).mkdir("Kestrovane.use"));
        else if (!bytes.isNull())
            write(path, bytes);
        ranking::UseCounts uses;
        // Recorded before loading, to show that an unreadable file leaves the object empty and
        // does not keep the old counts.
        uses.record("a", "clip:a", kNow);
        uses.load(path);
        QCOMPARE(uses.size(), std::size_t(0));
        QVERIFY(!uses.ranAfter("a", "clip:a"));
    }

    // Saving does not create the missing parent folder. Unlike load(), which turns trouble into
    // empty counts, save() reports it with an exception the caller has to handle.
    void saveFailureThrows()
    {
        QTemporaryDir dir;
        ranking::UseCounts uses;
        uses.record("a", "clip:a", kNow);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 uses.save(dir.filePath("no such folder/Kestrovane.use")));
    }
};

QTEST_APPLESS_MAIN(TestUseCounts)
#include "tst_usecounts.moc"
