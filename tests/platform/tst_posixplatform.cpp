/*
 * Exercises PosixPlatform and the helpers in platform::posix against throwaway folders: the
 * install record store, desktop shortcuts, the user name, and opening programs, documents and
 * addresses. Before each test or data row, init() makes a new home and config folder and points
 * the environment at them, so the tests start without records or a desktop folder. Record and
 * shortcut tests act through PosixPlatform and then inspect the files' text, mode or inode.
 * Opening tests put their own programs on PATH and catch addresses with UrlSink. PATH belongs to
 * the whole process, so a test that changes it also restores it.
 */
#include "posix/PosixPlatform.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>
#include <sys/stat.h>

using platform::PosixPlatform;
namespace posix = platform::posix;

namespace {

// The leading backslash belongs to the key path callers pass; the section name in the store file
// has none, as the tests that write the file by hand show.
const std::string keyPath = "\\SOFTWARE\\Morvendal\\No Name";
const std::string valueName = "No NameSetupPath";

// The parent folder must exist already, since opening a file does not create it. A short write
// counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that is missing and one that is empty both give an empty array, which lets the polling
// tests call this before the file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives the permission bits without the file type. A path that cannot be examined gives 0, which
// matches none of the modes expected here.
mode_t modeOf(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Runs a call that must throw std::runtime_error; returns its message.
template <class F> QString thrownMessage(F f)
{
    // An exception of another type is not caught and goes on to the test framework.
    try {
        f();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    // A visible text instead of an empty one, so that a failed comparison says plainly that the
    // call did not throw.
    return QStringLiteral("<nothing thrown>");
}

} // namespace

// Receives the addresses that QDesktopServices hands to the handler of a test scheme.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    // The opening test expects these in the order of its calls, so new entries go at the end.
    QList<QUrl> urls;
public slots:
    // The handler is looked up by name at run time through Qt's meta-object system, which is why
    // this must stay a slot called "open".
    void open(const QUrl& url) { urls << url; }
};

// The slots share state through the three members below, which init() sets anew. What one test
// writes is therefore out of reach for the next, and the tests can run singly or in another order.
class TestPosixPlatform : public QObject
{
    Q_OBJECT
private slots:
    void init();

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

    void execQuoting_data();
    void execQuoting();
    void desktopEntryText();
    void desktopEntryRefusesControlCharacters();
    void shortcutWrittenAndReplaced();
    void shortcutNameWithSeparator();
    void shortcutFailuresAreQuiet();
    void desktopFolderFromUserDirs();
    void desktopFolderFromEnvironment();

    void userName();
    void shellOpenDecision_data();
    void shellOpenDecision();
    void documentUrl_data();
    void documentUrl();
    void desktopHandlesScheme_data();
    void desktopHandlesScheme();
    void openDocumentHandsOverTheAddress();
    void shellOpenStartsWithoutArguments();
    void hangingLookupHoldsNothing();

private:
    // QTemporaryDir deletes its folder with everything in it when it is destroyed, so replacing
    // the object also clears up after the previous test.
    QScopedPointer<QTemporaryDir> tmp_;
    QString home_;
    QString config_;
    // Built from config_ and not asked of the code under test, so that storePlaceAndMode() can
    // compare two independent answers.
    QString store() const { return config_ + "/kestrovane-setup/install-records.ini"; }
};

// Every test gets its own home and config folder.
void TestPosixPlatform::init()
{
    tmp_.reset(new QTemporaryDir);
    QVERIFY(tmp_->isValid());
    home_ = tmp_->filePath("home");
    config_ = tmp_->filePath("config");
    // No Desktop folder is made here; the shortcut tests that need one create it, and
    // shortcutFailuresAreQuiet() relies on its absence.
    QVERIFY(QDir().mkpath(home_));
    QVERIFY(QDir().mkpath(config_));
    qputenv("HOME", QFile::encodeName(home_));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_));
    // A value inherited from the user's session could lead the shortcut tests to the real desktop.
    qunsetenv("XDG_DESKTOP_DIR");
}

// The values are picked to clash with the syntax of the store file: quotes, blanks, line breaks,
// brackets, comment signs and type tags all have to come back unchanged.
void TestPosixPlatform::recordRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    const QString key = QString::fromStdString(keyPath);
    const QString name = QString::fromStdString(valueName);
    QTest::newRow("defaults") << key << name << "/home/user/My App";
    QTest::newRow("empty value") << key << name << "";
    // Blanks at the ends are significant, so a reader that trims the text after '=' would lose
    // them.
    QTest::newRow("blanks at the ends") << key << name << "  /opt/app \t";
    QTest::newRow("value in quotes") << key << name << "\"/opt/app\"";
    QTest::newRow("one quote") << key << name << "\"";
    // Written as it stands, a line break would end the entry and turn the rest of the value into
    // further lines of the file.
    QTest::newRow("line breaks") << key << name << "/opt/a\nb\r\nc";
    // "%25" is part of the value: decoding it on the way back would give "/opt/100% %zz%".
    QTest::newRow("percent signs") << key << name << "/opt/100%25 %zz%";
    // A string that merely looks like a typed value must be stored so that it reads back as a
    // string, while the same text unquoted in the file is refused in otherTypeIsRefused().
    QTest::newRow("looks like a number") << key << name << "dword:0000002a";
    QTest::newRow("looks like the escape") << key << name << "SZ:%41";
    QTest::newRow("equals and semicolons") << key << name << "a=b;c";
    QTest::newRow("non-ASCII") << QString::fromUtf8("\\SOFTWARE\\Société 😀\\אפליקציה")
                               << QString::fromUtf8("אפליקציהSetupPath")
                               << QString::fromUtf8("/home/ü/תיקייה 😀");
    // The key holds a ']' before its end, so the section name cannot simply stop at the first one.
    QTest::newRow("brackets in key") << "\\SOFTWARE\\[Co]\\App]"
                                     << "AppSetupPath"
                                     << "/x";
    QTest::newRow("percent in key") << "\\SOFTWARE\\100% Soft\\App"
                                    << "100% AppSetupPath"
                                    << "/x";
    // The name has blanks at both ends and contains ';', '[' and '=', so it cannot go into the
    // file as it is without being misread.
    QTest::newRow("awkward value names") << key << " ;[a=b] "
                                         << "/x";
    // A line beginning with ';' would be a comment, and the record would then be gone when read.
    QTest::newRow("comment-like value name") << key << ";x"
                                             << "/x";
    // An empty value name is allowed and stands for the default value of the key.
    QTest::newRow("default value") << key << ""
                                   << "/x";
}

