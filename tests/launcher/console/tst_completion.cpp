// Tab on the console's last line: the completion rules, and the console around them.

#include "LauncherTestKit.h"
#include "console/BuiltinWords.h"
#include "console/Completion.h"

#include <QTextCursor>

using kit::afterGreeting;
using kit::Launcher;

// Checks Tab completion at two levels: complete() calls the rule function directly with a word
// list, while the other tests send keys to a running launcher's console and compare the text after
// the greeting. Those console tests each build their own Launcher and start it with the clips in
// kClips, so no typed text carries over. Reports are the shared state: they are emptied before a
// test and must still be empty after it. The declaration here lets the step kind travel through a
// test data column.
Q_DECLARE_METATYPE(completion::Step::Kind)

namespace {

// The entries clash on purpose: NOTES equals notes once A to Z fold, so only the first spelling
// may be listed, and "empty" has no value, so it must not be offered.
const QByteArray kClips = "[Commands]\r\n"
                          "notes=text;my notes\r\n"
                          "Notepad=run;/usr/bin/notepad\r\n"
                          "NOTES=text;a second spelling\r\n"
                          "empty=\r\n"
                          "über=text;ü\r\n"
                          "gsearch=site;https://www.google.com/search?q={q}\r\n"
                          "[Other]\r\n"
                          "notother=run;/bin/true\r\n";

// Inserts the text straight into the document instead of sending keys, so a line break in it does
// not act as Enter. The caret goes to the end first because the insertion happens where the caret
// is.
void typeText(Launcher& l, const QString& text)
{
    l.console()->moveCursor(QTextCursor::End);
    l.console()->insertPlainText(text);
}

} // namespace

