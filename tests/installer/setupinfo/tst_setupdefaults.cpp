#include "setupinfo/SetupDefaults.h"

#include <QSysInfo>
#include <QtTest>

// The install folder's per-OS rules: %NAME% expansion (shared, tested everywhere) and what each
// system does with a SetupPath from Setup.info.
class TestSetupDefaults : public QObject
{
    Q_OBJECT
private slots:
    void expand_data();
    void expand();
    void setupPathFromInfo();
};

void TestSetupDefaults::expand_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expanded");
    // Variables: LOCALAPPDATA and Empty are set (Empty to ""), nothing else is.
    QTest::newRow("none") << "c:\\Programs"
                          << "c:\\Programs";
    QTest::newRow("per-user folder") << "%LOCALAPPDATA%\\Programs\\Kestrovane"
                                     << "C:\\Users\\ann\\AppData\\Local\\Programs\\Kestrovane";
    QTest::newRow("name case-blind") << "%localappdata%\\x"
                                     << "C:\\Users\\ann\\AppData\\Local\\x";
    QTest::newRow("two") << "%LOCALAPPDATA%%LOCALAPPDATA%"
                         << "C:\\Users\\ann\\AppData\\LocalC:\\Users\\ann\\AppData\\Local";
    QTest::newRow("set to empty") << "a%Empty%b"
                                  << "ab";
    QTest::newRow("unknown kept") << "%NOPE%\\x"
                                  << "%NOPE%\\x";
    QTest::newRow("unknown then known") << "%NOPE%LOCALAPPDATA%"
                                        << "%NOPEC:\\Users\\ann\\AppData\\Local";
    QTest::newRow("lone percent") << "100%\\x"
                                  << "100%\\x";
    QTest::newRow("empty name") << "a%%b"
                                << "a%%b";
    QTest::newRow("value not expanded again") << "%Loop%"
                                              << "%LOCALAPPDATA%";
}

void TestSetupDefaults::expand()
{
    QFETCH(QString, text);
    QFETCH(QString, expanded);
    const auto lookup = [](const QString& name, QString& value) {
        const QString key = name.toUpper();
        if (key == QLatin1String("LOCALAPPDATA"))
            value = QStringLiteral("C:\\Users\\ann\\AppData\\Local");
        else if (key == QLatin1String("EMPTY"))
            value.clear();
        else if (key == QLatin1String("LOOP"))
            value = QStringLiteral("%LOCALAPPDATA%");
        else
            return false;
        return true;
    };
    QCOMPARE(setupdefaults::expandPercentVariables(text, lookup), expanded);
}

// Windows expands from the process environment; elsewhere '%' is part of a file name.
void TestSetupDefaults::setupPathFromInfo()
{
    qputenv("KV_TEST_FOLDER", "D:\\Apps");
    const QString text = QStringLiteral("%KV_TEST_FOLDER%\\Kestrovane");
    const QString expected = QSysInfo::productType() == QLatin1String("windows")
                                 ? QStringLiteral("D:\\Apps\\Kestrovane")
                                 : text;
    QCOMPARE(setupdefaults::setupPathFromInfo(text), expected);
}

QTEST_GUILESS_MAIN(TestSetupDefaults)
#include "tst_setupdefaults.moc"