void TestPosixPlatform::recordRoundTrip()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, value);

    PosixPlatform p;
    QVERIFY(p.writeRecord(key.toStdString(), name.toStdString(), value.toStdString()));
    // Starting from another text shows that readRecord() sets the result, which matters most for
    // the row with the empty value.
    std::string read = "stale";
    // A second object does the reading, so the value has to come from the file and not from
    // anything the writer remembers.
    PosixPlatform fresh;
    QVERIFY(fresh.readRecord(key.toStdString(), name.toStdString(), read));
    QCOMPARE(QString::fromStdString(read), value);
    // No other key or value appeared.
    QVERIFY(!fresh.readRecord(key.toStdString() + "\\Sub", name.toStdString(), read));
}

// Separates two kinds of absence: a missing key gives false, while a present key without the value
// gives true and an empty string.
void TestPosixPlatform::absentKeyAndValue()
{
    PosixPlatform p;
    std::string value = "unchanged";
    QVERIFY(!p.readRecord(keyPath, valueName, value)); // no store file at all
    QVERIFY(!QFileInfo::exists(store()));              // reading creates nothing

    // Writing another value creates the key itself, which the following read then finds without
    // the wanted value.
    QVERIFY(p.writeRecord(keyPath, "Other", "/x"));
    QVERIFY(p.readRecord(keyPath, valueName, value)); // key present, value absent
    // The earlier text is cleared, so a caller does not take an old value for a stored one.
    QCOMPARE(value, std::string());
    QVERIFY(!p.readRecord("\\SOFTWARE\\Morvendal\\Another", valueName, value));
    QVERIFY(!p.readRecord("\\SOFTWARE\\Morvendal", valueName, value)); // a parent is no key
}

void TestPosixPlatform::emptySectionIsAKey()
{
    QVERIFY(QDir().mkpath(config_ + "/kestrovane-setup"));
    // The section line has no entries below it. The header alone makes the key exist, with the
    // value reported as empty.
    QVERIFY(writeFile(store(), "[SOFTWARE\\Morvendal\\No Name]\n"));
    PosixPlatform p;
    std::string value = "stale";
    QVERIFY(p.readRecord(keyPath, valueName, value));
    QCOMPARE(value, std::string());
}

// Registry keys and value names ignore the case of their letters.
void TestPosixPlatform::keyPathIgnoresLetterCase()
{
    PosixPlatform p;
    QVERIFY(p.writeRecord(keyPath, valueName, "/first"));
    // Key and value name both differ from the first write in letter case alone, so this must
    // replace "/first" and not add a record.
    QVERIFY(p.writeRecord("\\software\\MORVENDAL\\no name", "NO NAMEsetuppath", "/second"));
    std::string value;
    QVERIFY(p.readRecord(keyPath, valueName, value));
    QCOMPARE(value, std::string("/second"));
    // This count is case-sensitive: the section is still there once in the spelling of the first
    // write.
    QCOMPARE(readFile(store()).count("[SOFTWARE"), 1);
}

// The stored text goes into the file without further quoting, so these rows fix how the reader
// tells typed values from strings.
void TestPosixPlatform::otherTypeIsRefused_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("isString");
    QTest::addColumn<QString>("expected");

    QTest::newRow("dword") << QByteArray("dword:0000002a") << false << "";
    // The type tag is recognised whatever the case of its letters.
    QTest::newRow("qword, capitals") << QByteArray("QWORD:2a") << false << "";
    QTest::newRow("binary") << QByteArray("hex:01,02") << false << "";
    QTest::newRow("typed binary") << QByteArray("hex(7):41,00,00,00") << false << "";
    QTest::newRow("plain text") << QByteArray("/opt/app") << true << "/opt/app";
    // The outer quotes are removed and the blanks inside them are kept, whereas in the row above
    // the text needs no quotes.
    QTest::newRow("quoted text") << QByteArray("\" /opt/app \"") << true << " /opt/app ";
    // The tag needs a valid type in the brackets; with "x" there, the text is taken as an ordinary
    // string.
    QTest::newRow("not a type tag") << QByteArray("hex(x):1") << true << "hex(x):1";
    // A colon after a word does not by itself make a type tag, so a path with a drive letter stays
    // a string.
    QTest::newRow("drive letter") << QByteArray("c:\\MyApp") << true << "c:\\MyApp";
}

