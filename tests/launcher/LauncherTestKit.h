#pragma once

// Shared pieces of the launcher's widget tests: a recording desktop, a window started in a
// temporary folder with a fixed clock, and readers for the files it writes.

#include "Application.h"
#include "FakeDesktop.h"
#include "window/MainUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSplitter>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

// What the window asked of the desktop.
using Calls = fake::DesktopCalls;

// What the window asked of the global hotkey, and a press of it; for a Pending answer, the
// desktop's later grant.
struct HotkeyCalls
{
    platform::GlobalHotkey::Status answer = platform::GlobalHotkey::Status::Registered;
    std::string way = "X11 grab";
    std::string reason; // reason() after the registration
    int registrations = 0;
    unsigned modifiers = 0;
    int key = 0;
    std::function<void()> onPress; // empty when nothing is registered
    std::function<void(const platform::GlobalHotkey::Grant&)> onGrant;
    std::vector<std::uintptr_t> activated;
    std::vector<platform::FocusTokens> tokens; // what each activation was given

    bool press()
    {
        if (!onPress)
            return false;
        onPress();
        return true;
    }
    // The desktop answers a Pending registration (or changes its answer).
    void grant(const platform::GlobalHotkey::Grant& grant)
    {
        if (onGrant)
            onGrant(grant);
    }
};

class FakeHotkey : public platform::GlobalHotkey
{
public:
    explicit FakeHotkey(std::shared_ptr<HotkeyCalls> calls) : m_calls(std::move(calls)) {}
    ~FakeHotkey() override { unregisterHotkey(); }

    Status registerHotkey(unsigned modifiers, int key, std::function<void()> onPress) override
    {
        ++m_calls->registrations;
        m_calls->modifiers = modifiers;
        m_calls->key = key;
        if (m_calls->answer == Status::Registered || m_calls->answer == Status::Pending)
            m_calls->onPress = std::move(onPress);
        return m_calls->answer;
    }
    void unregisterHotkey() override { m_calls->onPress = nullptr; }
    std::string way() const override { return m_calls->way; }
    std::string reason() const override { return m_calls->reason; }
    void setGrantHandler(std::function<void(const Grant&)> onGrant) override
    {
        m_calls->onGrant = std::move(onGrant);
    }
    void activateWindow(std::uintptr_t window, const platform::FocusTokens& tokens) override
    {
        m_calls->activated.push_back(window);
        m_calls->tokens.push_back(tokens);
    }

private:
    std::shared_ptr<HotkeyCalls> m_calls;
};

