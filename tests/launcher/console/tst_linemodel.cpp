/*
 * Checks the rules for counting, adding and trimming console lines, first on plain strings and
 * then on a real QPlainTextEdit. The linemodel functions work on a whole text; MemoLines does the
 * same work on a memo's blocks, and memoAgreesWithModel() runs both side by side so that they
 * cannot drift apart. Further tests deal with the two ways a single line can spread out: wrapping
 * on the screen, and being cut into several blocks of the document. A block in the memo is
 * therefore not the same as a line, and the long-line test asks MemoLines for counts, input and
 * copied text.
 */
#include "console/LineModel.h"
#include "console/MemoLines.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QtTest>

class TestLineModel : public QObject
{
    Q_OBJECT
private slots:
    void countAndLast_data();
    void countAndLast();
    void addition_data();
    void addition();
    void trimCommand_data();
    void trimCommand();

    void memoAgreesWithModel_data();
    void memoAgreesWithModel();
    void memoAddStrings();
    void memoClear();
    void memoAddsAtEndWhateverTheCaret();
    void wrappedLineIsOneLine();
    void pieces_data();
    void pieces();
    void longLineIsOneLine_data();
    void longLineIsOneLine();
};

void TestLineModel::countAndLast_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("last");

    QTest::newRow("empty") << "" << 0 << "";
    QTest::newRow("one line") << "hi" << 1 << "hi";
    QTest::newRow("final break opens no line") << "hi\n" << 1 << "hi";
    // A break ends a line rather than parting two, so a lone break counts as one empty line and an
    // empty text as none.
    QTest::newRow("lone break") << "\n" << 1 << "";
    QTest::newRow("two breaks") << "\n\n" << 2 << "";
    QTest::newRow("reply then fresh line") << "hi\nHello there!\n" << 2 << "Hello there!";
    QTest::newRow("typed after reply") << "a\nb\ntime" << 3 << "time";
    QTest::newRow("empty line before end") << "a\n\n" << 2 << "";
    QTest::newRow("blank last line") << "a\n  " << 2 << "  ";
    QTest::newRow("CR LF") << "a\r\nb\r\n" << 2 << "b";
    QTest::newRow("CR alone") << "a\rb" << 2 << "b";
    // CR LF above is a single break; in the other order the two characters are separate ones and
    // leave an empty line after "a".
    QTest::newRow("LF CR is two breaks") << "a\n\r" << 2 << "";
    QTest::newRow("non-ASCII") << QString::fromUtf8("x\nשלום 😀") << 2
                               << QString::fromUtf8("שלום 😀");
}

void TestLineModel::countAndLast()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, last);
    QCOMPARE(linemodel::count(text), count);
    QCOMPARE(linemodel::lastLine(text), last);
}

void TestLineModel::addition_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty text") << ""
                                << "hi"
                                << "hi\n";
    QTest::newRow("after break") << "a\n"
                                 << "hi"
                                 << "hi\n";
    QTest::newRow("after typed command") << "a\nhi"
                                         << "Hello there!"
                                         << "\nHello there!\n";
    // The first break ends "list", the second ends the empty line. With one alone the count would
    // stay at 1 instead of going to 2.
    QTest::newRow("empty line after command") << "list"
                                              << ""
                                              << "\n\n";
    QTest::newRow("empty line on fresh line") << "x\n"
                                              << ""
                                              << "\n";
    QTest::newRow("after CR") << "a\r"
                              << "b"
                              << "b\n";
    // Found by fuzzing: a lone LF after the CR would merge into one CR LF break.
    QTest::newRow("empty line after CR") << "\x01\r\r"
                                         << ""
                                         << "\n\n";
}

void TestLineModel::addition()
{
    QFETCH(QString, text);
    QFETCH(QString, s);
    QFETCH(QString, expected);
    const QString added = linemodel::addition(text, s);
    QCOMPARE(added, expected);
    // Whatever came before, s is now the last line and the text ends in a break.
    const QString after = text + added;
    QCOMPARE(linemodel::lastLine(after), s);
    // This is the check that catches a merged break: "\x01\r\r" holds two lines, and with a single
    // LF added it would still hold two where three are due.
    QCOMPARE(linemodel::count(after), linemodel::count(text) + 1);
    QVERIFY(after.endsWith(u'\n'));
}