// Values written by hand (or by another tool) in the typed forms of exported registry files.
void TestPosixPlatform::otherTypeIsRefused()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, isString);
    QFETCH(QString, expected);

    QVERIFY(QDir().mkpath(config_ + "/kestrovane-setup"));
    QVERIFY(writeFile(store(),
                      "[SOFTWARE\\Morvendal\\No Name]\r\nNo NameSetupPath=" + stored + "\r\n"));
    PosixPlatform p;
    std::string value;
    if (isString) {
        QVERIFY(p.readRecord(keyPath, valueName, value));
        QCOMPARE(QString::fromStdString(value), expected);
    } else {
        // A value of another type throws and does not return false, so callers can tell it from a
        // missing key. The message names the value.
        QCOMPARE(thrownMessage([&] { p.readRecord(keyPath, valueName, value); }),
                 QString("Invalid registry data type: \"No NameSetupPath\""));
    }
}

void TestPosixPlatform::otherRecordsAndCommentsKept()
{
    PosixPlatform p;
    QVERIFY(p.writeRecord(keyPath, valueName, "/one"));
    QVERIFY(p.writeRecord("\\SOFTWARE\\Other\\App", "AppSetupPath", "/two"));
    // The first record is rewritten after a second key was added, so the write has to carry the
    // other section over and leave it intact.
    QVERIFY(p.writeRecord(keyPath, valueName, "/three"));
    std::string value;
    QVERIFY(p.readRecord("\\SOFTWARE\\Other\\App", "AppSetupPath", value));
    QCOMPARE(value, std::string("/two"));
    QVERIFY(p.readRecord(keyPath, valueName, value));
    QCOMPARE(value, std::string("/three"));
    // The file says what it is, and reads as the README describes it.
    const QByteArray text = readFile(store());
    QVERIFY2(text.startsWith("; "), text.constData());
    // Pins the layout: the section without a leading backslash, the name as it is, the value in
    // double quotes, and a carriage return and line feed at the ends. The new value stands
    // directly below its section, so no old entry remains before it.
    QVERIFY2(text.contains("[SOFTWARE\\Morvendal\\No Name]\r\nNo NameSetupPath=\"/three\"\r\n"),
             text.constData());
}

void TestPosixPlatform::storePlaceAndMode()
{
    // The path is known before the store exists, and asking for it needs no earlier write.
    QCOMPARE(posix::recordStoreFile(), store());
    PosixPlatform p;
    QVERIFY(p.writeRecord(keyPath, valueName, "/x"));
    QVERIFY(QFileInfo(store()).isFile());
    // Read and write for the owner alone; the folder checked next also has the owner's x bit,
    // without which it could not be entered.
    QCOMPARE(modeOf(store()), mode_t(0600));
    QCOMPARE(modeOf(config_ + "/kestrovane-setup"), mode_t(0700));

    // A store opened up by hand is closed again by the next write.
    QVERIFY(::chmod(QFile::encodeName(store()).constData(), 0644) == 0);
    QVERIFY(p.writeRecord(keyPath, valueName, "/y"));
    QCOMPARE(modeOf(store()), mode_t(0600));
}

// A relative path would depend on the current folder, so it is treated like an unset variable and
// the store falls back to .config under the home folder.
void TestPosixPlatform::relativeConfigHomeIsIgnored()
{
    qputenv("XDG_CONFIG_HOME", "relative/config");
    QCOMPARE(posix::recordStoreFile(), home_ + "/.config/kestrovane-setup/install-records.ini");
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(posix::recordStoreFile(), home_ + "/.config/kestrovane-setup/install-records.ini");
}

// Writing only when the value differs is the caller's rule: every call rewrites the store.
void TestPosixPlatform::everyWriteWrites()
{
    PosixPlatform p;
    QVERIFY(p.writeRecord(keyPath, valueName, "/same"));
    struct stat before = {};
    QCOMPARE(::stat(QFile::encodeName(store()).constData(), &before), 0);
    QVERIFY(p.writeRecord(keyPath, valueName, "/same"));
    struct stat after = {};
    QCOMPARE(::stat(QFile::encodeName(store()).constData(), &after), 0);
    // A file rewritten in place would keep its inode number, so a different one shows that a new
    // file took over the name.
    QVERIFY(before.st_ino != after.st_ino); // replaced by a new file
}

// The rows block two levels of the path: the config folder itself, and the folder inside it that
// holds the store.
void TestPosixPlatform::keyCannotBeCreated_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::newRow("file in place of the config folder") << "config";
    QTest::newRow("file in place of the store folder") << "config/kestrovane-setup";
}

void TestPosixPlatform::keyCannotBeCreated()
{
    QFETCH(QString, blocker);
    const QString path = tmp_->filePath(blocker);
    // In the first row init() has already made this folder, and it must go before a file can take
    // its name. In the second row there is nothing to remove.
    QDir(path).removeRecursively();
    QVERIFY(writeFile(path, "not a folder"));

    PosixPlatform p;
    // A folder that cannot be made gives false, not an exception; writeRefused() covers the
    // failure that throws.
    QVERIFY(!p.writeRecord(keyPath, valueName, "/x"));
    // The file in the way is left alone, neither deleted nor replaced to make room.
    QCOMPARE(readFile(path), QByteArray("not a folder"));
    std::string value;
    // With no way to reach a store, reading reports the key as missing and does not throw.
    QVERIFY(!p.readRecord(keyPath, valueName, value));
}

