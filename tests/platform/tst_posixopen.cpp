// The POSIX user name and opening: programs, documents and addresses, and the scheme look-up.

#include "PosixTestHome.h"

#include <QDesktopServices>

namespace posix = platform::posix;
using namespace posixtest;

// Receives the addresses that QDesktopServices hands to the handler of a test scheme.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    // Kept in order of arrival. The tests compare the whole list, so a missing, extra or swapped
    // address fails them.
    QList<QUrl> urls;
public slots:
    // Found at run time by name: setUrlHandler gets the text "open". Renaming this slot without
    // changing those strings still compiles, but no address would arrive.
    void open(const QUrl& url) { urls << url; }
};

// Qt Test runs the private slots in the order of their declaration and feeds each function from
// the _data slot of the same name. Several tests change PATH for the whole process, so each of
// them saves the old value and puts it back before its final checks.
class TestPosixOpen : public PosixHomeTest
{
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function and again before each data row, so makeHome
    // also runs once per row.
    void init() { makeHome(); }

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
};

void TestPosixOpen::userName()
{
    std::string name;
    QVERIFY(platform::createDesktop()->userName(name));
    QVERIFY(!name.empty());
    // A std::string can carry a zero byte inside its length. This catches a name copied from a C
    // buffer together with its terminator.
    QVERIFY(name.find('\0') == std::string::npos);
}

namespace {

// The schemes the tests' desktop has handlers for, besides the web and mail ones.
bool testHandled(const QString& scheme)
{
    // The comparison is case-sensitive, so the row "KVKnown:thing" passes only if the scheme
    // arrives here in lower case. "file" is not in the list, yet existing file addresses are
    // expected to open: they must be decided by the file's existence, not by this function.
    return scheme == "https" || scheme == "mailto" || scheme == "kvknown";
}

// Files of the open decisions, under root: programs, documents and a folder.
bool makeOpenFixture(const QString& root)
{
    struct File
    {
        const char* name;
        QByteArray bytes;
        // Permission bits for chmod, hence the octal values.
        mode_t mode;
    };
    // Seven bytes only: enough to begin like an ELF program, too few to run.
    // openDocumentHandsOverTheAddress needs both, because there the start of "elf" has to fail.
    const QByteArray elfHead = QByteArray::fromHex("7f454c46020101");
    // Content and mode are crossed on purpose. "report.txt" has x bits but is plain text, "elf
    // without x" has program content but no x bits, and both must open as documents. Only the two
    // together make a program.
    const File files[] = {
        {"bin dir/tool", "#!/bin/sh\n", 0755},
        {"bin dir/kvtool", "#!/bin/sh\n", 0755},
        {"notes.txt", "text", 0644},
        {"report.txt", "text from a FAT disk, where every file has x bits", 0755},
        {"elf", elfHead, 0755},
        {"elf without x", elfHead, 0644},
    };
    // The blank in the folder name makes the rows fail if a command is ever split at blanks.
    if (!QDir().mkpath(root + "/bin dir"))
        return false;
    for (const File& f : files) {
        const QString path = root + '/' + f.name;
        // The mode is set by chmod after writing because the umask does not apply to chmod, so the
        // bits are exactly those in the table.
        if (!writeFile(path, f.bytes) || ::chmod(QFile::encodeName(path).constData(), f.mode) != 0)
            return false;
    }
    return true;
}

// A stand-in for xdg-mime first on PATH: it knows a handler for "kvtest" and "kvknown" only.
QString makeXdgMimeStub(const QString& folder)
{
    const QString stub = folder + "/xdg-mime";
    // The script uses only what the shell has built in, and names its interpreter by full path. It
    // therefore still runs in desktopHandlesScheme, where PATH holds nothing but the stub's
    // folder. Any call other than "query default" ends with 2, an unknown scheme with 4 and no
    // output.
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
    // The folder is returned, not the script, because callers put it on PATH. An empty string
    // means that the stub could not be made.
    return folder;
}

} // namespace

