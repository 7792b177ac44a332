// The POSIX install records: the store under the config folder, its keys, values and failures.

#include "PosixTestHome.h"

namespace posix = platform::posix;
using namespace posixtest;

namespace {

// Given with a leading backslash, as callers pass it. In the store the section header stands
// without it: [SOFTWARE\...].
const std::string keyPath = "\\SOFTWARE\\Morvendal\\No Name";
const std::string valueName = "No NameSetupPath";

} // namespace

// Each test works on the store through platform::createInstallRecord, or writes the file by hand
// where it needs a form that writeRecord does not produce. Three outcomes are kept apart: a false
// return for a key that is absent or cannot be created, true with an empty text for an absent
// value, and an exception for a value of another type or one that cannot be stored.
class TestPosixRecords : public PosixHomeTest
{
    Q_OBJECT
private slots:
    void init() { makeHome(); }

    void recordRoundTrip_data();
    void recordRoundTrip();
    void absentKeyAndValue();
    void emptySectionIsAKey();
    void keyPathIgnoresLetterCase();
    void otherTypeIsRefused_data();
    void otherTypeIsRefused();
    void otherRecordsAndCommentsKept();
    void storePlaceAndMode();
    void relativeConfigHomeIsIgnored();
    void everyWriteWrites();
    void keyCannotBeCreated_data();
    void keyCannotBeCreated();
    void writeRefused();
};

// The rows hold text that collides with the syntax of the file: quotes, line breaks, brackets, '='
// and ';'. A new way of escaping has to bring each of them back unchanged, in keys and value names
// as well as in values.
void TestPosixRecords::recordRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    const QString key = QString::fromStdString(keyPath);
    const QString name = QString::fromStdString(valueName);
    QTest::newRow("defaults") << key << name << "/home/user/My App";
    QTest::newRow("empty value") << key << name << "";
    // Blanks at the ends are easily lost when a line is trimmed on reading, so they must be
    // protected on writing.
    QTest::newRow("blanks at the ends") << key << name << "  /opt/app \t";
    QTest::newRow("value in quotes") << key << name << "\"/opt/app\"";
    QTest::newRow("one quote") << key << name << "\"";
    // A raw line break would end the entry and turn the rest of the value into a line of its own.
    QTest::newRow("line breaks") << key << name << "/opt/a\nb\r\nc";
    QTest::newRow("percent signs") << key << name << "/opt/100%25 %zz%";
    // Stored as a string, this text must come back as a string. The same characters written into
    // the file without quotes are refused as a number, see otherTypeIsRefused.
    QTest::newRow("looks like a number") << key << name << "dword:0000002a";
    QTest::newRow("looks like the escape") << key << name << "SZ:%41";
    QTest::newRow("equals and semicolons") << key << name << "a=b;c";
    QTest::newRow("non-ASCII") << QString::fromUtf8("\\SOFTWARE\\Société 😀\\אפליקציה")
                               << QString::fromUtf8("אפליקציהSetupPath")
                               << QString::fromUtf8("/home/ü/תיקייה 😀");
    QTest::newRow("brackets in key") << "\\SOFTWARE\\[Co]\\App]"
                                     << "AppSetupPath"
                                     << "/x";
    QTest::newRow("percent in key") << "\\SOFTWARE\\100% Soft\\App"
                                    << "100% AppSetupPath"
                                    << "/x";
    // The name starts with a blank and then has characters that open a comment, open a section or
    // end a name in an INI file.
    QTest::newRow("awkward value names") << key << " ;[a=b] "
                                         << "/x";
    QTest::newRow("comment-like value name") << key << ";x"
                                             << "/x";
    // An empty name is the default value of a key in registry terms, and must work like any other
    // name.
    QTest::newRow("default value") << key << ""
                                   << "/x";
}

void TestPosixRecords::recordRoundTrip()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, value);

    const auto p = platform::createInstallRecord();
    QVERIFY(p->writeRecord(key.toStdString(), name.toStdString(), value.toStdString()));
    // Filled beforehand, so that a read which reports success without setting the text fails, even
    // in the row whose value is empty.
    std::string read = "stale";
    // A second object does the reading, so the value has to come from the file and not from
    // something the writer remembered.
    const auto fresh = platform::createInstallRecord();
    QVERIFY(fresh->readRecord(key.toStdString(), name.toStdString(), read));
    QCOMPARE(QString::fromStdString(read), value);
    // No other key or value appeared.
    QVERIFY(!fresh->readRecord(key.toStdString() + "\\Sub", name.toStdString(), read));
}

