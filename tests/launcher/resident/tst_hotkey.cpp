// The global hotkey: its text in the settings file, what the window registers and logs, and
// what a press (or a second start's request) does to the window.

#include "LauncherTestKit.h"
#include "resident/HotkeyText.h"

#include <QTextCursor>

using kit::Launcher;
using platform::GlobalHotkey;
using Status = platform::GlobalHotkey::Status;

// Checks the global hotkey from its text form through to its effect on the window. The parse test
// calls hotkeytext directly. The window tests give a Launcher a recording HotkeyCalls object and,
// where needed, a settings file, and both must be in place before start(), which does the
// registration. They then play the key with press() and look at visibility, front panel, focus,
// log and the calls recorded. The status type is declared to the meta-type system because the data
// tables carry it as a column.
Q_DECLARE_METATYPE(platform::GlobalHotkey::Status)

namespace {

// Held as unsigned so that a value such as kCtrl | kAlt has exactly the type of the "modifiers"
// column; QTest checks the type of each value streamed into a row against its column.
constexpr unsigned kShift = platform::HotkeyShift;
constexpr unsigned kCtrl = platform::HotkeyCtrl;
constexpr unsigned kAlt = platform::HotkeyAlt;
constexpr unsigned kMeta = platform::HotkeyMeta;

// Keeps the order and the full text of the entries, so a table row can list the exact error lines
// while the other start-up lines are left out of the comparison.
QStringList errors(const QStringList& entries)
{
    QStringList out;
    for (const QString& e : entries)
        if (e.startsWith(QLatin1String("Error: ")))
            out.append(e);
    return out;
}

} // namespace