void TestLineModel::trimCommand_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("command");

    QTest::newRow("plain") << "time"
                           << "time";
    QTest::newRow("blanks and tabs") << " \t time\t "
                                     << "time";
    QTest::newRow("inner blank kept") << "  time now "
                                      << "time now";
    // The literal is in two parts because "c" is a hex digit and would be read as part of \x1f.
    // Trimming takes control characters below the blank (0x20) as well; 0x7f is above it and
    // stays, while the 0x1b behind it goes.
    QTest::newRow("control characters") << QStringLiteral("\x01\x1f"
                                                          "cls\x7f\x1b")
                                        << "cls\x7f";
    QTest::newRow("only blanks") << " \t\r "
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no-break space is not trimmed")
        << QStringLiteral("\u00a0hi\u00a0") << QStringLiteral("\u00a0hi\u00a0");
    QTest::newRow("non-ASCII") << QString::fromUtf8(" héllo ") << QString::fromUtf8("héllo");
}

void TestLineModel::trimCommand()
{
    QFETCH(QString, line);
    QFETCH(QString, command);
    QCOMPARE(linemodel::trimCommand(line), command);
}

void TestLineModel::memoAgreesWithModel_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("adds");

    QTest::newRow("empty memo") << "" << QStringList{"Hello"};
    QTest::newRow("greeting then command") << "Hello\nToday\n" << QStringList{"x", "y"};
    QTest::newRow("typed command") << "Hello\nhi" << QStringList{"Hello there!"};
    QTest::newRow("empty lines") << "list" << QStringList{"", "This are", "", ""};
    QTest::newRow("memo of a lone break") << "\n" << QStringList{"a"};
    // The break inside counts, so one add() brings two lines: the count goes from 1 to 3, and the
    // last line is "c", not "b\nc".
    QTest::newRow("line with a break inside") << "a" << QStringList{"b\nc"};
    QTest::newRow("line with CR inside") << "a\n" << QStringList{"b\rc"};
    QTest::newRow("non-ASCII") << QString::fromUtf8("שלום") << QStringList{"😀", "é"};
}

// MemoLines keeps the same lines as the model computed on the whole text would.
void TestLineModel::memoAgreesWithModel()
{
    QFETCH(QString, start);
    QFETCH(QStringList, adds);

    QPlainTextEdit memo;
    memo.setPlainText(start);
    MemoLines lines(&memo);
    QCOMPARE(lines.count(), linemodel::count(start));
    QCOMPARE(lines.last(), linemodel::lastLine(start));

    QString expected = start;
    for (const QString& s : adds) {
        expected += linemodel::addition(expected, s);
        lines.add(s);
        // The memo turns CR into its own break; the model counts CR as a break too.
        const QString plain = memo.toPlainText();
        // Replacing character by character is enough because no row holds CR LF, which would turn
        // into two breaks here but is one in the model.
        QCOMPARE(plain, QString(expected).replace(u'\r', u'\n'));
        QCOMPARE(lines.count(), linemodel::count(expected));
        QCOMPARE(lines.last(), linemodel::lastLine(plain));
    }
}

void TestLineModel::memoAddStrings()
{
    QPlainTextEdit memo;
    memo.setPlainText("list");
    MemoLines lines(&memo);
    lines.addStrings({"a", "", "b"});
    lines.addStrings({});
    QCOMPARE(memo.toPlainText(), QString("list\na\n\nb\n"));
    QCOMPARE(lines.count(), 4);
    QCOMPARE(lines.last(), QString("b"));
    // Output is no edit of the user's: undo cannot take the list back.
    memo.undo();
    QCOMPARE(memo.toPlainText(), QString("list\na\n\nb\n"));
}