class TestCompletion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kit::installPrompt(); }
    void init() { kit::takeReports(); }
    // Runs after each data row too, so a stray report fails the row that caused it.
    void cleanup() { QVERIFY(kit::takeReports().isEmpty()); }

    void complete_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("again");
        QTest::addColumn<completion::Step::Kind>("kind");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("matches");

        using K = completion::Step;
        QTest::newRow("one match")
            << "ab" << false << K::Replace << "about" << QStringList{"about"};
        QTest::newRow("one match, other case")
            << "AB" << false << K::Replace << "about" << QStringList{"about"};
        // A single match gives Replace even when the word gains no letters.
        QTest::newRow("complete already")
            << "about" << false << K::Replace << "about" << QStringList{"about"};
        // notes, Notepad and nothing share "not" and then part at e and h, so the word grows by
        // one letter. NOTES is dropped as a repeat of notes.
        QTest::newRow("several: longest common beginning")
            << "no" << false << K::Replace << "not" << QStringList{"notes", "Notepad", "nothing"};
        QTest::newRow("several, nothing to add: first Tab")
            << "note" << false << K::Nothing << "" << QStringList{"notes", "Notepad"};
        // The second Tab lists the matches and leaves the word as typed, capitals included.
        QTest::newRow("several, second Tab: listed")
            << "NOTE" << true << K::List << "" << QStringList{"notes", "Notepad"};
        QTest::newRow("none") << "xyz" << false << K::Nothing << "" << QStringList{};
        QTest::newRow("none, second Tab") << "xyz" << true << K::Nothing << "" << QStringList{};
        // An empty word matches nothing, although any word could be said to begin with it.
        QTest::newRow("empty word") << "" << true << K::Nothing << "" << QStringList{};
        QTest::newRow("non-ASCII key")
            << "üb" << false << K::Replace << "über" << QStringList{"über"};
        // Only A to Z fold, as in the clips lookup.
        QTest::newRow("non-ASCII letters do not fold")
            << "ÜB" << false << K::Nothing << "" << QStringList{};
        // The two emoji share their first UTF-16 unit and differ in the second. A common beginning
        // counted in units would end inside the pair, so it is cut back to "x", which adds
        // nothing.
        QTest::newRow("never half a character")
            << "x" << false << K::Nothing << "" << QStringList{"x😀a", "x😁b"};
    }
    void complete()
    {
        QFETCH(QString, typed);
        QFETCH(bool, again);
        QStringList words = builtinwords::names();
        words << "notes"
              << "Notepad"
              << "NOTES"
              << "nothing"
              << "über"
              << "x😀a"
              << "x😁b";
        const completion::Step step = completion::complete(typed, words, again);
        QTEST(step.kind, "kind");
        QFETCH(QString, word);
        // The word counts only for Replace; rows of the other kinds hold an empty filler in that
        // column.
        if (step.kind == completion::Step::Replace)
            QCOMPARE(step.word, word);
        QTEST(step.matches, "matches");
    }

    // Each row types a word on the console's last line and presses Tab once or twice.
    void console_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<QString>("console"); // the text after the greeting

        QTest::newRow("built-in word") << "ab" << 1 << "about";
        QTest::newRow("clip key") << "üb" << 1 << "über";
        QTest::newRow("blanks before the word stay") << "  he" << 1 << "  help";
        // Here the clips have no "nothing", so notes and Notepad share "note", one letter more
        // than in the rule test's "not".
        QTest::newRow("several: common beginning") << "no" << 1 << "note";
        // The first Tab extends "no" to "note" and still counts as the first, so the next one
        // lists at once. The word is then repeated on a fresh last line, ready for more typing.
        QTest::newRow("several: listed on the second Tab")
            << "no" << 2 << "note\nnotes (clip)\nNotepad (clip)\nnote";
        QTest::newRow("none") << "zz" << 2 << "zz";
        QTest::newRow("keys without a value are no words") << "em" << 1 << "em";
        QTest::newRow("other sections are not looked up") << "notot" << 1 << "notot";
        QTest::newRow("empty line") << "" << 2 << "";
        // A clip that takes an argument gets the blank before it.
        QTest::newRow("argument clip: the blank added") << "gs" << 1 << "gsearch ";
        QTest::newRow("argument clip typed whole: the blank added") << "gsearch" << 1 << "gsearch ";
    }
    void console()
    {
        QFETCH(QString, typed);
        QFETCH(int, tabs);
        Launcher l;
        l.start(kClips);
        typeText(l, typed);
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(l.console(), Qt::Key_Tab);
        QTEST(afterGreeting(l), "console");
        QVERIFY(l.console()->textCursor().atEnd());
        // Tab must not move the focus to another widget.
        QVERIFY(l.console()->hasFocus());
    }

    // The list that a second Tab prints is the program's output: Ctrl+Z cannot take it away.
    void listCannotBeUndone()
    {
        Launcher l;
        l.start(kClips);
        typeText(l, QStringLiteral("no"));
        QTest::keyClick(l.console(), Qt::Key_Tab);
        QTest::keyClick(l.console(), Qt::Key_Tab);
        const QString listed = QStringLiteral("note\nnotes (clip)\nNotepad (clip)\nnote");
        QCOMPARE(afterGreeting(l), listed);
        // More undo steps than the one insertion and two Tabs before them, so an undo that got
        // through would show.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(l.console(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(afterGreeting(l), listed);
        // Adds no text: Enter runs the "note" left on the last line.
        l.enter(QString());
        // "note" is no word, but the beginning of the clip key "notes": that runs, written whole.
        QVERIFY2(afterGreeting(l).startsWith(listed + QStringLiteral("s\nmy notes\n")),
                 qPrintable(afterGreeting(l)));
    }

    // Typing between two Tabs starts over: the second Tab does not list.
    void typingBetweenTabs()
    {
        Launcher l;
        l.start(kClips);
        typeText(l, QStringLiteral("note"));
        QTest::keyClick(l.console(), Qt::Key_Tab);
        // The letter and the Backspace leave "note" as it was, so only the keys in between, not a
        // changed text, can make the next Tab a first one.
        QTest::keyClicks(l.console(), QStringLiteral("s"));
        QTest::keyClick(l.console(), Qt::Key_Backspace);
        QTest::keyClick(l.console(), Qt::Key_Tab);
        QCOMPARE(afterGreeting(l), QStringLiteral("note"));
        QTest::keyClick(l.console(), Qt::Key_Tab);
        QCOMPARE(afterGreeting(l), QStringLiteral("note\nnotes (clip)\nNotepad (clip)\nnote"));
    }

    // The completed word runs with Enter; Shift+Tab types nothing either.
    void completedWordRuns()
    {
        Launcher l;
        l.start(kClips);
        typeText(l, QStringLiteral("h"));
        // Had this completed or inserted anything, the line would not read "hi" after the next
        // key.
        QTest::keyClick(l.console(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClicks(l.console(), QStringLiteral("i"));
        QTest::keyClick(l.console(), Qt::Key_Tab);
        QTest::keyClick(l.console(), Qt::Key_Return);
        QCOMPARE(afterGreeting(l), QStringLiteral("hi\nHello there!\n"));
        QVERIFY(!l.console()->toPlainText().contains(QLatin1Char('\t')));
    }

    // The keys come from the clips loaded in memory, not from the file on disk.
    void keysFromTheLoadedClips()
    {
        Launcher l;
        l.start(kClips);
        // Written after the start, so the loaded clips still hold über and know no zebra.
        l.write(QStringLiteral("Kestrovane.clip"), "[Commands]\r\nzebra=text;z\r\n");
        typeText(l, QStringLiteral("ze"));
        QTest::keyClick(l.console(), Qt::Key_Tab);
        QCOMPARE(afterGreeting(l), QStringLiteral("ze"));
        // The line break starts a new last line without running "ze", and über completing there
        // shows that the old keys are still in use.
        typeText(l, QStringLiteral("\nüb"));
        QTest::keyClick(l.console(), Qt::Key_Tab);
        QCOMPARE(afterGreeting(l), QStringLiteral("ze\nüber"));
    }
};

QTEST_MAIN(TestCompletion)
#include "tst_completion.moc"