// In both text columns every '@' is replaced by the temporary folder before use, since its path is
// known only at run time.
void TestPosixOpen::shellOpenDecision_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target"); // program path, or the URL's text

    using A = posix::OpenAction;
    QTest::newRow("empty") << "" << int(A::Nothing) << "";
    QTest::newRow("executable path") << "@/bin dir/tool" << int(A::Start) << "@/bin dir/tool";
    QTest::newRow("ELF program") << "@/elf" << int(A::Start) << "@/elf";
    // The target is the full path: a bare name is looked up on PATH, and the test puts "bin dir"
    // at its front.
    QTest::newRow("name on PATH") << "kvtool" << int(A::Start) << "@/bin dir/kvtool";
    QTest::newRow("name not on PATH, no address guessed")
        << "kv-no-such-program" << int(A::Nothing) << "";
    QTest::newRow("typo") << "fierfox" << int(A::Nothing) << "";
    QTest::newRow("host name, no address guessed") << "example.org" << int(A::Nothing) << "";
    QTest::newRow("www, no address guessed") << "www.example.org" << int(A::Nothing) << "";
    // The whole text is taken as one program name. It is neither split into words nor given to a
    // shell.
    QTest::newRow("a shell line is no program") << "sh -c 'touch x'" << int(A::Nothing) << "";
    QTest::newRow("document") << "@/notes.txt" << int(A::Open) << "file://@/notes.txt";
    QTest::newRow("document with x bits")
        << "@/report.txt" << int(A::Open) << "file://@/report.txt";
    QTest::newRow("program without x bits")
        << "@/elf without x" << int(A::Open) << "file://@/elf without x";
    // On a folder the x bits mean permission to enter, so they must not make it a program.
    QTest::newRow("folder, even with x bits") << "@/bin dir" << int(A::Open) << "file://@/bin dir";
    // A program called kvtool exists in "bin dir", but a command with a separator is a path and
    // must not be searched for on PATH.
    QTest::newRow("missing path") << "@/kvtool" << int(A::Nothing) << "";
    QTest::newRow("missing document") << "/no/such/report.txt" << int(A::Nothing) << "";
    QTest::newRow("address") << "https://example.org/a b" << int(A::Open)
                             << "https://example.org/a%20b";
    QTest::newRow("mail") << "mailto:someone@example.org" << int(A::Open)
                          << "mailto:someone@example.org";
    QTest::newRow("scheme with a handler") << "KVKnown:thing" << int(A::Open) << "kvknown:thing";
    QTest::newRow("scheme without a handler") << "kvnone:thing" << int(A::Nothing) << "";
    QTest::newRow("file address") << "file://@/notes.txt" << int(A::Open) << "file://@/notes.txt";
    QTest::newRow("file address, missing") << "file:///no/such/file" << int(A::Nothing) << "";
}

void TestPosixOpen::shellOpenDecision()
{
    QFETCH(QString, command);
    QFETCH(int, kind);
    QFETCH(QString, target);

    const QString root = m_tmp->path();
    QVERIFY(makeOpenFixture(root));
    const QByteArray oldPath = qgetenv("PATH");
    // Putting the folder in front, rather than replacing PATH, lets the kvtool row find its
    // program while the system's own tools stay reachable.
    qputenv("PATH", QFile::encodeName(root + "/bin dir") + ":" + oldPath);
    const posix::OpenAction action =
        posix::decideShellOpen(command.replace('@', root), testHandled);
    // Restored before the checks, because a failing QCOMPARE returns from the function at once and
    // later tests would inherit the changed PATH.
    qputenv("PATH", oldPath);

    target.replace('@', root);
    QCOMPARE(int(action.kind), kind);
    if (kind == posix::OpenAction::Start)
        QCOMPARE(action.program, target);
    // Both sides are compared as QUrl, not as text, so a blank in the expected column equals %20
    // in the result. For Nothing, only the kind is checked.
    if (kind == posix::OpenAction::Open)
        QCOMPARE(action.url, QUrl(target));
}

void TestPosixOpen::documentUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url"); // empty: refused

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("web address") << "https://example.org/x?y=1"
                                 << "https://example.org/x?y=1";
    QTest::newRow("www") << "www.example.org/a"
                         << "http://www.example.org/a";
    // The prefix is recognised in any letter case, and the expected host is in lower case because
    // QUrl normalises hosts that way.
    QTest::newRow("WWW in capitals") << "WWW.Example.org"
                                     << "http://www.example.org";
    QTest::newRow("bare host is refused") << "example.org"
                                          << "";
    QTest::newRow("a word is refused") << "nosuchword"
                                       << "";
    QTest::newRow("existing file") << "@/doc one.txt"
                                   << "file://@/doc one.txt";
    QTest::newRow("existing folder") << "@"
                                     << "file://@";
    QTest::newRow("non-ASCII file")
        << QString::fromUtf8("@/מסמך.txt") << QString::fromUtf8("file://@/מסמך.txt");
    QTest::newRow("missing file") << "/no/such/file.txt"
                                  << "";
    // The address carries %20, the file on disk a blank: the path has to be decoded before the
    // file is looked for.
    QTest::newRow("file address") << "file://@/doc%20one.txt"
                                  << "file://@/doc one.txt";
    QTest::newRow("file address, missing") << "file:///no/such/file.txt"
                                           << "";
    // The path after the host names a file that does exist on this machine, so the refusal must
    // come from the host name "server".
    QTest::newRow("file address of another host") << "file://server/@/doc%20one.txt"
                                                  << "";
    QTest::newRow("mail") << "mailto:someone@example.org"
                          << "mailto:someone@example.org";
    QTest::newRow("scheme with a handler") << "kvknown:a/b"
                                           << "kvknown:a/b";
    QTest::newRow("scheme without a handler") << "kvnone:a/b"
                                              << "";
    // By URL syntax this is scheme "localhost" with path "8080". testHandled does not know that
    // scheme, so the text is refused.
    QTest::newRow("host and port is no scheme the desktop knows") << "localhost:8080"
                                                                  << "";
}

