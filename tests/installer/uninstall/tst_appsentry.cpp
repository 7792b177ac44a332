// The entry in the system's list of installed programs, as an install makes it.
#include "uninstall/AppsEntry.h"

#include <QtTest>

// values() compares the fields of one entry with literal text; sizeRoundsUp() varies the byte
// count alone.
class TestAppsEntry : public QObject
{
    Q_OBJECT

    static manifest::Entry file(qint64 size, const QString& path)
    {
        // The initialiser is positional: the leading false marks a file, where the folder entry in
        // values() passes true.
        return manifest::Entry{false, size, {}, path, false, {}};
    }

private slots:
    void values()
    {
        Product product;
        product.appName = "Kestrovane";
        product.companyName = "Morvendal";
        product.version = "1.1.31";
        product.siteUrl = "https://example.org/kestrovane";
        // Ü and the Cherokee Ꮶ share no ANSI code page, so the paths come back intact only if the
        // entry's strings hold UTF-8, which fromStdString() decodes.
        const QString folder = "C:\\Übung\\Ꮶ";
        manifest::Manifest listed;
        listed.entries = {manifest::Entry{true, 0, {}, ".", false, {}},
                          file(2048, "Kestrovane.exe"), file(1, "Kestrovane.clip"),
                          file(1024, "setup.exe")};
        const platform::ProgramEntry e =
            appsEntry(product, folder, "C:\\Übung\\Ꮶ\\setup.exe", "C:\\Übung\\Ꮶ\\Kestrovane.exe",
                      listed, QDate(2026, 3, 7));
        QCOMPARE(e.key, std::string("Morvendal Kestrovane"));
        QCOMPARE(e.displayName, std::string("Kestrovane"));
        QCOMPARE(e.displayVersion, std::string("1.1.31"));
        QCOMPARE(e.publisher, std::string("Morvendal"));
        QCOMPARE(QString::fromStdString(e.installLocation), folder);
        // The quotes are part of the expected value: they keep a path with spaces one argument
        // when the command is run.
        QCOMPARE(QString::fromStdString(e.uninstallString),
                 QString("\"C:\\Übung\\Ꮶ\\setup.exe\" --uninstall"));
        QCOMPARE(QString::fromStdString(e.quietUninstallString),
                 QString("\"C:\\Übung\\Ꮶ\\setup.exe\" --uninstall --silent"));
        QCOMPARE(QString::fromStdString(e.displayIcon), QString("C:\\Übung\\Ꮶ\\Kestrovane.exe,0"));
        QCOMPARE(e.estimatedSizeKb, 4ul); // 3073 bytes; folders count nothing
        // Month and day are padded to two digits: 7 March 2026 gives 20260307, not 202637.
        QCOMPARE(e.installDate, std::string("20260307"));
        QCOMPARE(e.urlInfoAbout, std::string("https://example.org/kestrovane"));
    }

    void sizeRoundsUp_data()
    {
        // QTest needs the streamed values to match the column types, hence the qint64() casts and
        // ul suffixes in the rows.
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<unsigned long>("kb");
        QTest::newRow("nothing") << qint64(0) << 0ul;
        QTest::newRow("one byte") << qint64(1) << 1ul;
        QTest::newRow("one KB") << qint64(1024) << 1ul;
        QTest::newRow("just over") << qint64(1025) << 2ul;
        // 19922944 bytes divide by 1024 to exactly 19456, so rounding adds nothing.
        QTest::newRow("19 MB") << qint64(19) * 1024 * 1024 << 19456ul;
    }

    void sizeRoundsUp()
    {
        QFETCH(qint64, bytes);
        manifest::Manifest listed;
        listed.entries = {file(bytes, "a")};
        QTEST(appsEntry(Product{}, "f", "s", "s", listed, QDate(2026, 1, 1)).estimatedSizeKb, "kb");
    }
};

QTEST_GUILESS_MAIN(TestAppsEntry)
#include "tst_appsentry.moc"
