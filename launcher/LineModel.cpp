#include "LineModel.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace linemodel {

namespace {

bool isBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Start of the last line: just after the last break, ignoring a break that ends the text.
// CR, LF and CR LF all count as one break, as a string list reads them.
qsizetype lastLineStart(const QString& text, qsizetype end)
{
    qsizetype i = end;
    while (i > 0 && !isBreak(text.at(i - 1)))
        --i;
    return i;
}

// Length of the text without the single break that may end it.
qsizetype withoutFinalBreak(const QString& text)
{
    qsizetype n = text.size();
    if (n > 0 && text.at(n - 1) == u'\n') {
        --n;
        if (n > 0 && text.at(n - 1) == u'\r')
            --n;
    } else if (n > 0 && text.at(n - 1) == u'\r') {
        --n;
    }
    return n;
}

} // namespace

int count(const QString& text)
{
    if (text.isEmpty())
        return 0;
    int lines = 1;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        if (isBreak(c) && i + 1 < n)
            ++lines;
    }
    return lines;
}

QString lastLine(const QString& text)
{
    const qsizetype end = withoutFinalBreak(text);
    const qsizetype start = lastLineStart(text, end);
    return text.mid(start, end - start);
}

QString addition(const QString& text, const QString& s)
{
    // A lone CR at the end would swallow the LF of an empty line into one CR LF break.
    if (s.isEmpty() && text.endsWith(u'\r'))
        return QStringLiteral("\n\n");
    if (text.isEmpty() || isBreak(text.back()))
        return s + u'\n';
    return u'\n' + s + u'\n';
}

QString trimCommand(const QString& line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && line.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && line.at(end - 1).unicode() <= 0x20)
        --end;
    return line.mid(begin, end - begin);
}

} // namespace linemodel

// The document always holds at least one block; its blocks are the lines of the text. The text
// ends in a break exactly when the last block is empty and is not the only one.
MemoLines::MemoLines(QPlainTextEdit* memo) : memo_(memo) {}

int MemoLines::count() const
{
    const QTextDocument* doc = memo_->document();
    const int blocks = doc->blockCount();
    return doc->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

QString MemoLines::last() const
{
    const QTextDocument* doc = memo_->document();
    QTextBlock block = doc->lastBlock();
    if (block.length() <= 1) {
        block = block.previous();
        if (!block.isValid())
            return {};
    }
    return block.text();
}

namespace {

// An edit of the program's output, made past the undo stack. Switching undo off also empties
// the stack, so nothing before the output can be undone either.
class OutputEdit
{
public:
    explicit OutputEdit(QTextDocument* doc) : doc_(doc), undo_(doc->isUndoRedoEnabled())
    {
        doc_->setUndoRedoEnabled(false);
    }
    ~OutputEdit() { doc_->setUndoRedoEnabled(undo_); }
    OutputEdit(const OutputEdit&) = delete;
    OutputEdit& operator=(const OutputEdit&) = delete;

private:
    QTextDocument* doc_;
    bool undo_;
};

void appendLine(QTextDocument* doc, const QString& s)
{
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    // An empty last block is an empty text or one that ends in a break.
    if (doc->lastBlock().length() <= 1)
        cursor.insertText(s + u'\n');
    else
        cursor.insertText(u'\n' + s + u'\n');
}

} // namespace

void MemoLines::add(const QString& s)
{
    OutputEdit output(memo_->document());
    appendLine(memo_->document(), s);
}

void MemoLines::addStrings(const QStringList& list)
{
    if (list.isEmpty())
        return;
    QTextDocument* doc = memo_->document();
    OutputEdit output(doc);
    QTextCursor cursor(doc);
    // One edit block: one layout pass for the whole list.
    cursor.beginEditBlock();
    for (const QString& s : list)
        appendLine(doc, s);
    cursor.endEditBlock();
}

void MemoLines::clear()
{
    OutputEdit output(memo_->document());
    memo_->clear();
}

void MemoLines::settle()
{
    OutputEdit output(memo_->document());
}

QString MemoLines::input() const
{
    return memo_->document()->lastBlock().text();
}

void MemoLines::setInput(const QString& text)
{
    QTextCursor cursor(memo_->document()->lastBlock());
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    memo_->setTextCursor(cursor);
}

void MemoLines::freshLine(bool always)
{
    if (always || !input().isEmpty())
        write(QStringLiteral("\n"));
}

void MemoLines::write(const QString& text)
{
    QTextDocument* doc = memo_->document();
    OutputEdit output(doc);
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

void MemoLines::addAboveInput(const QString& s)
{
    QTextDocument* doc = memo_->document();
    if (doc->lastBlock().length() <= 1) {
        add(s);
        return;
    }
    OutputEdit output(doc);
    QTextCursor cursor(doc->lastBlock());
    // A line without a break above the input would glue onto it: the previous line ends here.
    cursor.insertText(s + u'\n');
}