void TestPosixPlatform::writeRefused()
{
    // mkpath() also creates the parent folder, so the write gets as far as the store file and
    // fails there. That late failure throws, in contrast to keyCannotBeCreated().
    QVERIFY(QDir().mkpath(store())); // a folder where the store file should be
    PosixPlatform p;
    QCOMPARE(thrownMessage([&] { p.writeRecord(keyPath, valueName, "/x"); }),
             QString("Failed to set data for value \"No NameSetupPath\""));
    QVERIFY(QFileInfo(store()).isDir());
}

// Two layers of escaping apply in turn: the Exec quoting puts a backslash before a double quote,
// backtick, dollar sign or backslash, and the string rules of desktop files then double each
// backslash.
void TestPosixPlatform::execQuoting_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("exec");

    QTest::newRow("plain") << "/opt/app/MyApp"
                           << "\"/opt/app/MyApp\"";
    QTest::newRow("blanks") << "/home/u/My Apps/My App"
                            << "\"/home/u/My Apps/My App\"";
    // The quote first becomes \" and then \\", which the C++ literal below spells with five
    // backslashes and a quote.
    QTest::newRow("double quote") << "/opt/a\"b/app"
                                  << "\"/opt/a\\\\\"b/app\"";
    QTest::newRow("dollar") << "/opt/$HOME/app"
                            << "\"/opt/\\\\$HOME/app\"";
    QTest::newRow("backtick") << "/opt/`id`/app"
                              << "\"/opt/\\\\`id\\\\`/app\"";
    // One backslash becomes two from the quoting and four from the string rules.
    QTest::newRow("backslash") << "/opt/a\\b/app"
                               << "\"/opt/a\\\\\\\\b/app\"";
    // A single percent sign would begin a field code such as %f, so it is doubled; backslashes
    // play no part here.
    QTest::newRow("percent") << "/opt/100%/%f"
                             << "\"/opt/100%%/%%f\"";
    // These characters lose their special meaning inside double quotes, so they pass through
    // unchanged.
    QTest::newRow("shell characters") << "/opt/a;b|c&d'e>f<g*h?i#j(k)~"
                                      << "\"/opt/a;b|c&d'e>f<g*h?i#j(k)~\"";
    QTest::newRow("double separator") << "/home/u//MyApp"
                                      << "\"/home/u//MyApp\"";
    // Here the second layer works alone: tab and newline become \t and \n with one backslash each.
    QTest::newRow("tab and newline") << "/opt/a\tb\nc"
                                     << "\"/opt/a\\tb\\nc\"";
    // An empty target still yields a pair of quotes, so the argument does not vanish.
    QTest::newRow("empty") << ""
                           << "\"\"";
}

void TestPosixPlatform::execQuoting()
{
    QFETCH(QString, target);
    QFETCH(QString, exec);
    QCOMPARE(posix::quoteExecArgument(target), exec);
}

void TestPosixPlatform::desktopEntryText()
{
    // The arguments exercise the fields differently: quotes in the target, blanks at both ends of
    // the name, and a backslash in the comment.
    const QByteArray text =
        posix::desktopEntry("/home/u/My \"Apps\"/MyApp", QString::fromUtf8(" Ünïcode App "),
                            QString::fromUtf8("Ünïcode App\\desc"));
    // Blanks at the ends become \s because readers of the format would otherwise trim them. Path
    // holds the target up to and including its last separator and keeps its quotes plain, since it
    // is no command line and gets the string escaping alone.
    QCOMPARE(text, QString::fromUtf8("[Desktop Entry]\n"
                                     "Type=Application\n"
                                     "Name=\\sÜnïcode App\\s\n"
                                     "Comment=Ünïcode App\\\\desc\n"
                                     "Exec=\"/home/u/My \\\\\"Apps\\\\\"/MyApp\"\n"
                                     "Path=/home/u/My \"Apps\"/\n"
                                     "Terminal=false\n")
                       .toUtf8());
    // Without a separator in the target there is no working folder to give.
    QVERIFY(!posix::desktopEntry("MyApp", "A", "A").contains("Path="));
}

void TestPosixPlatform::desktopEntryRefusesControlCharacters()
{
    // Tab and newline have an escape in this format, but these characters do not, so the whole
    // entry is refused with an empty text. The three calls put one into the target, the name and
    // the comment in turn.
    QVERIFY(posix::desktopEntry("/opt/a\x01/app", "A", "A").isEmpty());
    QVERIFY(posix::desktopEntry("/opt/app", "A\x1b", "A").isEmpty());
    QVERIFY(posix::desktopEntry("/opt/app", "A", QStringLiteral("A\x7f")).isEmpty());
}

