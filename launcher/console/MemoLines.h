#pragma once

#include <QString>
#include <QStringList>

class QPlainTextEdit;
class QTextCursor;

// The console's line model (console/LineModel.h) over a QPlainTextEdit, working at the end of the
// document so that appending to a long transcript does not copy the whole text. What these calls
// write is the program's output, not the user's editing: it never goes on the memo's undo stack,
// and the history the user can undo starts again after it.
//
// A line is a run of blocks: a long line written here is held in blocks of at most kPieceChars
// characters, the later ones marked as continuing it. The layout of one block costs more than
// its length (a 1 MB block takes the window's thread for about a second, and again on every
// change of width); shorter blocks are laid out only when they come into view.
class MemoLines
{
public:
    static constexpr qsizetype kPieceChars = 4096;

    explicit MemoLines(QPlainTextEdit* memo);

    int count() const;
    QString last() const;
    void add(const QString& s);
    void addStrings(const QStringList& list);
    void clear();
    // The line the user types on: the document's last line, also when it is empty.
    QString input() const;
    // Replaces that line, as typing would (Up and Down recalling a command).
    void setInput(const QString& text);
    // Ends the transcript with a fresh empty line for the next command: a line break is added
    // when the last line holds anything (always, with `always`).
    void freshLine(bool always = false);
    // Appends text at the very end as the program's output.
    void write(const QString& text);
    // A reply that arrives while the user may be typing: it goes above the line being typed,
    // which stays as it is, caret included.
    void addAboveInput(const QString& s);
    // Makes the text so far the transcript: the user's undo history ends here (a command run
    // without a reply stays as typed).
    void settle();
    // Where the line the user types on starts, and whether `cursor` stands on it.
    int inputPosition() const;
    bool onInput(const QTextCursor& cursor) const;
    // The selected text as lines: a break only where a line ends, not between the blocks of one.
    static QString selectedText(const QTextCursor& cursor);

private:
    QPlainTextEdit* m_memo;
};
