#include "console/ConsoleMemo.h"

#include "console/MemoLines.h"

#include <QMimeData>
#include <QTextCursor>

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