void TestPosixRecords::absentKeyAndValue()
{
    const auto p = platform::createInstallRecord();
    std::string value = "unchanged";
    QVERIFY(!p->readRecord(keyPath, valueName, value)); // no store file at all
    QVERIFY(!QFileInfo::exists(store()));               // reading creates nothing

    QVERIFY(p->writeRecord(keyPath, "Other", "/x"));
    // True here means that the key exists. The absent value is reported as empty text, which
    // replaces the "unchanged" set above.
    QVERIFY(p->readRecord(keyPath, valueName, value)); // key present, value absent
    QCOMPARE(value, std::string());
    QVERIFY(!p->readRecord("\\SOFTWARE\\Morvendal\\Another", valueName, value));
    // Only a path that has a section of its own counts as a key; being the beginning of a longer
    // one is not enough.
    QVERIFY(!p->readRecord("\\SOFTWARE\\Morvendal", valueName, value)); // a parent is no key
}

void TestPosixRecords::emptySectionIsAKey()
{
    QVERIFY(QDir().mkpath(m_config + "/kestrovane-setup"));
    // A header with no entries below it. The key exists, so reading gives true and an empty value,
    // the same as for a key with other values.
    QVERIFY(writeFile(store(), "[SOFTWARE\\Morvendal\\No Name]\n"));
    const auto p = platform::createInstallRecord();
    std::string value = "stale";
    QVERIFY(p->readRecord(keyPath, valueName, value));
    QCOMPARE(value, std::string());
}

// Registry keys and value names ignore the case of their letters.
void TestPosixRecords::keyPathIgnoresLetterCase()
{
    const auto p = platform::createInstallRecord();
    QVERIFY(p->writeRecord(keyPath, valueName, "/first"));
    QVERIFY(p->writeRecord("\\software\\MORVENDAL\\no name", "NO NAMEsetuppath", "/second"));
    std::string value;
    QVERIFY(p->readRecord(keyPath, valueName, value));
    QCOMPARE(value, std::string("/second"));
    // The search itself is case-sensitive, so a count of 1 shows that the header kept the spelling
    // of the first write. Had the second spelling replaced it, the count would be 0.
    QCOMPARE(readFile(store()).count("[SOFTWARE"), 1);
}

// A type tag counts only without quotes and in its exact form. "hex(7):" is a tag, but "hex(x):"
// has no number in the parentheses and stays text, as does "c:" in a drive path.
void TestPosixRecords::otherTypeIsRefused_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("isString");
    QTest::addColumn<QString>("expected");

    QTest::newRow("dword") << QByteArray("dword:0000002a") << false << "";
    QTest::newRow("qword, capitals") << QByteArray("QWORD:2a") << false << "";
    QTest::newRow("binary") << QByteArray("hex:01,02") << false << "";
    QTest::newRow("typed binary") << QByteArray("hex(7):41,00,00,00") << false << "";
    QTest::newRow("plain text") << QByteArray("/opt/app") << true << "/opt/app";
    // The quotes are removed, and the blanks inside them belong to the value.
    QTest::newRow("quoted text") << QByteArray("\" /opt/app \"") << true << " /opt/app ";
    QTest::newRow("not a type tag") << QByteArray("hex(x):1") << true << "hex(x):1";
    QTest::newRow("drive letter") << QByteArray("c:\\MyApp") << true << "c:\\MyApp";
}

// Values written by hand (or by another tool) in the typed forms of exported registry files.
void TestPosixRecords::otherTypeIsRefused()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, isString);
    QFETCH(QString, expected);

    QVERIFY(QDir().mkpath(m_config + "/kestrovane-setup"));
    QVERIFY(writeFile(store(),
                      "[SOFTWARE\\Morvendal\\No Name]\r\nNo NameSetupPath=" + stored + "\r\n"));
    const auto p = platform::createInstallRecord();
    std::string value;
    if (isString) {
        QVERIFY(p->readRecord(keyPath, valueName, value));
        QCOMPARE(QString::fromStdString(value), expected);
    } else {
        // A value of another type throws instead of returning false, so a caller can tell it from
        // a key that does not exist.
        QCOMPARE(thrownMessage([&] { p->readRecord(keyPath, valueName, value); }),
                 QString("Invalid registry data type: \"No NameSetupPath\""));
    }
}