void TestLineModel::memoClear()
{
    QPlainTextEdit memo;
    memo.setPlainText("a\nb\n");
    MemoLines lines(&memo);
    lines.clear();
    QCOMPARE(memo.toPlainText(), QString());
    // An empty document still has one block, so the block count cannot serve as the line count; 0
    // is expected here.
    QCOMPARE(lines.count(), 0);
    QCOMPARE(lines.last(), QString());
    lines.add("x");
    QCOMPARE(memo.toPlainText(), QString("x\n"));
}

// Lines are added at the end of the text, wherever the caret stands.
void TestLineModel::memoAddsAtEndWhateverTheCaret()
{
    QPlainTextEdit memo;
    memo.setPlainText("first\nsecond");
    QTextCursor caret = memo.textCursor();
    caret.setPosition(2);
    memo.setTextCursor(caret);
    MemoLines lines(&memo);
    lines.add("reply");
    QCOMPARE(memo.toPlainText(), QString("first\nsecond\nreply\n"));
    QCOMPARE(lines.last(), QString("reply"));
}

// Wrapping is display only: a line longer than the memo is still one line.
void TestLineModel::wrappedLineIsOneLine()
{
    QPlainTextEdit memo;
    memo.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo.resize(120, 200);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    MemoLines lines(&memo);
    const QString longLine = QString("word ").repeated(200).trimmed();
    lines.add(longLine);
    QCoreApplication::processEvents();
    // The last block is the empty one after the final break, so the one before it holds the line.
    // Without a second layout line nothing was wrapped, and the checks below would prove nothing
    // about wrapping.
    QVERIFY(memo.document()->lastBlock().previous().layout()->lineCount() > 1);
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.last(), longLine);
}

void TestLineModel::pieces_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QList<qsizetype>>("sizes");

    QTest::newRow("short") << "abc" << QList<qsizetype>{3};
    QTest::newRow("exactly one piece") << "abcdefgh" << QList<qsizetype>{8};
    QTest::newRow("no blank: cut at the size") << "abcdefghij" << QList<qsizetype>{8, 2};
    // The cut falls after the blank, which stays with the first piece: "abcdef " is 7 long, "ghij"
    // 4.
    QTest::newRow("after a blank near the end") << "abcdef ghij" << QList<qsizetype>{7, 4};
    QTest::newRow("blank too early: cut at the size") << "a bcdefghij" << QList<qsizetype>{8, 3};
    // A cut at 8 would fall between the two halves of the emoji, at indices 7 and 8, so it moves
    // back to 7.
    QTest::newRow("surrogate pair kept whole")
        << QString::fromUtf8("abcdefg😀h") << QList<qsizetype>{7, 3};
    QTest::newRow("combining mark kept with its letter")
        << QString::fromUtf8("abcdefge\u0301h") << QList<qsizetype>{7, 3};
    // Each place for a cut has a mark after it, so stepping back finds no letter to cut before;
    // the size decides, ten times 8.
    QTest::newRow("only marks: cut at the size")
        << QString(u'\u0301').repeated(80) << QList<qsizetype>{8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
}

void TestLineModel::pieces()
{
    QFETCH(QString, line);
    QFETCH(QList<qsizetype>, sizes);
    const QStringList parts = linemodel::pieces(line, 8);
    QList<qsizetype> got;
    for (const QString& p : parts)
        got.append(p.size());
    QCOMPARE(got, sizes);
    QCOMPARE(parts.join(QString()), line);
}

void TestLineModel::longLineIsOneLine_data()
{
    QTest::addColumn<QString>("longLine");
    // Three full pieces and a rest, so the line needs at least four blocks. n / 5 rounds down and
    // loses at most 4 characters, which the 17 covers.
    const qsizetype n = MemoLines::kPieceChars * 3 + 17;
    QTest::newRow("words") << QString("word ").repeated(n / 5);
    QTest::newRow("no blank") << QString("x").repeated(n);
    QTest::newRow("no-break spaces") << QString(QChar::Nbsp).repeated(n);
}

