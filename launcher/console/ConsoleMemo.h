#pragma once

#include <QPlainTextEdit>

// The console's text widget: a copy (or a drag) of its text gives the lines as they are, also
// where a long line is held in several blocks. Only the line being typed can be edited: keys,
// pastes and drops that would change the program's output above it go to that line instead, or
// do nothing.
class ConsoleMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Whether the caret or the selection reaches into the text above the line being typed.
    bool reachesOutput() const;
    // Keeps what is selected on the line being typed, or puts the caret at its end.
    void keepToInput();
};
