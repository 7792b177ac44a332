/*
 * Keeps exceptions from event handlers out of Qt's event loop and turns them into a question to
 * the user. notify() catches, reportError() builds the text and calls the installed prompt, and
 * the answer decides whether control returns or the process ends. The prompt is a single
 * process-wide value that setPrompt() swaps.
 */
#include "Application.h"

#include <QMessageBox>
#include <cstdlib>
#include <exception>

namespace {
TApplication::Prompt& prompt()
{
    static TApplication::Prompt p = &TApplication::modalPrompt;
    return p;
}
} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportError(QStringLiteral("Unknown error"));
    }
    return false;
}

QString TApplication::errorReportText(const QString& message)
{
    QString text = message;
    // "Disk full" gains a full stop, "Disk full." stays as it is.
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\n"
                                 "Press Abort to kill the program.");
}

void TApplication::reportError(const QString& message)
{
    QString title = QApplication::applicationDisplayName();
    // _Exit runs no destructors and no atexit handlers, so nothing is saved or tidied on this
    // path.
    if (prompt()(title, errorReportText(message)) == Choice::Abort)
        std::_Exit(EXIT_FAILURE);
}

void TApplication::setPrompt(Prompt p)
{
    // An empty function restores the message box, so reportError() never calls an empty
    // std::function, which would throw.
    prompt() = p ? std::move(p) : Prompt(&TApplication::modalPrompt);
}

TApplication::Choice TApplication::modalPrompt(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok | QMessageBox::Abort);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Abort ? Choice::Abort : Choice::Ok;
}
