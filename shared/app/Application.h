#pragma once

#include <QApplication>
#include <QString>
#include <functional>

// The application object of both programs. An exception that leaves an event handler is caught
// in notify() and shown in the top-level error report: OK goes back to the event loop, Abort ends
// the process at once.
class TApplication : public QApplication
{
    Q_OBJECT
public:
    enum class Choice { Ok, Abort };
    // Shows the report and returns the user's choice; tests replace it to avoid a modal loop.
    using Prompt = std::function<Choice(const QString& title, const QString& text)>;

    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The report's text for an error message.
    static QString errorReportText(const QString& message);

    // Reports an error as notify() does; usable by code that catches on its own.
    static void reportError(const QString& message);

    static void setPrompt(Prompt prompt);
    static Choice modalPrompt(const QString& title, const QString& text);
};