void TestPosixPlatform::shortcutWrittenAndReplaced()
{
    const QString desktop = home_ + "/Desktop";
    QVERIFY(QDir().mkpath(desktop));
    PosixPlatform p;
    QCOMPARE(QString::fromStdString(p.desktopFolder()), desktop);

    // The double separator is there on purpose: it has to reach both Exec and Path without being
    // tidied to one.
    p.createDesktopShortcut("/home/u/My App//MyApp", "No Name", "No Name");
    const QString file = desktop + "/No Name.desktop";
    QCOMPARE(readFile(file), posix::desktopEntry("/home/u/My App//MyApp", "No Name", "No Name"));
    QVERIFY(readFile(file).contains("Exec=\"/home/u/My App//MyApp\"\nPath=/home/u/My App//\n"));
    // The x bits are checked as well as the text, and again after the replacement, because a new
    // file would not have them by default.
    QCOMPARE(modeOf(file), mode_t(0755));

    // The same name leads to the same file, so the second call replaces the entry with its new
    // target and comment.
    p.createDesktopShortcut("/opt/other/MyApp", "No Name", "Other");
    QVERIFY(readFile(file).contains("Exec=\"/opt/other/MyApp\"\n"));
    QVERIFY(readFile(file).contains("Comment=Other\n"));
    QCOMPARE(modeOf(file), mode_t(0755));
    // Hidden entries are listed too, so a temporary file left behind by the replacement would show
    // up.
    QCOMPARE(QDir(desktop).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"No Name.desktop"});
}

