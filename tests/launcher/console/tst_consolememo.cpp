// The console's text widget on its own: the suggestion after the caret and the keys that take
// it in.
#include "console/ConsoleMemo.h"

#include <QtTest>

class TestConsoleMemo : public QObject
{
    Q_OBJECT
private slots:
    void suggestion_data()
    {
        QTest::addColumn<int>("caretBack"); // characters before the end
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("left"); // the suggestion afterwards
        // Taking the suggestion replaces what was typed instead of adding to it: "fir" plus "efox"
        // would give "firefox", but the row expects "Firefox", the whole word handed to
        // setSuggestion().
        QTest::newRow("Right at the end takes it")
            << 0 << int(Qt::Key_Right) << 0 << "reply\nFirefox"
            << "";
        QTest::newRow("End at the end takes it") << 0 << int(Qt::Key_End) << 0 << "reply\nFirefox"
                                                 << "";
        // Two characters back, the caret stands between "f" and "i", so the key keeps its usual
        // meaning and both the text and the suggestion stay.
        QTest::newRow("Right elsewhere moves the caret")
            << 2 << int(Qt::Key_Right) << 0 << "reply\nfir"
            << "efox";
        // The caret is at the end here, so it is the modifier alone that keeps the key from taking
        // the suggestion.
        QTest::newRow("Ctrl+Right is a word move")
            << 0 << int(Qt::Key_Right) << int(Qt::ControlModifier) << "reply\nfir"
            << "efox";
        QTest::newRow("a letter is typed as usual, the suggestion goes")
            << 0 << int(Qt::Key_X) << 0 << "reply\nfirx"
            << "";
    }
    void suggestion()
    {
        QFETCH(int, caretBack);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        ConsoleMemo memo;
        memo.setPlainText(QStringLiteral("reply\nfir"));
        QTextCursor c = memo.textCursor();
        c.movePosition(QTextCursor::End);
        c.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, caretBack);
        // textCursor() returns a copy, so moving it does nothing to the memo until it is set back.
        memo.setTextCursor(c);
        memo.setSuggestion(QStringLiteral("efox"), QStringLiteral("Firefox"));
        QTest::keyClick(&memo, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTEST(memo.toPlainText(), "text");
        QTEST(memo.suggestion(), "left");
    }
};

QTEST_MAIN(TestConsoleMemo)
#include "tst_consolememo.moc"
