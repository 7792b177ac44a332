// The clips file while the launcher runs: a save that fails, changes made by other programs,
// and unsaved editor text when the window closes.

#include "LauncherTestKit.h"

#include <QProcess>

using kit::Launcher;
using Answer = TMainForm::Answer;

namespace {

// The console's reply to one typed word (the line after the word).
QString reply(Launcher& l, const QString& word)
{
    l.enter(word);
    QStringList lines = l.console()->toPlainText().split(QLatin1Char('\n'));
    // The text ends in a fresh empty line; the reply is the line before it.
    return lines.size() >= 2 ? lines.at(lines.size() - 2) : QString();
}

// Writes the file as another program would: a new file renamed over the old one.
void writeOutside(Launcher& l, const QByteArray& bytes)
{
    l.write(QStringLiteral("outside.tmp"), bytes);
    QFile::remove(l.path("Kestrovane.clip"));
    QVERIFY(QFile::rename(l.path("outside.tmp"), l.path("Kestrovane.clip")));
}

// Types into the clip editor as the user does (the editor then holds unsaved changes).
void typeInEditor(Launcher& l, const QString& text)
{
    QPlainTextEdit* memo = l.clipMemo();
    memo->moveCursor(QTextCursor::End);
    const QStringList parts = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, parts.at(i));
    }
    QVERIFY(memo->document()->isModified());
}

const QByteArray kClips("[Commands]\r\nw=text;first\r\n");

} // namespace

class TestClipsFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kit::installPrompt(); }
    void init() { kit::takeReports(); }

    // A save onto a file that cannot be replaced keeps the clips in use: the lookup, list and
    // completion go on with what was loaded; the error is shown and logged.
    void failedSaveKeepsTheClips()
    {
        Launcher l;
        l.start(kClips);
        if (QProcess::execute("chattr", {"+i", l.path("Kestrovane.clip")}) != 0)
            QSKIP("the disk has no immutable flag");
        struct Undo
        {
            QString file;
            ~Undo() { QProcess::execute("chattr", {"-i", file}); }
        } undo{l.path("Kestrovane.clip")};
        typeInEditor(l, "w2=text;second\n");
        l.child<QToolButton>("ClipPanelButton")->click();
        l.child<QToolButton>("SaveClipButton")->click();
        QVERIFY(kit::takeReports().isEmpty()); // its Error line only
        const QString error = QStringLiteral("Unable to create file \"") +
                              l.path("Kestrovane.clip") +
                              QStringLiteral("\": Operation not permitted");
        QCOMPARE(l.logEntries().mid(l.logEntries().size() - 2),
                 QStringList({"Info: SaveClipButtonClick", "Error: " + error}));
        QCOMPARE(l.read("Kestrovane.clip"), kClips);
        QVERIFY(l.clipMemo()->toPlainText().endsWith(QStringLiteral("w2=text;second\n")));
        QVERIFY(l.clipMemo()->document()->isModified());
        QVERIFY(l.console()->toPlainText().endsWith(QStringLiteral("Error: ") + error + "\n"));
        QCOMPARE(reply(l, "w"), QStringLiteral("first"));
        l.enter("list");
        QVERIFY(l.console()->toPlainText().endsWith(
            QStringLiteral("This are your external commands:\nw\n\n")));
    }

    // Another program changes the file: the lookup sees it at once; the editor follows when it
    // holds no changes of the user's, and keeps them otherwise.
    void changedOutside_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("editor unchanged") << false;
        QTest::newRow("editor with unsaved changes") << true;
    }
    void changedOutside()
    {
        QFETCH(bool, edited);
        Launcher l;
        l.start(kClips);
        if (edited)
            typeInEditor(l, "mine=text;typed\n");
        const QString editorBefore = l.clipMemo()->toPlainText();
        writeOutside(l, "[Commands]\r\nw=text;changed outside\r\n");
        QTRY_COMPARE(reply(l, "w"), QStringLiteral("changed outside"));
        if (edited) {
            QTest::qWait(300);
            QCOMPARE(l.clipMemo()->toPlainText(), editorBefore);
        } else {
            QTRY_COMPARE(l.clipMemo()->toPlainText(),
                         QStringLiteral("[Commands]\nw=text;changed outside\n"));
            QVERIFY(!l.clipMemo()->document()->isModified());
        }
        // An edit in place (same file, new content) is seen as well.
        QFile f(l.path("Kestrovane.clip"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Commands]\r\nw=text;edited in place, longer\r\n");
        f.close();
        QTRY_COMPARE(reply(l, "w"), QStringLiteral("edited in place, longer"));
        QVERIFY(l.questions.isEmpty());
    }

    // Both changed: Save asks before it overwrites the other program's text.
    void saveAfterAnOutsideChange_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("file"); // afterwards
        QTest::addColumn<QString>("found");   // the reply to "w" afterwards
        QTest::addColumn<bool>("editorKept"); // the user's text still in the editor
        const QByteArray outside("[Commands]\r\nw=text;outside\r\n");
        QTest::newRow("Overwrite")
            << int(Answer::Overwrite)
            << QByteArray("[Commands]\r\nw=text;first\r\nmine=text;typed\r\n") << "first" << false;
        QTest::newRow("Reload") << int(Answer::Reload) << outside << "outside" << false;
        QTest::newRow("Cancel") << int(Answer::Cancel) << outside << "outside" << true;
    }
    void saveAfterAnOutsideChange()
    {
        QFETCH(int, answer);
        QFETCH(QByteArray, file);
        QFETCH(QString, found);
        QFETCH(bool, editorKept);
        Launcher l;
        l.start(kClips);
        typeInEditor(l, "mine=text;typed\n");
        writeOutside(l, "[Commands]\r\nw=text;outside\r\n");
        QTRY_COMPARE(reply(l, "w"), QStringLiteral("outside"));
        l.answers = {Answer(answer)};
        l.child<QToolButton>("ClipPanelButton")->click();
        l.child<QToolButton>("SaveClipButton")->click();
        QCOMPARE(l.questions.size(), 1);
        QVERIFY2(l.questions.first().contains(QStringLiteral("changed by another program")),
                 qPrintable(l.questions.first()));
        QCOMPARE(l.read("Kestrovane.clip"), file);
        QCOMPARE(reply(l, "w"), found);
        QCOMPARE(l.clipMemo()->toPlainText().contains(QStringLiteral("mine=text;typed")),
                 editorKept || answer == int(Answer::Overwrite));
        QCOMPARE(l.clipMemo()->document()->isModified(), editorKept);
        QVERIFY(kit::takeReports().isEmpty());
    }

    // A save of the launcher's own is no outside change: no question next time.
    void ownSaveIsNoOutsideChange()
    {
        Launcher l;
        l.start(kClips);
        typeInEditor(l, "a=text;1\n");
        QVERIFY(l.form->SaveClipButtonClick());
        QTest::qWait(300);
        typeInEditor(l, "b=text;2\n");
        QVERIFY(l.form->SaveClipButtonClick());
        QVERIFY(l.questions.isEmpty());
        QCOMPARE(reply(l, "b"), QStringLiteral("2"));
    }

    // Closing (or "exit") with unsaved editor text asks Save / Discard / Cancel.
    void unsavedTextOnClose_data()
    {
        QTest::addColumn<QString>("how"); // "close" or a console word
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("saved");
        for (const char* how : {"close", "exit", "bye"}) {
            QTest::addRow("%s, Save", how) << how << int(Answer::Save) << true << true;
            QTest::addRow("%s, Discard", how) << how << int(Answer::Discard) << true << false;
            QTest::addRow("%s, Cancel", how) << how << int(Answer::Cancel) << false << false;
        }
    }
    void unsavedTextOnClose()
    {
        QFETCH(QString, how);
        QFETCH(int, answer);
        QFETCH(bool, ends);
        QFETCH(bool, saved);
        Launcher l;
        TMainForm* f = l.start(kClips);
        typeInEditor(l, "mine=text;typed\n");
        l.answers = {Answer(answer)};
        if (how == QLatin1String("close"))
            QCOMPARE(f->close(), ends);
        else
            l.enter(how);
        QCOMPARE(l.questions.size(), 1);
        QCOMPARE(l.questions.first(),
                 QStringLiteral("The clip editor holds changes that are not saved."));
        if (how == QLatin1String("close"))
            QCOMPARE(f->isVisible(), !ends);
        else
            QCOMPARE(l.terminated, ends ? 1 : 0);
        QCOMPARE(l.read("Kestrovane.clip").contains("mine=text;typed"), saved);
        QVERIFY(kit::takeReports().isEmpty());
    }

    // Nothing to save: no question.
    void noQuestionWithoutChanges()
    {
        Launcher l;
        TMainForm* f = l.start(kClips);
        typeInEditor(l, "x");
        QTest::keyClick(l.clipMemo(), Qt::Key_Backspace); // back to the text as loaded
        l.clipMemo()->document()->setModified(false);
        QVERIFY(f->close());
        QVERIFY(l.questions.isEmpty());
    }
};

QTEST_MAIN(TestClipsFile)
#include "tst_clipsfile.moc"
