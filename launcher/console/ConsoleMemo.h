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
    explicit ConsoleMemo(QWidget* parent = nullptr);

    // A suggestion for the line being typed, shown greyed after the caret when the caret stands
    // at the end, as a shell shows its suggestion (the rest of a word, or the whole word after an
    // arrow); the text itself does not change until Right arrow or End at the end takes it in:
    // the line becomes `line`. Any change of the text drops it. Empty: none.
    void setSuggestion(const QString& shown, const QString& line);
    QString suggestion() const { return m_suggestion; }

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Whether the caret or the selection reaches into the text above the line being typed.
    bool reachesOutput() const;
    // Keeps what is selected on the line being typed, or puts the caret at its end.
    void keepToInput();
    bool caretAtEnd() const;

    QString m_suggestion;
    QString m_suggestedLine;
};