// Qt Test fills the table from the _data slot, then runs the slot of the same name once for each
// row. Each window test builds its own Launcher, so no window state passes from one row to the
// next.
class TestHotkey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kit::installPrompt(); }
    void init() { kit::takeReports(); }
    // Runs after each row, as init() runs before it. Because init() takes earlier reports away
    // first, a report found here belongs to the row that just ran.
    void cleanup() { QVERIFY(kit::takeReports().isEmpty()); }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<unsigned>("modifiers");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("normalized");

        QTest::newRow("default") << "Ctrl+Alt+K" << true << (kCtrl | kAlt) << int(Qt::Key_K)
                                 << "Ctrl+Alt+K";
        // Order, case and outer blanks are not kept: this text parses to kCtrl | kAlt with Key_K,
        // and toText() gives "Ctrl+Alt+K" back.
        QTest::newRow("lower case, other order, blanks")
            << " alt+ctrl+k " << true << (kCtrl | kAlt) << int(Qt::Key_K) << "Ctrl+Alt+K";
        QTest::newRow("meta shift function key")
            << "Meta+Shift+F12" << true << (kShift | kMeta) << int(Qt::Key_F12) << "Meta+Shift+F12";
        QTest::newRow("space") << "Alt+Space" << true << kAlt << int(Qt::Key_Space) << "Alt+Space";
        // A modifier is not required: "F9" is valid with a modifier value of 0.
        QTest::newRow("key alone") << "F9" << true << 0u << int(Qt::Key_F9) << "F9";
        QTest::newRow("Latin-1 letter")
            << "Ctrl+Alt+Ü" << true << (kCtrl | kAlt) << int(Qt::Key_Udiaeresis) << "Ctrl+Alt+Ü";
        // From here on the rows are refused texts. Their last three columns are never compared,
        // but a row must still give a value for each column.
        QTest::newRow("empty") << "" << false << 0u << 0 << "";
        QTest::newRow("unknown name") << "Ctrl+Nope" << false << 0u << 0 << "";
        QTest::newRow("modifier alone") << "Ctrl+Alt" << false << 0u << 0 << "";
        // A key sequence may hold several combinations, while a global hotkey is one, so the whole
        // text is refused instead of the first part being taken.
        QTest::newRow("two combinations") << "Ctrl+K, Ctrl+L" << false << 0u << 0 << "";
        QTest::newRow("keypad") << "Ctrl+Num+1" << false << 0u << 0 << "";
        QTest::newRow("key outside Latin-1") << "Ctrl+Alt+Ж" << false << 0u << 0 << "";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        hotkeytext::Combination c;
        QCOMPARE(hotkeytext::parse(text, c), valid);
        // For a refused text only the return value counts; what parse() leaves in c is not part of
        // the check.
        if (!valid)
            return;
        QFETCH(unsigned, modifiers);
        QFETCH(int, key);
        QFETCH(QString, normalized);
        QCOMPARE(c.modifiers, modifiers);
        QCOMPARE(c.key, key);
        QCOMPARE(hotkeytext::toText(c), normalized);
    }

    // The settings file's [system] hotkey decides what is registered; refusals are logged.
    void registration_data()
    {
        QTest::addColumn<QByteArray>("settings"); // null: no settings file
        // What the recording hotkey object replies when the window asks to register.
        QTest::addColumn<Status>("answer");
        // 0 means that the window did not even ask; 1 with an error means that it asked and was
        // turned down.
        QTest::addColumn<int>("registrations");
        QTest::addColumn<unsigned>("modifiers");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("errors");

        const QByteArray none;
        const QStringList noErrors;
        QTest::newRow("no settings file: the default")
            << none << Status::Registered << 1 << (kCtrl | kAlt) << int(Qt::Key_K) << noErrors;
        QTest::newRow("no hotkey key: the default")
            << QByteArray("[system]\r\nwidth=900\r\n") << Status::Registered << 1 << (kCtrl | kAlt)
            << int(Qt::Key_K) << noErrors;
        // The section and key are spelt "[System]" and "HotKey" here, so this row also shows that
        // their letter case does not matter.
        QTest::newRow("own combination")
            << QByteArray("[System]\r\nHotKey=Meta+Shift+F12\r\n") << Status::Registered << 1
            << (kMeta | kShift) << int(Qt::Key_F12) << noErrors;
        // An empty value differs from a missing key: the missing key gives the default Ctrl+Alt+K,
        // the empty one registers nothing and logs no error. The Registered answer plays no part,
        // as it is never asked for.
        QTest::newRow("empty: off") << QByteArray("[system]\r\nhotkey=\r\n") << Status::Registered
                                    << 0 << 0u << 0 << noErrors;
        // The text that cannot be parsed is quoted in the log as it was written, and the default
        // is not registered in its place.
        QTest::newRow("not a combination")
            << QByteArray("[system]\r\nhotkey=Ctrl+Nope\r\n") << Status::Registered << 0 << 0u << 0
            << QStringList{"Error: Hotkey Ctrl+Nope is not a key combination"};
        QTest::newRow("taken") << none << Status::Taken << 1 << (kCtrl | kAlt) << int(Qt::Key_K)
                               << QStringList{
                                      "Error: Hotkey Ctrl+Alt+K is taken by another program"};
        // Once parsed, the combination is logged in its normal form: alt+ctrl+j in the file
        // becomes Ctrl+Alt+J in the error.
        QTest::newRow("taken, spelt otherwise")
            << QByteArray("[system]\r\nhotkey=alt+ctrl+j\r\n") << Status::Taken << 1
            << (kCtrl | kAlt) << int(Qt::Key_J)
            << QStringList{"Error: Hotkey Ctrl+Alt+J is taken by another program"};
        QTest::newRow("Wayland without a way")
            << none << Status::Unavailable << 1 << (kCtrl | kAlt) << int(Qt::Key_K)
            << QStringList{"Error: Hotkey Ctrl+Alt+K is off: this desktop offers no global "
                           "hotkeys" +
                           kit::toggleHint()};
        QTest::newRow("no desktop: silent")
            << none << Status::NoDesktop << 1 << (kCtrl | kAlt) << int(Qt::Key_K) << noErrors;
    }
    void registration()
    {
        QFETCH(QByteArray, settings);
        QFETCH(Status, answer);
        Launcher l;
        // Asks for null, not empty, so that only rows built on the null array start without a
        // settings file.
        if (!settings.isNull())
            l.write(QStringLiteral("Kestrovane.sys"), settings);
        l.hotkey = std::make_shared<kit::HotkeyCalls>();
        l.hotkey->answer = answer;
        l.start();

        QTEST(l.hotkey->registrations, "registrations");
        // Without a registration there are no recorded values to compare, so the modifiers and key
        // are looked at only when one was made.
        if (l.hotkey->registrations > 0) {
            QTEST(l.hotkey->modifiers, "modifiers");
            QTEST(l.hotkey->key, "key");
        }
        QTEST(errors(l.logEntries()), "errors");
        // The press callback may be held only after a successful registration. The "taken" row has
        // 1 registration but the wrong answer, and "empty: off" has the right answer but 0
        // registrations; both expect no callback.
        QCOMPARE(bool(l.hotkey->onPress),
                 answer == Status::Registered && l.hotkey->registrations > 0);
    }

    // Brought back from anywhere: in front, text panel, caret at the end of the console.
    void pressSummonsTheWindow()
    {
        Launcher l;
        l.hotkey = std::make_shared<kit::HotkeyCalls>();
        TMainForm* form = l.start();
        // Puts text into the console, so that its start and its end are different caret positions
        // below.
        l.enter(QStringLiteral("hi"));
        form->LogPanelButtonClick();
        l.clipMemo()->setFocus();
        QTextCursor start = l.console()->textCursor();
        start.movePosition(QTextCursor::Start);
        l.console()->setTextCursor(start);
        form->showMinimized();
        QCoreApplication::processEvents();
        // Entries up to here are counted, so that the last check sees only what was logged from
        // the first press on.
        const qsizetype entries = l.logEntries().size();

        QVERIFY(l.hotkey->press());
        QCoreApplication::processEvents();
        QVERIFY(!form->isMinimized());
        QVERIFY(form->isVisible());
        QCOMPARE(l.frontPanel(), QStringLiteral("TextPanel"));
        QVERIFY(l.console()->hasFocus());
        QVERIFY(l.console()->textCursor().atEnd());
        // One press must lead to exactly one activation, and it must name this window.
        QCOMPARE(l.hotkey->activated, std::vector<std::uintptr_t>{form->winId()});

        // Again while in front: it stays, nothing is hidden; typing goes to the console.
        QVERIFY(l.hotkey->press());
        QCoreApplication::processEvents();
        QVERIFY(form->isVisible());
        QCOMPARE(l.frontPanel(), QStringLiteral("TextPanel"));
        l.enter(QStringLiteral("hi"));
        QVERIFY(l.console()->toPlainText().endsWith(QLatin1String("hi\nHello there!\n")));
        // The press itself writes no log line.
        QCOMPARE(l.logEntriesFrom(entries),
                 QStringList{QStringLiteral("Info: ExecuteCommand: hi")});
    }

    // Closing writes the window's place and keeps the hotkey and every other key.
    // Escape hides a window that its hotkey can bring back; without a hotkey it does nothing.
    void escape_data()
    {
        QTest::addColumn<bool>("withHotkey");
        QTest::addColumn<Status>("answer");
        QTest::addColumn<QString>("control"); // where the focus is
        QTest::addColumn<bool>("hides");
        QTest::newRow("hotkey, console") << true << Status::Registered << "CommandMemo" << true;
        QTest::newRow("hotkey, clip editor") << true << Status::Registered << "ClipMemo" << true;
        // A hotkey object is present but its registration failed, so nothing could bring the
        // window back and Escape must leave it visible.
        QTest::newRow("hotkey taken") << true << Status::Taken << "CommandMemo" << false;
        QTest::newRow("no hotkey") << false << Status::Registered << "CommandMemo" << false;
    }
    void escape()
    {
        QFETCH(bool, withHotkey);
        QFETCH(Status, answer);
        QFETCH(QString, control);
        QFETCH(bool, hides);
        Launcher l;
        if (withHotkey) {
            l.hotkey = std::make_shared<kit::HotkeyCalls>();
            l.hotkey->answer = answer;
        }
        TMainForm* f = l.start();
        // The clip panel is brought to the front first, so that its editor is on show when it
        // receives the key.
        if (control == QLatin1String("ClipMemo"))
            l.child<QToolButton>("ClipPanelButton")->click();
        QWidget* target = l.child<QWidget>(control.toLatin1().constData());
        // Escape must not change the console text, whether it hides the window or not.
        const QString before = l.console()->toPlainText();
        QTest::keyClick(target, Qt::Key_Escape);
        QCOMPARE(f->isVisible(), !hides);
        QCOMPARE(l.console()->toPlainText(), before);
        // Completes the round trip: the press shows the window again with the text panel in front,
        // even if Escape came from the clip editor.
        if (hides) {
            QVERIFY(l.hotkey->press());
            QVERIFY(f->isVisible());
            QCOMPARE(l.frontPanel(), QStringLiteral("TextPanel"));
        }
    }

    // Showing the window again runs none of the start-up work: the editor's unsaved text, the
    // one greeting and the place and size the user gave the window all stay.
    void summonKeepsWhatTheUserDid()
    {
        Launcher l;
        l.hotkey = std::make_shared<kit::HotkeyCalls>();
        TMainForm* form = l.start("[Commands]\r\nhi2=text;two\r\n");
        l.child<QToolButton>("ClipPanelButton")->click();
        QTest::keyClicks(l.clipMemo(), "unsaved");
        const QString edited = l.clipMemo()->toPlainText();
        form->setGeometry(QRect(120, 90, 700, 450));
        QCoreApplication::processEvents();
        // Read back after the events have run, so the later comparison uses the geometry the
        // window really got rather than the one requested.
        const QRect placed = form->geometry();
        const qsizetype entries = l.logEntries().size();

        // Repeated so that something done on each showing would add up and be noticed. From the
        // second round on, Escape goes to the console, since the summon moved the focus there.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(form->focusWidget(), Qt::Key_Escape);
            QVERIFY(!form->isVisible());
            QVERIFY(l.hotkey->press());
            QCoreApplication::processEvents();
            QVERIFY(form->isVisible());
            // The window's focus (the offscreen platform activates no window shown again).
            QCOMPARE(form->focusWidget(), l.console());
        }
        QCOMPARE(l.clipMemo()->toPlainText(), edited);
        QCOMPARE(l.console()->toPlainText().count(QLatin1String("Welcome to ")), 1);
        QCOMPARE(form->geometry(), placed);
        QCOMPARE(l.logEntriesFrom(entries), QStringList());
        // And closing still asks about the unsaved text.
        form->close();
        // Exactly one question shows that the edit still counts as unsaved after five rounds of
        // hiding and showing.
        QCOMPARE(l.questions.size(), 1);
    }

    // Keys that reach the window before it is active (typed right after the hotkey) go to the
    // console, where the summon put the caret.
    void keysBeforeActivationGoToTheConsole()
    {
        Launcher l;
        l.hotkey = std::make_shared<kit::HotkeyCalls>();
        TMainForm* form = l.start();
        QWidget other;
        other.show();
        other.activateWindow();
        // The other window must really be active before the press; otherwise the launcher would
        // still have the focus and the case would not arise.
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(l.hotkey->press());
        // Establishes the precondition: the application's focus is not yet on the console, so the
        // keys below cannot reach it by the ordinary route.
        QVERIFY(QApplication::focusWidget() != l.console());
        // The keys are sent to the form itself, not to the console, so the text arrives there only
        // if the window passes it on.
        QTest::keyClicks(form, "hi");
        QTest::keyClick(form, Qt::Key_Return);
        QVERIFY2(l.console()->toPlainText().endsWith(QLatin1String("hi\nHello there!\n")),
                 qPrintable(l.console()->toPlainText()));
    }

    // Out of the way: a command that started something hides the window where the hotkey can
    // bring it back, unless hideafterrun=0; the rest leaves it.
    void hideAfterRun_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("withHotkey");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("accepted"); // the desktop opens the address, starts the program
        QTest::addColumn<bool>("hides");
        QTest::newRow("site opened") << QByteArray() << true << "w" << true << true;
        QTest::newRow("site refused") << QByteArray() << true << "w" << false << false;
        // The desktop would accept here, yet a text command starts nothing outside the launcher,
        // so the window stays.
        QTest::newRow("text") << QByteArray() << true << "t" << true << false;
        QTest::newRow("program started") << QByteArray() << true << "r" << true << true;
        QTest::newRow("program not started") << QByteArray() << true << "r" << false << false;
        QTest::newRow("built-in word") << QByteArray() << true << "hi" << true << false;
        QTest::newRow("hideafterrun=0")
            << QByteArray("[system]\r\nhideafterrun=0\r\n") << true << "w" << true << false;
        // The site does open, but without a hotkey a hidden window could not be called back, so it
        // stays.
        QTest::newRow("no hotkey") << QByteArray() << false << "w" << true << false;
    }
    void hideAfterRun()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, withHotkey);
        QFETCH(QString, word);
        QFETCH(bool, accepted);
        QFETCH(bool, hides);
        Launcher l;
        if (!settings.isEmpty())
            l.write(QStringLiteral("Kestrovane.sys"), settings);
        if (withHotkey)
            l.hotkey = std::make_shared<kit::HotkeyCalls>();
        // Both ways of failing are set before start(): acceptDocuments for the site command,
        // runFailure for the run command. A row uses the one that belongs to its word.
        l.calls->acceptDocuments = accepted;
        if (!accepted)
            l.calls->runFailure = "no such program, file, folder or address";
        TMainForm* f =
            l.start("[Commands]\r\nw=site;https://example.org\r\nt=text;note\r\nr=run;prog\r\n");
        l.enter(word);
        QCoreApplication::processEvents();
        QCOMPARE(!f->isVisible(), hides);
    }

    // hideonblur=1: the window steps aside when another window takes the focus.
    void hideOnBlur_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("hides");
        QTest::newRow("default") << QByteArray() << false;
        QTest::newRow("hideonblur=1") << QByteArray("[system]\r\nhideonblur=1\r\n") << true;
    }
    void hideOnBlur()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, hides);
        Launcher l;
        if (!settings.isEmpty())
            l.write(QStringLiteral("Kestrovane.sys"), settings);
        l.hotkey = std::make_shared<kit::HotkeyCalls>();
        TMainForm* f = l.start();
        // The launcher has to be active first, or the other window's activation would take no
        // focus away from it.
        QVERIFY(QTest::qWaitForWindowActive(f));
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // Lets work still queued by the loss of focus run before the visibility is read.
        QCoreApplication::processEvents();
        QCOMPARE(!f->isVisible(), hides);
    }

    void closeKeepsTheHotkey()
    {
        Launcher l;
        // The file names a hotkey, a width and a key of the user's own, but no "top", which the
        // last check relies on.
        l.write(QStringLiteral("Kestrovane.sys"),
                "[system]\r\nhotkey=Ctrl+Shift+L\r\nwidth=900\r\nmine=1\r\n");
        l.hotkey = std::make_shared<kit::HotkeyCalls>();
        l.start();
        l.form->close();
        const QByteArray sys = l.read(QStringLiteral("Kestrovane.sys"));
        QVERIFY2(sys.contains("hotkey=Ctrl+Shift+L\r\n"), sys.constData());
        QVERIFY2(sys.contains("mine=1\r\n"), sys.constData());
        // Proves that closing wrote the file: "top=" was not in it before. Without this, the two
        // checks above would also pass on an untouched file.
        QVERIFY2(sys.contains("top="), sys.constData());
    }
};

// Supplies main() with the application object that the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestHotkey)
#include "tst_hotkey.moc"
