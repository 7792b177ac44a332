/*
 * Checks how an install folder's text is expanded and which folder names are refused, without
 * creating any folder. Two tables feed the pure functions, whose results are the same on each
 * system: one expands %NAME% through a lookup the test supplies, the other compares the whole
 * refusal text, where an empty string means the folder is accepted. The two remaining tests call
 * the entry points that depend on the running system, and pick their expected result from
 * QSysInfo::productType() at run time.
 */
#include "setupinfo/InstallFolder.h"
#include "setupinfo/SetupDefaults.h"
#include "setupinfo/WindowsFolderName.h"

#include <QDir>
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
    void windowsFolder_data();
    void windowsFolder();
    void folderRuleOfThisSystem();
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
    // The first pair uses up its closing percent sign, so the next one opens a new pair and
    // nothing is left between the two values.
    QTest::newRow("two") << "%LOCALAPPDATA%%LOCALAPPDATA%"
                         << "C:\\Users\\ann\\AppData\\LocalC:\\Users\\ann\\AppData\\Local";
    // A variable set to nothing disappears with its percent signs, while an unknown one stays as
    // written.
    QTest::newRow("set to empty") << "a%Empty%b"
                                  << "ab";
    QTest::newRow("unknown kept") << "%NOPE%\\x"
                                  << "%NOPE%\\x";
    // When NOPE is not found, only its opening percent sign is passed over. The sign after it then
    // opens %LOCALAPPDATA%, which is why the result keeps "%NOPE" without a closing sign.
    QTest::newRow("unknown then known") << "%NOPE%LOCALAPPDATA%"
                                        << "%NOPEC:\\Users\\ann\\AppData\\Local";
    QTest::newRow("lone percent") << "100%\\x"
                                  << "100%\\x";
    QTest::newRow("empty name") << "a%%b"
                                << "a%%b";
    // The lookup gives "%LOCALAPPDATA%" for Loop, a name it also knows, so a second pass over the
    // result would show up here as the C:\Users path.
    QTest::newRow("value not expanded again") << "%Loop%"
                                              << "%LOCALAPPDATA%";
}

void TestSetupDefaults::expand()
{
    QFETCH(QString, text);
    QFETCH(QString, expanded);
    // The return value tells a known name from an unknown one; an empty value alone cannot, since
    // EMPTY is known. Upper-casing the name here is what makes %localappdata% match.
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

void TestSetupDefaults::windowsFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("why"); // the reason after "on Windows: "; empty: accepted
    const QString device = QStringLiteral("\"%1\" is the name of a device on Windows.");
    const QString longName(256, u'n');
    QTest::newRow("device as the folder") << "C:\\nul" << device.arg("nul");
    QTest::newRow("device below") << "C:\\kv\\aux" << device.arg("aux");
    QTest::newRow("device inside") << "C:\\a\\CON\\b" << device.arg("CON");
    QTest::newRow("device with extension") << "C:\\a\\con.txt\\b" << device.arg("con.txt");
    // The part before the dot is "Nul " and counts as the device once its blank is dropped; the
    // message still quotes the whole part.
    QTest::newRow("device, blank before the dot") << "C:\\a\\Nul .x" << device.arg("Nul .x");
    QTest::newRow("numbered device") << "C:/a/com7" << device.arg("com7");
    QTest::newRow("superscript device") << "C:\\a\\LPT\u00B9" << device.arg("LPT\u00B9");
    QTest::newRow("console device") << "C:\\a\\conout$" << device.arg("conout$");
    QTest::newRow("trailing blank") << "C:\\early \\NOSUCH"
                                    << "\"early \" ends in a blank, which Windows drops.";
    QTest::newRow("trailing dot") << "C:\\kv."
                                  << "\"kv.\" ends in a dot, which Windows drops.";
    QTest::newRow("reserved character")
        << "C:\\a\\b?c"
        << "\"b?c\" holds the character ?, which Windows keeps out of names.";
    // The colon after the drive letter is accepted; this one is refused because it stands inside a
    // later part.
    QTest::newRow("stream colon")
        << "C:\\a\\b:c"
        << "\"b:c\" holds the character :, which Windows keeps out of names.";
    QTest::newRow("control character")
        << QStringLiteral("C:\\a\\b\tc") << QStringLiteral("\"b\tc\" holds a control character.");
    // The message quotes just the first 32 characters but gives the full length, 256, one more
    // than the accepted row of 255 below.
    QTest::newRow("over-long name") << "C:\\a\\" + longName
                                    << "the name \"" + longName.left(32) +
                                           "…\" is 256 characters long; Windows takes at most 255.";
    QTest::newRow("unexpanded variable") << "C:\\%TEMP%\\kv"
                                         << "";
    QTest::newRow("plain") << "C:\\Program Files\\Kestrovane \u00DCn\u00EF"
                           << "";
    // A device name must fill the part up to its end or dot: "console" and "nully" merely begin
    // with one.
    QTest::newRow("device name inside a longer name") << "C:\\a\\console\\nully"
                                                      << "";
    QTest::newRow("COM0 is a name") << "C:\\a\\COM0"
                                    << "";
    QTest::newRow("255 characters") << "C:\\a\\" + QString(255, u'n') << "";
    QTest::newRow("trailing separator") << "C:\\a\\b\\"
                                        << "";
    // "." and ".." end in a dot too, but they are steps in the path and so exempt from the
    // trailing dot rule.
    QTest::newRow("steps") << "C:\\a\\..\\b\\."
                           << "";
    // Server and share are skipped: "srv." and "nul" would both be refused as folder names, and
    // checking starts at "kv".
    QTest::newRow("share names are the network's") << "\\\\srv.\\nul\\kv"
                                                   << "";
    QTest::newRow("device below a share") << "\\\\srv\\share\\aux" << device.arg("aux");
    QTest::newRow("long form") << "\\\\?\\C:\\kv\\prn" << device.arg("prn");
    QTest::newRow("long form of a share") << "\\\\?\\UNC\\srv\\nul\\kv"
                                          << "";
}

// The Windows rule is pure: tested here on every system.
void TestSetupDefaults::windowsFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, why);
    // The message quotes the folder with native separators, so "C:/a/com7" appears with
    // backslashes on Windows and as written elsewhere.
    const QString expected =
        why.isEmpty() ? QString()
                      : QStringLiteral("The folder \"%1\" cannot be an install folder on Windows: "
                                       "%2 Choose another name for that part.")
                            .arg(QDir::toNativeSeparators(folder), why);
    QCOMPARE(installfolder::windowsFolderRefusal(folder), expected);
}

// Windows refuses those folders before a run; elsewhere they are plain names.
void TestSetupDefaults::folderRuleOfThisSystem()
{
    const bool windows = QSysInfo::productType() == QLatin1String("windows");
    // Both paths end in "aux", so the differing outcome comes from the system's rule and not from
    // the name.
    const QString folder = windows ? QStringLiteral("C:\\kv\\aux") : QStringLiteral("/srv/kv/aux");
    QCOMPARE(installfolder::refusal(folder).isEmpty(), !windows);
    QCOMPARE(setupdefaults::folderNameRefusal(QStringLiteral("C:\\kv\\nul")).isEmpty(), !windows);
}

QTEST_GUILESS_MAIN(TestSetupDefaults)
#include "tst_setupdefaults.moc"