// A name with a separator cannot name a file in the desktop folder: nothing is written.
void TestPosixPlatform::shortcutNameWithSeparator()
{
    const QString desktop = home_ + "/Desktop";
    // The folder "sub" exists, so writing "sub/inner.desktop" would succeed if the name were
    // simply appended to the desktop path.
    QVERIFY(QDir().mkpath(desktop + "/sub"));
    PosixPlatform p;
    // Joined to the desktop path, this name would lead one level up to escaped.desktop in the home
    // folder, which is checked below.
    p.createDesktopShortcut("/opt/app/MyApp", "../escaped", "x");
    p.createDesktopShortcut("/opt/app/MyApp", "sub/inner", "x");
    QVERIFY(!QFileInfo::exists(home_ + "/escaped.desktop"));
    QVERIFY(QDir(desktop + "/sub").isEmpty());
    QCOMPARE(QDir(desktop).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(posix::shortcutFile(desktop, "a/b"), QString());
    // A name that begins with dots is fine as long as it has no separator, and a folder that
    // already ends in one does not get a second.
    QCOMPARE(posix::shortcutFile(desktop + "/", "..x"), desktop + "/..x.desktop");
}

void TestPosixPlatform::shortcutFailuresAreQuiet()
{
    PosixPlatform p;
    // No desktop folder: nothing written, nothing created, nothing thrown.
    p.createDesktopShortcut("/opt/app/MyApp", "No Name", "No Name");
    // The missing desktop folder must not be created as a side effect of the attempt.
    QVERIFY(!QFileInfo::exists(home_ + "/Desktop"));
    // A folder where the shortcut file should be stays as it is.
    QVERIFY(QDir().mkpath(home_ + "/Desktop/No Name.desktop"));
    p.createDesktopShortcut("/opt/app/MyApp", "No Name", "No Name");
    // The folder occupying the file's name survives, so a failed replacement does not clear the
    // way by deleting it.
    QVERIFY(QFileInfo(home_ + "/Desktop/No Name.desktop").isDir());
    // A control character the format cannot carry.
    p.createDesktopShortcut("/opt/app\x01/MyApp", "Other", "Other");
    QVERIFY(!QFileInfo::exists(home_ + "/Desktop/Other.desktop"));
}

void TestPosixPlatform::desktopFolderFromUserDirs()
{
    QVERIFY(writeFile(config_ + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"));
    // Both sources are set, and the entry in user-dirs.dirs is expected to win over the
    // environment variable.
    qputenv("XDG_DESKTOP_DIR", QFile::encodeName(tmp_->filePath("ignored")));
    PosixPlatform p;
    // The folder does not exist yet at this point, so the look-up reports the configured path
    // without checking it. "$HOME" in the entry has been replaced by the home folder.
    QCOMPARE(QString::fromStdString(p.desktopFolder()), home_ + "/Schreibtisch");
    QVERIFY(QDir().mkpath(home_ + "/Schreibtisch"));
    p.createDesktopShortcut("/opt/app/MyApp", QString::fromUtf8("Ärger").toStdString(), "d");
    QVERIFY(QFileInfo::exists(home_ + QString::fromUtf8("/Schreibtisch/Ärger.desktop")));
}

void TestPosixPlatform::desktopFolderFromEnvironment()
{
    // No user-dirs.dirs was written in this test, so the variable decides.
    qputenv("XDG_DESKTOP_DIR", QFile::encodeName(tmp_->filePath("desk")));
    QCOMPARE(QString::fromStdString(PosixPlatform().desktopFolder()), tmp_->filePath("desk"));
    qputenv("XDG_DESKTOP_DIR", "relative");
    // A relative value is passed over and the result is Desktop under the home folder, even though
    // that folder is missing.
    QCOMPARE(QString::fromStdString(PosixPlatform().desktopFolder()), home_ + "/Desktop");
}

void TestPosixPlatform::userName()
{
    std::string name;
    QVERIFY(PosixPlatform().userName(name));
    QVERIFY(!name.empty());
    // The search covers the full length of the string, so a terminator included in the name by
    // mistake would be found.
    QVERIFY(name.find('\0') == std::string::npos);
}

namespace {

// The schemes the tests' desktop has handlers for, besides the web and mail ones.
bool testHandled(const QString& scheme)
{
    // Passed to the decision functions in place of a real desktop query, so those tests do not
    // depend on what is installed.
    return scheme == "https" || scheme == "mailto" || scheme == "kvknown";
}

// Files of the open decisions, under root: programs, documents and a folder.
bool makeOpenFixture(const QString& root)
{
    struct File
    {
        const char* name;
        QByteArray bytes;
        mode_t mode;
    };
    // Both elf files share these bytes, which leaves their mode as the difference that decides
    // between starting and opening.
    const QByteArray elfHead = QByteArray::fromHex("7f454c46020101");
    const File files[] = {
        {"bin dir/tool", "#!/bin/sh\n", 0755},
        {"bin dir/kvtool", "#!/bin/sh\n", 0755},
        {"notes.txt", "text", 0644},
        {"report.txt", "text from a FAT disk, where every file has x bits", 0755},
        {"elf", elfHead, 0755},
        {"elf without x", elfHead, 0644},
    };
    if (!QDir().mkpath(root + "/bin dir"))
        return false;
    for (const File& f : files) {
        const QString path = root + '/' + f.name;
        // The write has to come first, as chmod() needs an existing file; the first failure ends
        // the fixture.
        if (!writeFile(path, f.bytes) || ::chmod(QFile::encodeName(path).constData(), f.mode) != 0)
            return false;
    }
    return true;
}

// A stand-in for xdg-mime first on PATH: it knows a handler for "kvtest" and "kvknown" only.
QString makeXdgMimeStub(const QString& folder)
{
    const QString stub = folder + "/xdg-mime";
    // The exit codes differ on purpose: 4 for an unknown scheme, 2 for a request other than "query
    // default". In the first case "$3" is, for example, "x-scheme-handler/kvnone".
    const QByteArray script =
        "#!/bin/sh\n"
        "[ \"$1 $2\" = \"query default\" ] || exit 2\n"
        "case \"$3\" in\n"
        "x-scheme-handler/kvtest|x-scheme-handler/kvknown) echo kv.desktop;;\n"
        "*) exit 4;;\n"
        "esac\n";
    if (!QDir().mkpath(folder) || !writeFile(stub, script) ||
        ::chmod(QFile::encodeName(stub).constData(), 0755) != 0)
        return {};
    // The folder is returned and not the script's path, since that is what goes into PATH.
    return folder;
}

} // namespace

void TestPosixPlatform::shellOpenDecision_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target"); // program path, or the URL's text

    using A = posix::OpenAction;
    QTest::newRow("empty") << "" << int(A::Nothing) << "";
    // The path contains a blank, so the text must not be split there into a program and an
    // argument.
    QTest::newRow("executable path") << "@/bin dir/tool" << int(A::Start) << "@/bin dir/tool";
    QTest::newRow("ELF program") << "@/elf" << int(A::Start) << "@/elf";
    QTest::newRow("name on PATH") << "kvtool" << int(A::Start) << "@/bin dir/kvtool";
    QTest::newRow("name not on PATH, no address guessed")
        << "kv-no-such-program" << int(A::Nothing) << "";
    QTest::newRow("typo") << "fierfox" << int(A::Nothing) << "";
    QTest::newRow("host name, no address guessed") << "example.org" << int(A::Nothing) << "";
    QTest::newRow("www, no address guessed") << "www.example.org" << int(A::Nothing) << "";
    QTest::newRow("a shell line is no program") << "sh -c 'touch x'" << int(A::Nothing) << "";
    QTest::newRow("document") << "@/notes.txt" << int(A::Open) << "file://@/notes.txt";
    QTest::newRow("document with x bits")
        << "@/report.txt" << int(A::Open) << "file://@/report.txt";
    QTest::newRow("program without x bits")
        << "@/elf without x" << int(A::Open) << "file://@/elf without x";
    // The x bits on a folder mean that it may be entered, so they must not turn it into a program.
    QTest::newRow("folder, even with x bits") << "@/bin dir" << int(A::Open) << "file://@/bin dir";
    QTest::newRow("missing path") << "@/kvtool" << int(A::Nothing) << "";
    QTest::newRow("missing document") << "/no/such/report.txt" << int(A::Nothing) << "";
    // QUrl accepts the blank and encodes it, as the expected "%20" shows.
    QTest::newRow("address") << "https://example.org/a b" << int(A::Open)
                             << "https://example.org/a%20b";
    QTest::newRow("mail") << "mailto:someone@example.org" << int(A::Open)
                          << "mailto:someone@example.org";
    // The scheme is compared without regard to case and comes back in lower case.
    QTest::newRow("scheme with a handler") << "KVKnown:thing" << int(A::Open) << "kvknown:thing";
    QTest::newRow("scheme without a handler") << "kvnone:thing" << int(A::Nothing) << "";
    QTest::newRow("file address") << "file://@/notes.txt" << int(A::Open) << "file://@/notes.txt";
    QTest::newRow("file address, missing") << "file:///no/such/file" << int(A::Nothing) << "";
}

void TestPosixPlatform::shellOpenDecision()
{
    QFETCH(QString, command);
    QFETCH(int, kind);
    QFETCH(QString, target);

    const QString root = tmp_->path();
    QVERIFY(makeOpenFixture(root));
    const QByteArray oldPath = qgetenv("PATH");
    // "bin dir" goes first, so its kvtool is found ahead of any program of that name elsewhere on
    // the machine.
    qputenv("PATH", QFile::encodeName(root + "/bin dir") + ":" + oldPath);
    const posix::OpenAction action =
        posix::decideShellOpen(command.replace('@', root), testHandled);
    // The checks below can leave the function early, so the environment is put back before them.
    qputenv("PATH", oldPath);

    target.replace('@', root);
    QCOMPARE(int(action.kind), kind);
    if (kind == posix::OpenAction::Start)
        QCOMPARE(action.program, target);
    // Comparing as QUrl and not as text lets "elf without x" match although the blanks may be
    // encoded.
    if (kind == posix::OpenAction::Open)
        QCOMPARE(action.url, QUrl(target));
}

void TestPosixPlatform::documentUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url"); // empty: refused

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("web address") << "https://example.org/x?y=1"
                                 << "https://example.org/x?y=1";
    QTest::newRow("www") << "www.example.org/a"
                         << "http://www.example.org/a";
    QTest::newRow("WWW in capitals") << "WWW.Example.org"
                                     << "http://www.example.org";
    // In contrast to the www rows above, a host name alone is not completed, since it could as
    // well be a mistyped file name.
    QTest::newRow("bare host is refused") << "example.org"
                                          << "";
    QTest::newRow("a word is refused") << "nosuchword"
                                       << "";
    QTest::newRow("existing file") << "@/doc one.txt"
                                   << "file://@/doc one.txt";
    // A lone '@' becomes the temporary folder itself, so folders are accepted like files.
    QTest::newRow("existing folder") << "@"
                                     << "file://@";
    QTest::newRow("non-ASCII file")
        << QString::fromUtf8("@/מסמך.txt") << QString::fromUtf8("file://@/מסמך.txt");
    QTest::newRow("missing file") << "/no/such/file.txt"
                                  << "";
    QTest::newRow("file address") << "file://@/doc%20one.txt"
                                  << "file://@/doc one.txt";
    QTest::newRow("file address, missing") << "file:///no/such/file.txt"
                                           << "";
    // The path after the host exists on this machine, so ignoring the host would wrongly open the
    // local file.
    QTest::newRow("file address of another host") << "file://server/@/doc%20one.txt"
                                                  << "";
    QTest::newRow("mail") << "mailto:someone@example.org"
                          << "mailto:someone@example.org";
    QTest::newRow("scheme with a handler") << "kvknown:a/b"
                                           << "kvknown:a/b";
    QTest::newRow("scheme without a handler") << "kvnone:a/b"
                                              << "";
    // Everything before the colon parses as a scheme, here "localhost", and is refused because no
    // handler is known for it.
    QTest::newRow("host and port is no scheme the desktop knows") << "localhost:8080"
                                                                  << "";
}

void TestPosixPlatform::documentUrl()
{
    QFETCH(QString, text);
    QFETCH(QString, url);
    QVERIFY(writeFile(tmp_->filePath("doc one.txt"), "x"));
    QVERIFY(writeFile(tmp_->filePath(QString::fromUtf8("מסמך.txt")), "x"));
    // replace() changes the row's local copy and returns it, so the rows themselves keep their
    // '@'.
    const QUrl got = posix::documentUrl(text.replace('@', tmp_->path()), testHandled);
    if (url.isEmpty())
        QVERIFY2(!got.isValid(), qPrintable(got.toString()));
    else
        QCOMPARE(got, QUrl(url.replace('@', tmp_->path())));
}

void TestPosixPlatform::desktopHandlesScheme_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("withRegistry"); // xdg-mime on PATH
    QTest::addColumn<bool>("handled");

    QTest::newRow("web") << "https" << false << true;
    QTest::newRow("mail") << "mailto" << false << true;
    QTest::newRow("registered") << "kvknown" << true << true;
    QTest::newRow("not registered") << "kvnone" << true << false;
    // The same scheme is handled in an earlier row; without xdg-mime the answer turns to false and
    // not to an error.
    QTest::newRow("no registry to ask") << "kvknown" << false << false;
}