void TestPosixOpen::documentUrl()
{
    QFETCH(QString, text);
    QFETCH(QString, url);
    QVERIFY(writeFile(m_tmp->filePath("doc one.txt"), "x"));
    QVERIFY(writeFile(m_tmp->filePath(QString::fromUtf8("מסמך.txt")), "x"));
    const QUrl got = posix::documentUrl(text.replace('@', m_tmp->path()), testHandled);
    // An invalid QUrl is the sign of refusal. The message shows what came back instead.
    if (url.isEmpty())
        QVERIFY2(!got.isValid(), qPrintable(got.toString()));
    else
        QCOMPARE(got, QUrl(url.replace('@', m_tmp->path())));
}

// Web and mail must be answered without asking xdg-mime, so their rows run without it. The same
// "kvknown" gives true with the stub and false without, which shows that the answer comes from the
// tool.
void TestPosixOpen::desktopHandlesScheme_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("withRegistry"); // xdg-mime on PATH
    QTest::addColumn<bool>("handled");

    QTest::newRow("web") << "https" << false << true;
    QTest::newRow("mail") << "mailto" << false << true;
    QTest::newRow("registered") << "kvknown" << true << true;
    QTest::newRow("not registered") << "kvnone" << true << false;
    QTest::newRow("no registry to ask") << "kvknown" << false << false;
}

void TestPosixOpen::desktopHandlesScheme()
{
    QFETCH(QString, scheme);
    QFETCH(bool, withRegistry);
    QFETCH(bool, handled);
    const QString stubs = makeXdgMimeStub(m_tmp->filePath("stubs"));
    QVERIFY(!stubs.isEmpty());
    const QByteArray oldPath = qgetenv("PATH");
    // PATH is replaced, not extended, so that an xdg-mime installed on the test machine cannot
    // answer in the stub's place.
    qputenv("PATH", QFile::encodeName(withRegistry ? stubs : m_tmp->filePath("home")));
    const bool got = posix::desktopHandlesScheme(scheme);
    qputenv("PATH", oldPath);
    QCOMPARE(got, handled);
}

// Accepted texts reach the handler; refused ones never do.
void TestPosixOpen::openDocumentHandsOverTheAddress()
{
    const QString stubs = makeXdgMimeStub(m_tmp->filePath("stubs"));
    QVERIFY(!stubs.isEmpty());
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(stubs) + ":" + oldPath);
    QVERIFY(makeOpenFixture(m_tmp->path()));
    UrlSink sink;
    // Collects what must never be handed over; it has to stay empty.
    UrlSink refused;
    QDesktopServices::setUrlHandler("kvtest", &sink, "open");
    QDesktopServices::setUrlHandler("file", &sink, "open");
    // The stub reports no handler for kvnone, but one is set here, so an address passed on in
    // spite of that answer would land in the refused sink.
    QDesktopServices::setUrlHandler("kvnone", &refused, "open");
    // Catches a web address guessed from a plain word such as "nosuchword" or "fierfox".
    QDesktopServices::setUrlHandler("http", &refused, "open");
    const auto p = platform::createDesktop();
    QVERIFY(!p->openDocument(""));
    QVERIFY(p->openDocument("kvtest:some/thing"));
    p->shellOpen("kvtest:other");
    p->shellOpen(m_tmp->filePath("report.txt").toStdString());
    QVERIFY(!p->openDocument("kvnone:some/thing"));
    QVERIFY(!p->openDocument("nosuchword"));
    p->shellOpen("kvnone:other");
    p->shellOpen("fierfox");
    // A program that cannot be started is not handed to anything else.
    p->shellOpen(m_tmp->filePath("elf").toStdString());
    // QDesktopServices keeps a pointer to each receiver, so the handlers are removed before the
    // two sinks go out of scope.
    QDesktopServices::unsetUrlHandler("kvtest");
    QDesktopServices::unsetUrlHandler("file");
    QDesktopServices::unsetUrlHandler("kvnone");
    QDesktopServices::unsetUrlHandler("http");
    qputenv("PATH", oldPath);
    QCOMPARE(sink.urls, (QList<QUrl>{QUrl("kvtest:some/thing"), QUrl("kvtest:other"),
                                     QUrl::fromLocalFile(m_tmp->filePath("report.txt"))}));
    QCOMPARE(refused.urls, QList<QUrl>());
}

