#include "Application.h"

#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kTail = QStringLiteral(
    "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");

// Answers the report without a modal loop and remembers what it was shown.
struct Recorder
{
    int calls = 0;
    QString title, text;
    TApplication::Choice answer = TApplication::Choice::Ok;
};
Recorder recorder;

void record()
{
    recorder = Recorder();
    TApplication::setPrompt([](const QString& title, const QString& text) {
        ++recorder.calls;
        recorder.title = title;
        recorder.text = text;
        return recorder.answer;
    });
}

// An object whose event handler fails half-way.
class Failing : public QObject
{
public:
    bool before = false, after = false;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        before = true;
        throw std::runtime_error("Boom");
        after = true; // the rest of the handler is skipped
    }
};

} // namespace

class TestErrorReport : public QObject
{
    Q_OBJECT

private slots:
    void init() { record(); }
    void cleanup() { TApplication::setPrompt(nullptr); }

    void text_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("full stop added") << "Unable to open file \"x\": Is a directory"
                                         << "Unable to open file \"x\": Is a directory." + kTail;
        QTest::newRow("full stop kept") << "Disk full."
                                        << "Disk full." + kTail;
        QTest::newRow("other end") << "Really?"
                                   << "Really?." + kTail;
        QTest::newRow("non-ASCII") << "F\u00fcr \u20ac"
                                   << "F\u00fcr \u20ac." + kTail;
    }

    void text()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(TApplication::errorReportText(message), text);
    }

    void okReturnsToCaller()
    {
        TApplication::reportError("Something failed");
        QCOMPARE(recorder.calls, 1);
        QCOMPARE(recorder.title, QApplication::applicationDisplayName());
        QCOMPARE(recorder.text, "Something failed." + kTail);
    }

    void abortEndsAtOnce()
    {
        // In a child process: Abort must end it right there, with a failure status.
        const pid_t child = fork();
        if (child == 0) {
            recorder.answer = TApplication::Choice::Abort;
            TApplication::reportError("Fatal");
            _exit(0); // reached only if Abort did not end the process
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QVERIFY(WEXITSTATUS(status) != 0);
    }

    void handlerExceptionReportedAndLoopGoesOn()
    {
        Failing target;
        QEventLoop loop;
        bool later = false;
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QTimer::singleShot(0, &loop, [&] {
            later = true;
            loop.quit();
        });
        loop.exec();
        QVERIFY(target.before);
        QVERIFY(!target.after);
        QVERIFY(later); // OK went back to the loop, which kept dispatching
        QCOMPARE(recorder.calls, 1);
        QCOMPARE(recorder.title, QApplication::applicationDisplayName());
        QCOMPARE(recorder.text, "Boom." + kTail);
    }

    void clickHandlerException()
    {
        // The common road: a button's slot throws while its click is being delivered by the
        // event loop. (The click is queued rather than typed or moused: unwinding out of Qt's
        // own key and mouse handling skips the clean-up of their locals, a small leak per
        // report that the leak checker would pin on this test.)
        QPushButton button("Go");
        int clicks = 0;
        connect(&button, &QPushButton::clicked, &button, [&] {
            ++clicks;
            throw std::runtime_error("Could not create directory \"/x\"");
        });
        button.show();
        for (int round = 1; round <= 2; ++round) {
            QMetaObject::invokeMethod(&button, &QAbstractButton::click, Qt::QueuedConnection);
            QTRY_COMPARE(recorder.calls, round);
            QCOMPARE(clicks, round); // the window still works after OK
        }
        QCOMPARE(recorder.title, QApplication::applicationDisplayName());
        QCOMPARE(recorder.text, "Could not create directory \"/x\"." + kTail);
    }

    void unknownException()
    {
        struct Odd : QObject
        {
            bool event(QEvent* e) override
            {
                if (e->type() == QEvent::User)
                    throw 42;
                return QObject::event(e);
            }
        } odd;
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&odd, &event);
        QCOMPARE(recorder.calls, 1);
        QVERIFY(recorder.text.endsWith(kTail));
    }
};

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    app.setApplicationDisplayName("Error Report Test");
    TestErrorReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorreport.moc"