void TestPosixPlatform::desktopHandlesScheme()
{
    QFETCH(QString, scheme);
    QFETCH(bool, withRegistry);
    QFETCH(bool, handled);
    const QString stubs = makeXdgMimeStub(tmp_->filePath("stubs"));
    QVERIFY(!stubs.isEmpty());
    const QByteArray oldPath = qgetenv("PATH");
    // Without the registry, PATH names the empty home folder, so no xdg-mime can be found there,
    // not even one of the system.
    qputenv("PATH", QFile::encodeName(withRegistry ? stubs : tmp_->filePath("home")));
    const bool got = posix::desktopHandlesScheme(scheme);
    qputenv("PATH", oldPath);
    QCOMPARE(got, handled);
}

// Accepted texts reach the handler; refused ones never do.
void TestPosixPlatform::openDocumentHandsOverTheAddress()
{
    const QString stubs = makeXdgMimeStub(tmp_->filePath("stubs"));
    QVERIFY(!stubs.isEmpty());
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(stubs) + ":" + oldPath);
    QVERIFY(makeOpenFixture(tmp_->path()));
    UrlSink sink;
    // Collects what must not be passed on, so a wrong hand-over shows up as a recorded address and
    // not as a window on the screen.
    UrlSink refused;
    QDesktopServices::setUrlHandler("kvtest", &sink, "open");
    // The file handler also keeps report.txt from being opened in a real viewer.
    QDesktopServices::setUrlHandler("file", &sink, "open");
    QDesktopServices::setUrlHandler("kvnone", &refused, "open");
    QDesktopServices::setUrlHandler("http", &refused, "open");
    PosixPlatform p;
    QVERIFY(!p.openDocument(""));
    QVERIFY(p.openDocument("kvtest:some/thing"));
    p.shellOpen("kvtest:other");
    // The x bits on this file do not make it a program, so its address arrives at the file handler
    // as the third entry.
    p.shellOpen(tmp_->filePath("report.txt").toStdString());
    QVERIFY(!p.openDocument("kvnone:some/thing"));
    QVERIFY(!p.openDocument("nosuchword"));
    p.shellOpen("kvnone:other");
    p.shellOpen("fierfox");
    // A program that cannot be started is not handed to anything else.
    p.shellOpen(tmp_->filePath("elf").toStdString());
    QDesktopServices::unsetUrlHandler("kvtest");
    QDesktopServices::unsetUrlHandler("file");
    QDesktopServices::unsetUrlHandler("kvnone");
    QDesktopServices::unsetUrlHandler("http");
    qputenv("PATH", oldPath);
    // By now the calls for accepted texts have delivered their addresses, since the lists are
    // compared without waiting.
    QCOMPARE(sink.urls, (QList<QUrl>{QUrl("kvtest:some/thing"), QUrl("kvtest:other"),
                                     QUrl::fromLocalFile(tmp_->filePath("report.txt"))}));
    QCOMPARE(refused.urls, QList<QUrl>());
}

