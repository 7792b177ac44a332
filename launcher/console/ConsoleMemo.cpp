#include "console/ConsoleMemo.h"

#include "console/MemoLines.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTextCursor>
#include <utility>

QMimeData* ConsoleMemo::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    const QString text = MemoLines::selectedText(cursor);
    // Without a line held in several blocks, the usual copy, formats and all.
    if (text.size() == cursor.selectionEnd() - cursor.selectionStart())
        return QPlainTextEdit::createMimeDataFromSelection();
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

bool ConsoleMemo::reachesOutput() const
{
    const int input = MemoLines(const_cast<ConsoleMemo*>(this)).inputPosition();
    return textCursor().selectionStart() < input;
}

void ConsoleMemo::keepToInput()
{
    const int input = MemoLines(this).inputPosition();
    QTextCursor cursor = textCursor();
    if (cursor.selectionEnd() > input) {
        const int end = cursor.selectionEnd();
        cursor.setPosition(input);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
    } else {
        cursor.movePosition(QTextCursor::End);
    }
    setTextCursor(cursor);
}

void ConsoleMemo::insertFromMimeData(const QMimeData* source)
{
    // A paste or a drop onto older text goes to the line being typed.
    if (reachesOutput())
        keepToInput();
    QPlainTextEdit::insertFromMimeData(source);
}

ConsoleMemo::ConsoleMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    // A suggestion belongs to the text it was made for.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { setSuggestion({}, {}); });
}

void ConsoleMemo::setSuggestion(const QString& shown, const QString& line)
{
    m_suggestedLine = line;
    if (shown == m_suggestion)
        return;
    m_suggestion = shown;
    viewport()->update();
}

bool ConsoleMemo::caretAtEnd() const
{
    const QTextCursor cursor = textCursor();
    return !cursor.hasSelection() && cursor.atEnd();
}

void ConsoleMemo::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    if (m_suggestion.isEmpty() || !caretAtEnd())
        return;
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    const QRect caret = cursorRect();
    const QFontMetrics metrics(font());
    // Just after the caret, on its line's baseline; what does not fit is cut at the edge.
    painter.drawText(caret.right() + 1, caret.top() + metrics.ascent(), m_suggestion);
}

void ConsoleMemo::keyPressEvent(QKeyEvent* event)
{
    if (!m_suggestion.isEmpty() && caretAtEnd() && event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Right || event->key() == Qt::Key_End)) {
        const QString line = m_suggestedLine;
        MemoLines(this).setInput(line); // typed, as far as undo knows
        moveCursor(QTextCursor::End);
        event->accept();
        return;
    }
    const int input = MemoLines(this).inputPosition();
    const QTextCursor cursor = textCursor();
    const bool backwards =
        event->key() == Qt::Key_Backspace || event->matches(QKeySequence::DeleteStartOfWord);
    const bool removes = backwards || event->matches(QKeySequence::Delete) ||
                         event->matches(QKeySequence::DeleteEndOfWord) ||
                         event->matches(QKeySequence::DeleteEndOfLine) ||
                         event->matches(QKeySequence::DeleteCompleteLine) ||
                         event->matches(QKeySequence::Cut);
    const bool inserts = event->matches(QKeySequence::Paste) ||
                         (!event->text().isEmpty() && event->text().at(0).isPrint());
    if (removes) {
        const bool onlyOutput =
            cursor.hasSelection()
                ? cursor.selectionEnd() <= input
                : cursor.position() < input || (backwards && cursor.position() == input);
        if (onlyOutput) {
            // Backspace at the start of the line would join it to the reply above; the output
            // can be copied, never taken away.
            if (event->matches(QKeySequence::Cut))
                copy();
            event->accept();
            return;
        }
        if (cursor.hasSelection() && cursor.selectionStart() < input)
            keepToInput(); // only the part on the line being typed goes
    } else if (inserts && reachesOutput()) {
        keepToInput();
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ConsoleMemo::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(event->pos());
    if (reachesOutput()) {
        for (QAction* action : menu->actions()) {
            const QString name = action->objectName();
            if (name == QLatin1String("edit-cut") || name == QLatin1String("edit-delete"))
                action->setEnabled(false);
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