// The program gets no arguments and no shell reads the command.
void TestPosixOpen::shellOpenStartsWithoutArguments()
{
    // If a shell read this path, the part after the semicolon would run as a command and create
    // the file "injected".
    const QString script = m_tmp->filePath("my tool; touch injected");
    const QString out = m_tmp->filePath("out");
    // The script writes the number of its arguments, so a start without any leaves "0" and a line
    // break.
    QVERIFY(writeFile(script, "#!/bin/sh\necho \"$#\" > '" + QFile::encodeName(out) + "'\n"));
    QVERIFY(::chmod(QFile::encodeName(script).constData(), 0755) == 0);

    platform::createDesktop()->shellOpen(script.toStdString());
    // Polled, because the script is a process of its own. The shell creates the output file before
    // echo fills it, so the existence of the file alone would prove nothing.
    QTRY_COMPARE(readFile(out), QByteArray("0\n"));
    // A relative "injected" would land in the working folder of whatever ran it, so both the
    // temporary folder and the test's own folder are checked.
    QVERIFY(!QFileInfo::exists(m_tmp->filePath("injected")));
    QVERIFY(!QFileInfo::exists("injected"));
    platform::createDesktop()->shellOpen(""); // nothing to start, nothing happens
}

namespace {

// A process that is gone or a zombie (a parent not reaping it does not make it run).
bool ended(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.isEmpty())
        return true;
    // The state letter follows the command name, which stands in parentheses and may itself
    // contain ')', so the last one is taken. In "42 (sleep) Z 1" it is at index 9 and the state at
    // 11. Text that does not fit this form counts as still running.
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() && stat.at(close + 2) == 'Z';
}

} // namespace

// An xdg-mime that hangs (with a child of its own): the call returns at once, the answer comes
// later through the event loop as "no handler", and the tool and its child are ended.
void TestPosixOpen::hangingLookupHoldsNothing()
{
    const QString folder = m_tmp->filePath("hanging");
    const QString pids = m_tmp->filePath("hanging.pids");
    QVERIFY(QDir().mkpath(folder));
    const QString stub = folder + "/xdg-mime";
    // The script records its own process id ($$) and that of its background child ($!), then waits
    // for the child. "sleep" is a separate program, so the old PATH has to stay behind the stub's
    // folder.
    QVERIFY(writeFile(stub, "#!/bin/sh\nsleep 60 &\necho \"$$ $!\" > '" + QFile::encodeName(pids) +
                                "'\nwait\n"));
    QVERIFY(::chmod(QFile::encodeName(stub).constData(), 0755) == 0);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(folder) + ":" + oldPath);
    const auto p = platform::createDesktop();
    int answers = 0;
    // Starts as true so that the final check passes only if the callback really delivered false.
    bool opened = true;
    p->openDocumentLater("kvhang:thing", [&](bool ok) {
        ++answers;
        opened = ok;
    });
    QCOMPARE(answers, 0); // not answered inside the call: the caller was not held
    // Proves that the tool was started and is hanging. It also runs the event loop, through which
    // the answer arrives.
    QTRY_VERIFY(!readFile(pids).isEmpty());
    // Ten seconds is more than Qt Test's usual five but far below the stub's 60, so the answer
    // cannot come from the sleep simply running out.
    QTRY_COMPARE_WITH_TIMEOUT(answers, 1, 10000);
    qputenv("PATH", oldPath);
    QVERIFY(!opened);
    const QList<QByteArray> both = readFile(pids).trimmed().split(' ');
    QCOMPARE(both.size(), 2);
    QTRY_VERIFY(ended(both.at(0).toLongLong()));
    // The child is checked by itself: ending only the shell would leave its sleep running.
    QTRY_VERIFY(ended(both.at(1).toLongLong()));
}

// The classes with Q_OBJECT are defined in this source file, so the moc output is included below.
// Without it their slots and meta-objects would be missing at link time.
QTEST_MAIN(TestPosixOpen)
#include "tst_posixopen.moc"