// The program gets no arguments and no shell reads the command.
void TestPosixPlatform::shellOpenStartsWithoutArguments()
{
    const QString script = tmp_->filePath("my tool; touch injected");
    const QString out = tmp_->filePath("out");
    // The script writes its argument count. The single quotes around the output path keep the
    // shell from splitting it.
    QVERIFY(writeFile(script, "#!/bin/sh\necho \"$#\" > '" + QFile::encodeName(out) + "'\n"));
    QVERIFY(::chmod(QFile::encodeName(script).constData(), 0755) == 0);

    PosixPlatform().shellOpen(script.toStdString());
    // Waiting for the output first also ensures that the program has run before the checks that
    // nothing was injected.
    QTRY_COMPARE(readFile(out), QByteArray("0\n"));
    QVERIFY(!QFileInfo::exists(tmp_->filePath("injected")));
    // A relative touch would act in the current folder of whichever process ran it, so this place
    // is checked besides the temporary one.
    QVERIFY(!QFileInfo::exists("injected"));
    PosixPlatform().shellOpen(""); // nothing to start, nothing happens
}

namespace {

// A process that is gone or a zombie (a parent not reaping it does not make it run).
bool ended(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The file under /proc disappears with its process, and readFile() then gives an empty array.
    if (stat.isEmpty())
        return true;
    const qsizetype close = stat.lastIndexOf(')');
    // The state letter stands two places after the bracket; the length is tested first so that a
    // cut-off line is not read past its end.
    return close > 0 && close + 2 < stat.size() && stat.at(close + 2) == 'Z';
}

} // namespace

// An xdg-mime that hangs (with a child of its own): the call returns at once, the answer comes
// later through the event loop as "no handler", and the tool and its child are ended.
void TestPosixPlatform::hangingLookupHoldsNothing()
{
    const QString folder = tmp_->filePath("hanging");
    const QString pids = tmp_->filePath("hanging.pids");
    QVERIFY(QDir().mkpath(folder));
    const QString stub = folder + "/xdg-mime";
    // "$$" is the script's own process id and "$!" that of the background sleep. The wait keeps
    // the script alive without an answer.
    QVERIFY(writeFile(stub, "#!/bin/sh\nsleep 60 &\necho \"$$ $!\" > '" + QFile::encodeName(pids) +
                                "'\nwait\n"));
    QVERIFY(::chmod(QFile::encodeName(stub).constData(), 0755) == 0);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(folder) + ":" + oldPath);
    PosixPlatform p;
    // A counter and not a flag, so that a second answer would be noticed by the comparison with 1.
    int answers = 0;
    bool opened = true;
    // The callback refers to local variables, so the test waits for the answer before it returns.
    p.openDocumentLater("kvhang:thing", [&](bool ok) {
        ++answers;
        opened = ok;
    });
    QCOMPARE(answers, 0); // not answered inside the call: the caller was not held
    QTRY_VERIFY(!readFile(pids).isEmpty());
    // The limit is ten seconds, longer than the default of QTRY_COMPARE, because the look-up has
    // to give up on the tool first.
    QTRY_COMPARE_WITH_TIMEOUT(answers, 1, 10000);
    qputenv("PATH", oldPath);
    QVERIFY(!opened);
    // For "123 124" and a newline, trimmed() drops the newline and split() gives the two ids, the
    // script's first.
    const QList<QByteArray> both = readFile(pids).trimmed().split(' ');
    QCOMPARE(both.size(), 2);
    QTRY_VERIFY(ended(both.at(0).toLongLong()));
    // The child is checked separately, since ending its parent would not end it on POSIX systems.
    QTRY_VERIFY(ended(both.at(1).toLongLong()));
}

QTEST_MAIN(TestPosixPlatform)
#include "tst_posixplatform.moc"
