// The one name rule: its case folding is Unicode simple case folding (Qt's table, code point by
// code point), its keys are the names the unpacker writes, and the author's check and the run
// refuse the same archives, by the same line.
#include "UnzipFixtures.h"
#include "unzip/archive/ArchiveCheck.h"
#include "unzip/archive/NameRule.h"

using namespace unzipfixtures;

class TestNameRule : public QObject
{
    Q_OBJECT

private slots:
    // Simple folding maps one code point to one: "ß" stays (full folding would give "ss"), and
    // the capital "ẞ" folds to it.
    void foldingIsQtsSimpleFolding()
    {
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (unpack::foldCase(c) != QChar::toCaseFolded(c))
                QFAIL(qPrintable(QString("U+%1 folds to U+%2, Qt says U+%3")
                                     .arg(unsigned(c), 4, 16, QChar('0'))
                                     .arg(unsigned(unpack::foldCase(c)), 4, 16, QChar('0'))
                                     .arg(unsigned(QChar::toCaseFolded(c)), 4, 16, QChar('0'))));
        }
    }

    void keys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ignoresCase");
        QTest::addColumn<QString>("key");
        QTest::newRow("bsdtar's ./x") << "./readme.txt" << false << "readme.txt";
        QTest::newRow("a//x") << "a//x" << false << "a/x";
        QTest::newRow("a\\x") << "a\\x" << false << "a/x";
        QTest::newRow("a folder") << "./Docs/" << false << "Docs";
        QTest::newRow("case kept on a disk that keeps it") << "Übung.txt" << false << "Übung.txt";
        QTest::newRow("Ü folded") << "Übung.txt" << true << "übung.txt";
        QTest::newRow("ẞ folds to ß") << "STRAẞE" << true << "straße";
        QTest::newRow("ß stays ß") << "straße" << true << "straße";
        QTest::newRow("final sigma") << "ΟΔΟΣ/ὀδός" << true << "οδοσ/ὀδόσ";
        QTest::newRow("Cherokee folds to its capitals") << "ꮶira" << true << "Ꮶira";
        QTest::newRow("refused: ..") << "a/../../x" << false << "";
    }

    void keys()
    {
        QFETCH(QString, name);
        QFETCH(bool, ignoresCase);
        QFETCH(QString, key);
        QCOMPARE(QString::fromStdString(unpack::nameKey(name.toStdString(), ignoresCase)), key);
    }

    // Bytes that are not UTF-8 are compared as they are, never dropped or merged.
    void notUtf8()
    {
        QCOMPARE(unpack::foldCase(std::string("A\xff\xc3(Z")), std::string("a\xff\xc3(z"));
    }

    void checkAndRun_data()
    {
        QTest::addColumn<Items>("items");
        QTest::addColumn<QString>("refused"); // the first line of both; empty: both pass
        const std::string longName(256, 'n');
        QTest::newRow("Docs/a.txt beside DOCS/b.txt")
            << Items{{"Docs/a.txt", "a"}, {"DOCS/b.txt", "b"}}
            << "Cannot unzip item \"DOCS/\" : duplicate name.";
        QTest::newRow("a name of 256 characters")
            << Items{{"ok.txt", "a"}, {longName, "b"}}
            << QString("Cannot unzip item \"%1\" : the name is too long.")
                   .arg(QString::fromStdString(longName));
        std::string umlauts;
        for (int i = 0; i < 200; ++i)
            umlauts += "\xc3\x9c"; // 200 UTF-16 units, 400 bytes: too long for Linux
        QTest::newRow("200 Ü: 400 bytes")
            << Items{{"dir/" + umlauts, "b"}}
            << QString("Cannot unzip item \"dir/%1\" : the name is too long.")
                   .arg(QString(200, QChar(0xdc)));
        QTest::newRow("255 characters") << Items{{std::string(255, 'n'), "b"}} << "";
        QTest::newRow("Übung.txt beside übung.txt")
            << Items{{"Übung.txt", "one"}, {"übung.txt", "two"}}
            << "Cannot unzip item \"übung.txt\" : duplicate name.";
        QTest::newRow("ẞ beside ß") << Items{{"STRAẞE.txt", "one"}, {"straße.txt", "two"}}
                                    << "Cannot unzip item \"straße.txt\" : duplicate name.";
        QTest::newRow("ß beside ss: two names")
            << Items{{"straße.txt", "one"}, {"strasse.txt", "two"}} << "";
        QTest::newRow("bsdtar's ./ names") << Items{{"./", "", Kind::Folder},
                                                    {"./readme.txt", "r"},
                                                    {"./bin/", "", Kind::Folder},
                                                    {"./bin/tool", "t"}}
                                           << "";
        QTest::newRow("./x beside x")
            << Items{{"x", "one"}, {"./x", "two"}} << "Cannot unzip item \"./x\" : duplicate name.";
    }

    // The author's check calls the run's own checks: for each archive both refuse, with the same
    // first line, or both pass. The run here is the strictest one: a Windows disk that ignores
    // case, as the check assumes.
    void checkAndRun()
    {
        QFETCH(Items, items);
        QFETCH(QString, refused);
        Sandbox s;
        writeZip(s.archive(), items);
        const std::vector<std::string> lines =
            unpack::checkArchive(QFile::encodeName(s.archive()).toStdString());
        auto disk = std::make_unique<FakeDisk>();
        disk->blind = true;
        disk->windows = true;
        const QString run = QString::fromStdString(unzip(s.archive(), s.out(), 0, std::move(disk)));
        QCOMPARE(run, refused);
        QCOMPARE(lines.empty() ? QString() : QString::fromStdString(lines.front()), refused);
        if (!refused.isEmpty())
            QCOMPARE(listTree(s.out()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestNameRule)
#include "tst_namerule.moc"