void TestPosixRecords::otherRecordsAndCommentsKept()
{
    const auto p = platform::createInstallRecord();
    QVERIFY(p->writeRecord(keyPath, valueName, "/one"));
    QVERIFY(p->writeRecord("\\SOFTWARE\\Other\\App", "AppSetupPath", "/two"));
    // Written after another section was added, so replacing a value in the first section must
    // leave the second one whole.
    QVERIFY(p->writeRecord(keyPath, valueName, "/three"));
    std::string value;
    QVERIFY(p->readRecord("\\SOFTWARE\\Other\\App", "AppSetupPath", value));
    QCOMPARE(value, std::string("/two"));
    QVERIFY(p->readRecord(keyPath, valueName, value));
    QCOMPARE(value, std::string("/three"));
    // The file says what it is, and reads as the README describes it.
    const QByteArray text = readFile(store());
    QVERIFY2(text.startsWith("; "), text.constData());
    // Fixes the exact form on disk: header without the leading backslash, value in quotes, lines
    // ended by a carriage return and a line feed.
    QVERIFY2(text.contains("[SOFTWARE\\Morvendal\\No Name]\r\nNo NameSetupPath=\"/three\"\r\n"),
             text.constData());
}

void TestPosixRecords::storePlaceAndMode()
{
    QCOMPARE(posix::recordStoreFile(), store());
    const auto p = platform::createInstallRecord();
    QVERIFY(p->writeRecord(keyPath, valueName, "/x"));
    QVERIFY(QFileInfo(store()).isFile());
    QCOMPARE(modeOf(store()), mode_t(0600));
    // The folder is closed to others as well; 0700 adds the x bit that its owner needs to enter
    // it.
    QCOMPARE(modeOf(m_config + "/kestrovane-setup"), mode_t(0700));

    // A store opened up by hand is closed again by the next write.
    QVERIFY(::chmod(QFile::encodeName(store()).constData(), 0644) == 0);
    QVERIFY(p->writeRecord(keyPath, valueName, "/y"));
    QCOMPARE(modeOf(store()), mode_t(0600));
}

void TestPosixRecords::relativeConfigHomeIsIgnored()
{
    // A relative path would move the store with the working folder. It is treated as if the
    // variable were not set, hence the same expected path in both checks.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    QCOMPARE(posix::recordStoreFile(), m_home + "/.config/kestrovane-setup/install-records.ini");
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(posix::recordStoreFile(), m_home + "/.config/kestrovane-setup/install-records.ini");
}

// Writing only when the value differs is the caller's rule: every call rewrites the store.
void TestPosixRecords::everyWriteWrites()
{
    const auto p = platform::createInstallRecord();
    QVERIFY(p->writeRecord(keyPath, valueName, "/same"));
    struct stat before = {};
    QCOMPARE(::stat(QFile::encodeName(store()).constData(), &before), 0);
    QVERIFY(p->writeRecord(keyPath, valueName, "/same"));
    struct stat after = {};
    QCOMPARE(::stat(QFile::encodeName(store()).constData(), &after), 0);
    // A file rewritten in place would keep its inode number. A new file moved over the old one has
    // another, because both exist at the same moment.
    QVERIFY(before.st_ino != after.st_ino); // replaced by a new file
}

void TestPosixRecords::keyCannotBeCreated_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::newRow("file in place of the config folder") << "config";
    QTest::newRow("file in place of the store folder") << "config/kestrovane-setup";
}

void TestPosixRecords::keyCannotBeCreated()
{
    QFETCH(QString, blocker);
    const QString path = m_tmp->filePath(blocker);
    // Clears whatever folder is at that path so that a file can take its place. When nothing is
    // there, this does nothing, so it serves both rows.
    QDir(path).removeRecursively();
    QVERIFY(writeFile(path, "not a folder"));

    const auto p = platform::createInstallRecord();
    // Failing to create the key is a plain false, while in writeRefused, where the key's folder
    // can be made but the value not stored, the call throws.
    QVERIFY(!p->writeRecord(keyPath, valueName, "/x"));
    // The file in the way belongs to somebody else and must not be removed or overwritten to make
    // room.
    QCOMPARE(readFile(path), QByteArray("not a folder"));
    std::string value;
    QVERIFY(!p->readRecord(keyPath, valueName, value));
}

void TestPosixRecords::writeRefused()
{
    // mkpath also creates the parent folder, so only the last step, putting the store file in
    // place, can fail.
    QVERIFY(QDir().mkpath(store())); // a folder where the store file should be
    const auto p = platform::createInstallRecord();
    QCOMPARE(thrownMessage([&] { p->writeRecord(keyPath, valueName, "/x"); }),
             QString("Failed to set data for value \"No NameSetupPath\""));
    QVERIFY(QFileInfo(store()).isDir());
}

// The test class is defined in this source file, so its moc output has to be included below for
// the program to link.
QTEST_MAIN(TestPosixRecords)
#include "tst_posixrecords.moc"