// The end of the window's log line where the desktop gives no hotkey: how to bind --toggle.
inline QString toggleHint()
{
    return QStringLiteral("; bind \"%1 --toggle\" to a key in the desktop's keyboard settings "
                          "instead (GNOME: Settings, Keyboard, View and Customize Shortcuts, "
                          "Custom Shortcuts; KDE: System Settings, Shortcuts, Add New, Command "
                          "or Script)")
        .arg(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
}

// Error reports shown since the last take(); tests never block on the modal box.
inline QStringList& reports()
{
    static QStringList list;
    return list;
}

inline void installPrompt()
{
    TApplication::setPrompt([](const QString&, const QString& text) {
        reports().append(text);
        return TApplication::Choice::Ok;
    });
}

inline QStringList takeReports()
{
    QStringList r = reports();
    reports().clear();
    return r;
}

// The regional formats the window is expected to follow.
inline QString shortDate(const QDateTime& dt)
{
    return QLocale::system().toString(dt.date(),
                                      QLocale::system().dateFormat(QLocale::ShortFormat));
}
inline QString longTime(const QDateTime& dt)
{
    return QLocale::system().toString(
        dt.time(), TMainForm::withoutTimeZone(QLocale::system().timeFormat(QLocale::LongFormat)));
}

// One launcher folder with one window.
class Launcher
{
public:
    Launcher() : calls(std::make_shared<Calls>()) { QVERIFY(dir.isValid()); }
    ~Launcher() { destroy(); }

    QTemporaryDir dir;
    std::shared_ptr<Calls> calls;
    QDateTime clock{QDate(2024, 3, 5), QTime(14, 7, 9)};
    int terminated = 0;
    std::shared_ptr<HotkeyCalls> hotkey; // set before create(): the window gets a fake hotkey
    // The window's questions and the answers given, first to last; Cancel when none is left.
    QStringList questions;
    std::vector<TMainForm::Answer> answers;
    std::unique_ptr<TMainForm> form;
    // The installed programs (none: no catalog), and the names of those started.
    std::function<std::vector<Program>()> catalog;
    QStringList catalogFolders; // watched: a change is read again
    std::shared_ptr<QStringList> started = std::make_shared<QStringList>();
    QString startFailure; // what a start answers; empty: it started

    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(path(name));
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(f.errorString()));
        f.write(bytes);
    }
    QByteArray read(const QString& name) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        return f.readAll();
    }
    bool exists(const QString& name) const { return QFileInfo::exists(path(name)); }

    // Creates the window (FormCreate runs).
    TMainForm* create()
    {
        TMainForm::Services s;
        s.appPath = dir.path() + QLatin1Char('/');
        s.desktop = std::make_unique<fake::FakeDesktop>(calls);
        s.now = [this] { return clock; };
        s.terminate = [this] { ++terminated; };
        if (hotkey)
            s.hotkey = std::make_unique<FakeHotkey>(hotkey);
        if (catalog)
            s.catalog.read = catalog;
        s.catalog.folders = catalogFolders;
        s.startProgram = [started = started, failure = startFailure](const Program& p) {
            if (failure.isEmpty())
                started->append(p.name);
            return failure;
        };
        s.ask = [this](const QString& text, const std::vector<TMainForm::Answer>&) {
            questions.append(text);
            if (answers.empty())
                return TMainForm::Answer::Cancel;
            const TMainForm::Answer a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
        form = std::make_unique<TMainForm>(std::move(s));
        return form.get();
    }
    // Creates and shows the window (FormShow runs), and lets queued reports arrive.
    TMainForm* start(const QByteArray& clips = "[Commands]\r\n")
    {
        if (!clips.isNull())
            write(QStringLiteral("Kestrovane.clip"), clips);
        create();
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("window not exposed");
        QCoreApplication::processEvents();
        return form.get();
    }
    void destroy() { form.reset(); }

    template <typename T> T* child(const char* name) const
    {
        T* w = form->findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QPlainTextEdit* console() const { return child<QPlainTextEdit>("CommandMemo"); }
    QPlainTextEdit* clipMemo() const { return child<QPlainTextEdit>("ClipMemo"); }

    // Types a line at the caret and presses Enter. QTest types Latin-1 only: other text is
    // inserted at the caret as an input method would, and so is a tab character (the Tab key
    // completes instead).
    void enter(const QString& line, Qt::Key key = Qt::Key_Return)
    {
        QPlainTextEdit* memo = console();
        bool ascii = true;
        for (QChar c : line)
            ascii = ascii && c.unicode() < 0x80 && c != QLatin1Char('\t');
        if (ascii)
            QTest::keyClicks(memo, line);
        else
            memo->insertPlainText(line);
        QTest::keyClick(memo, key);
    }

    // The log file's lines, as bytes split at CR LF.
    QList<QByteArray> logLines() const
    {
        QByteArray bytes = read(QStringLiteral("Kestrovane.log"));
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        QList<QByteArray> lines = bytes.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QByteArray& l : lines)
            if (l.endsWith('\r'))
                l.chop(1);
        return lines;
    }
    // The log's entries without their time stamps: "Info: Load Clips", "  :  Error loading...".
    QStringList logEntries() const
    {
        static const QRegularExpression entry(
            QStringLiteral("^.*?(?: - ((?:Info|Error|System): .*)|  :  (.*))$"));
        QStringList out;
        for (const QByteArray& line : logLines()) {
            const QRegularExpressionMatch m = entry.match(QString::fromUtf8(line));
            if (!m.hasMatch())
                out.append(QStringLiteral("?? ") + QString::fromUtf8(line));
            else if (m.capturedStart(1) >= 0)
                out.append(m.captured(1));
            else
                out.append(QStringLiteral("  :  ") + m.captured(2));
        }
        return out;
    }
    // Entries written after the first `skip` ones.
    QStringList logEntriesFrom(qsizetype skip) const { return logEntries().mid(skip); }

    // The panel in front of the three content panels: the last of them in stacking order.
    QString frontPanel() const
    {
        QString front;
        for (QObject* o : child<QWidget>("ClientPanel")->children()) {
            const QString n = o->objectName();
            if (n == QLatin1String("LogPanel") || n == QLatin1String("TextPanel") ||
                n == QLatin1String("ClipPanel"))
                front = n;
        }
        return front;
    }
    int leftPanelWidth() const { return child<QSplitter>("LeftSplitter")->sizes().value(0); }
};

// The console's text after the greeting lines. The raw text: toPlainText() would turn no-break
// spaces into blanks.
inline QString afterGreeting(const Launcher& l)
{
    QString text = l.console()->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const QString mark = QStringLiteral("Version 1.1.31> \n");
    const qsizetype at = text.indexOf(mark);
    return at < 0 ? text : text.mid(at + mark.size());
}

} // namespace kit
