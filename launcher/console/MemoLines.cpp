#include "console/MemoLines.h"

#include "console/LineModel.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

// The document always holds at least one block; its blocks hold the lines of the text. The text
// ends in a break exactly when the last line is empty and is not the only one.
namespace {

// Block user states. Qt's default, -1, is a block that editing split off another: a line starts
// there, and where it ends is not known. The blocks written here carry bits: kContinues, the
// block carries on the line of the block before it; kGoesOn, its line goes on in the next block.
// A split keeps the state in the first half, a join keeps the second block's: so a break is read
// by the end bit of the block before it, and by the start bit only after a split-off block.
constexpr int kContinues = 1;
constexpr int kGoesOn = 2;

bool continues(const QTextBlock& block)
{
    const QTextBlock before = block.previous();
    if (!before.isValid() || block.userState() < 0)
        return false;
    if (before.userState() < 0)
        return (block.userState() & kContinues) != 0;
    return (before.userState() & kGoesOn) != 0;
}

QTextBlock lineStart(QTextBlock block)
{
    while (continues(block))
        block = block.previous();
    return block;
}

// The text of the line that ends with `last`.
QString lineText(const QTextBlock& last)
{
    QTextBlock block = lineStart(last);
    QString text = block.text();
    while (block != last) {
        block = block.next();
        text += block.text();
    }
    return text;
}

// The line ending with `last` is empty (only its blocks' breaks).
bool lineEmpty(QTextBlock last)
{
    for (;;) {
        if (last.length() > 1)
            return false;
        if (!continues(last))
            return true;
        last = last.previous();
    }
}

// The last line that has text or ends in a break: an empty last line after a break is none.
QTextBlock lastLineEnd(const QTextDocument* doc)
{
    const QTextBlock last = doc->lastBlock();
    if (!lineEmpty(last))
        return last;
    return lineStart(last).previous();
}

} // namespace

MemoLines::MemoLines(QPlainTextEdit* memo) : m_memo(memo) {}

int MemoLines::count() const
{
    const QTextBlock end = lastLineEnd(m_memo->document());
    int lines = 0;
    for (QTextBlock block = end; block.isValid(); block = block.previous())
        lines += continues(block) ? 0 : 1;
    return lines;
}

QString MemoLines::last() const
{
    const QTextBlock end = lastLineEnd(m_memo->document());
    return end.isValid() ? lineText(end) : QString();
}

namespace {

// An edit of the program's output, made past the undo stack. Switching undo off also empties
// the stack, so nothing before the output can be undone either.
class OutputEdit
{
public:
    explicit OutputEdit(QTextDocument* doc) : m_doc(doc), m_undo(doc->isUndoRedoEnabled())
    {
        m_doc->setUndoRedoEnabled(false);
    }
    ~OutputEdit() { m_doc->setUndoRedoEnabled(m_undo); }
    OutputEdit(const OutputEdit&) = delete;
    OutputEdit& operator=(const OutputEdit&) = delete;

private:
    QTextDocument* m_doc;
    bool m_undo;
};

// Gives a split-off block the bits that say what is read now, so that a later join with the next
// block cannot turn its start bit into a break that is read.
void makeExplicit(QTextBlock block)
{
    if (!block.isValid() || block.userState() >= 0)
        return;
    const QTextBlock next = block.next();
    const bool goesOn = next.isValid() && continues(next);
    QTextBlock before = block.previous();
    if (before.isValid() && before.userState() >= 0)
        before.setUserState(before.userState() & ~kGoesOn);
    block.setUserState(goesOn ? kGoesOn : 0);
}

// Writes s and a line break at the cursor, a long s as a line of several blocks. What follows
// the cursor becomes a line of its own, going on into the next block as it did before.
void insertLine(QTextCursor& cursor, const QString& s)
{
    const QStringList parts = linemodel::pieces(s, MemoLines::kPieceChars);
    QTextBlock first = cursor.block();
    makeExplicit(first.previous());
    makeExplicit(first);
    const bool restGoesOn = (first.userState() & kGoesOn) != 0;
    cursor.insertText(parts.front());
    for (qsizetype i = 1; i < parts.size(); ++i) {
        cursor.insertBlock();
        QTextBlock previous = cursor.block().previous();
        previous.setUserState(previous.userState() | kGoesOn);
        QTextBlock piece = cursor.block();
        piece.setUserState(kContinues);
        cursor.insertText(parts.at(i));
    }
    cursor.insertBlock();
    QTextBlock last = cursor.block().previous();
    last.setUserState(last.userState() & ~kGoesOn);
    QTextBlock rest = cursor.block();
    rest.setUserState(restGoesOn ? kGoesOn : 0);
}

void appendLine(QTextDocument* doc, const QString& s)
{
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    if (!lineEmpty(doc->lastBlock()))
        cursor.insertBlock();
    insertLine(cursor, s);
}

} // namespace

void MemoLines::add(const QString& s)
{
    QTextDocument* doc = m_memo->document();
    OutputEdit output(doc);
    QTextCursor cursor(doc);
    // One edit: one layout pass for all the blocks of a long line.
    cursor.beginEditBlock();
    appendLine(doc, s);
    cursor.endEditBlock();
}

void MemoLines::addStrings(const QStringList& list)
{
    if (list.isEmpty())
        return;
    QTextDocument* doc = m_memo->document();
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
    OutputEdit output(m_memo->document());
    m_memo->clear();
}

void MemoLines::settle()
{
    OutputEdit output(m_memo->document());
}

int MemoLines::inputPosition() const
{
    return lineStart(m_memo->document()->lastBlock()).position();
}

bool MemoLines::onInput(const QTextCursor& cursor) const
{
    return cursor.position() >= inputPosition();
}

QString MemoLines::input() const
{
    return lineText(m_memo->document()->lastBlock());
}

void MemoLines::setInput(const QString& text)
{
    QTextCursor cursor(m_memo->document());
    cursor.setPosition(inputPosition());
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    m_memo->setTextCursor(cursor);
}

void MemoLines::freshLine(bool always)
{
    if (always || !input().isEmpty())
        write(QStringLiteral("\n"));
}

void MemoLines::write(const QString& text)
{
    QTextDocument* doc = m_memo->document();
    OutputEdit output(doc);
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

void MemoLines::addAboveInput(const QString& s)
{
    QTextDocument* doc = m_memo->document();
    if (lineEmpty(doc->lastBlock())) {
        add(s);
        return;
    }
    OutputEdit output(doc);
    QTextCursor cursor(doc);
    cursor.setPosition(inputPosition());
    cursor.beginEditBlock();
    // A line without a break above the input would glue onto it: the previous line ends here.
    insertLine(cursor, s);
    cursor.endEditBlock();
}

QString MemoLines::selectedText(const QTextCursor& cursor)
{
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    // As a copy gives it: one character for each of the document's, breaks as '\n'.
    const QString text = cursor.selection().toPlainText();
    if (text.size() != to - from)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    const QTextDocument* doc = cursor.document();
    for (QTextBlock block = doc->findBlock(from).next(); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (!continues(block))
            continue;
        // The break before a block that carries on its line is no break of the text.
        const qsizetype brk = block.position() - 1 - from;
        out += QStringView(text).mid(copied, brk - copied);
        copied = brk + 1;
    }
    out += QStringView(text).mid(copied);
    return out;
}