// A line longer than a block holds is still one line: for the model, the line typed after it,
// and what a copy of the text gives.
void TestLineModel::longLineIsOneLine()
{
    QFETCH(QString, longLine);
    QPlainTextEdit memo;
    memo.setPlainText("Hello\nhi");
    MemoLines lines(&memo);
    lines.add(longLine);
    // Uncut, there would be just four blocks: "Hello", "hi", the line and the empty one after its
    // break.
    QVERIFY(memo.document()->blockCount() > 4);
    QCOMPARE(lines.count(), 3);
    QCOMPARE(lines.last(), longLine);
    QCOMPARE(lines.input(), QString());

    // A copy of the text has ordinary blanks in place of no-break spaces, as Qt's plain text does,
    // while last() above gives the line back unchanged.
    const QString copied = QString(longLine).replace(QChar::Nbsp, u' ');
    memo.selectAll();
    QCOMPARE(MemoLines::selectedText(memo.textCursor()), "Hello\nhi\n" + copied + "\n");
    // From the line's start to the end of its second block: no break between the two.
    const QTextBlock second = memo.document()->findBlockByNumber(3);
    QTextCursor part(memo.document());
    // Position 9 is the line's start: "Hello" and "hi" take 5 and 2, their breaks one each.
    // length() counts the block's separator too, so the block's text ends one earlier.
    part.setPosition(9);
    part.setPosition(second.position() + second.length() - 1, QTextCursor::KeepAnchor);
    const QStringList pieces = linemodel::pieces(copied, MemoLines::kPieceChars);
    QCOMPARE(MemoLines::selectedText(part), pieces.at(0) + pieces.at(1));

    // A reply that comes while a command is typed goes above it, whole.
    lines.write("typed");
    lines.addAboveInput(longLine);
    QCOMPARE(lines.input(), QString("typed"));
    // Five lines: "Hello", "hi", the long line twice, and "typed", which counts although no break
    // follows it.
    QCOMPARE(lines.count(), 5);
    memo.selectAll();
    QCOMPARE(MemoLines::selectedText(memo.textCursor()),
             "Hello\nhi\n" + copied + "\n" + copied + "\ntyped");

    // The break after the line taken away: the line is the one being typed again, whole.
    lines.setInput(QString());
    QTextCursor end(memo.document());
    end.movePosition(QTextCursor::End);
    // This joins the empty last block to the line's last piece, so the input is now a line of
    // several blocks. input(), onInput() and setInput() must treat all of them as the input, not
    // just the last block.
    end.deletePreviousChar();
    QCOMPARE(lines.input(), longLine);
    QVERIFY(lines.onInput(end));
    QVERIFY(!lines.onInput(QTextCursor(memo.document())));
    lines.setInput("next");
    memo.selectAll();
    QCOMPARE(MemoLines::selectedText(memo.textCursor()), "Hello\nhi\n" + copied + "\nnext");

    // Edits inside the line: joining two of its blocks keeps one line, a typed break makes two.
    QTextCursor join(memo.document()->findBlockByNumber(3));
    // Blocks 2 and 3 become one. The line loses no character, since what is deleted is only the
    // boundary between two pieces.
    join.deletePreviousChar();
    QCOMPARE(lines.count(), 4);
    QCOMPARE(lines.last(), QString("next"));
    memo.selectAll();
    QCOMPARE(MemoLines::selectedText(memo.textCursor()), "Hello\nhi\n" + copied + "\nnext");
    QTextCursor split(memo.document()->findBlockByNumber(3));
    // After the join, block 3 is the former third piece. A break put five characters into it is a
    // real one and must count, unlike the boundaries between pieces.
    split.setPosition(split.position() + 5);
    split.insertBlock();
    QCOMPARE(lines.count(), 5);
    memo.selectAll();
    QTextCursor head(memo.document());
    head.setPosition(9);
    head.setPosition(split.position() - 1, QTextCursor::KeepAnchor);
    // The length before the break is measured on the copied text, because document positions also
    // count the boundaries between pieces. insertBlock() leaves the cursor behind the new break,
    // hence the 1 taken off above.
    const qsizetype at = MemoLines::selectedText(head).size();
    QCOMPARE(MemoLines::selectedText(memo.textCursor()),
             "Hello\nhi\n" + copied.left(at) + "\n" + copied.mid(at) + "\nnext");
}

QTEST_MAIN(TestLineModel)
#include "tst_linemodel.moc"
