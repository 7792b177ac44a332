#pragma once

#include <QPlainTextEdit>

// The console's text widget: a copy (or a drag) of its text gives the lines as they are, also
// where a long line is held in several blocks.
class ConsoleMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    QMimeData* createMimeDataFromSelection() const override;
};
