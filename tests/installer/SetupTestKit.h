#pragma once

// Shared pieces of the installer's widget tests: fake and recording OS services, a window set up
// with answered seams, archives written with libzip, and a log of what the run painted.

#include "Application.h"
#include "FakeAutostart.h"
#include "FakeBusyFiles.h"
#include "FakeDesktop.h"
#include "FakeInstallRecord.h"
#include "FakeProgramList.h"
#include "FakeShortcuts.h"
#include "wizard/uMain.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStringList>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <zip.h>

namespace kit {

// The window's OS services as recording fakes. The window owns them; the test keeps these.
struct FakeOs
{
    fake::FakeDesktop* desktop = nullptr;
    fake::FakeInstallRecord* record = nullptr;
    fake::FakeShortcuts* shortcuts = nullptr;
    fake::FakeProgramList* programs = nullptr;
    fake::FakeBusyFiles* busyFiles = nullptr;
    fake::FakeAutostart* autostart = nullptr;
    std::vector<std::string>& opened() const { return desktop->calls->documents; }
};

// What the window's seams were asked.
struct Seams
{
    QStringList messages;
    QStringList pickerStarts;
    bool pickerAnswers = false;
    QString pickerChoice;
    QStringList questions;
    bool answer = true; // the Yes/No questions' answer
    QStringList retryQuestions;
    std::function<bool()> retry; // the Retry/Cancel box's answer; empty: Cancel
};

// The window's services: the seams answered as the test says, the OS services as fakes that
// pass every call on to the system's own when onSystem (else answer in memory).
inline TSetupForm::Services services(const QString& folder, FakeOs& os, Seams& seams,
                                     bool onSystem = false)
{
    TSetupForm::Services s;
    auto desktop = std::make_unique<fake::FakeDesktop>();
    auto record = std::make_unique<fake::FakeInstallRecord>(
        onSystem ? platform::createInstallRecord() : nullptr);
    auto shortcuts =
        std::make_unique<fake::FakeShortcuts>(onSystem ? platform::createShortcuts() : nullptr);
    auto programs =
        std::make_unique<fake::FakeProgramList>(onSystem ? platform::createProgramList() : nullptr);
    auto busyFiles = std::make_unique<fake::FakeBusyFiles>();
    auto autostart =
        std::make_unique<fake::FakeAutostart>(onSystem ? platform::createAutostart() : nullptr);
    os = {desktop.get(),  record.get(),    shortcuts.get(),
          programs.get(), busyFiles.get(), autostart.get()};
    s.desktop = std::move(desktop);
    s.record = std::move(record);
    s.shortcuts = std::move(shortcuts);
    s.programs = std::move(programs);
    s.busyFiles = std::move(busyFiles);
    s.autostart = std::move(autostart);
    s.installerFolder = folder;
    s.messageBox = [&seams](const QString& text) { seams.messages << text; };
    s.questionBox = [&seams](const QString& text) {
        seams.questions << text;
        return seams.answer;
    };
    s.retryBox = [&seams](const QString& text) {
        seams.retryQuestions << text;
        return seams.retry && seams.retry();
    };
    s.folderPicker = [&seams](const QString& start, QString& chosen) {
        seams.pickerStarts << start;
        chosen = seams.pickerChoice;
        return seams.pickerAnswers;
    };
    return s;
}

// A window on the given installer folder, with answered seams; not yet shown.
inline std::unique_ptr<TSetupForm> makeForm(const QString& folder, FakeOs& os, Seams& seams,
                                            bool onSystem = false)
{
    return std::make_unique<TSetupForm>(services(folder, os, seams, onSystem));
}

template <class T> T* child(QWidget* form, const char* name)
{
    T* c = form->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return c;
}

inline QString pageName(QWidget* form)
{
    auto* pages = child<QStackedWidget>(form, "SetupPageControl");
    return pages->currentWidget() ? pages->currentWidget()->objectName() : QString();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An install list as any run of the same files writes it: without the files' identities (their
// file numbers and change times differ from one run to the next).
inline QByteArray withoutIdentities(const QByteArray& list)
{
    QList<QByteArray> lines = list.split('\n');
    for (QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 5 && fields[0] == "file")
            line = fields.mid(0, 4).join('\t') + (line.endsWith('\r') ? "\r" : "");
    }
    return lines.join('\n');
}

struct ZipEntry
{
    QByteArray name;
    QByteArray data;
    bool deflate = true;
    bool folder = false;
    time_t mtime = 0; // 0: the time of writing
};

// Writes an archive with libzip's writer, entries in the given order.
inline void writeZip(const QString& path, const std::vector<ZipEntry>& entries)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        qFatal("zip_open %s failed: %d", qPrintable(path), err);
    for (const ZipEntry& e : entries) {
        if (e.folder) {
            if (zip_dir_add(z, e.name.constData(), ZIP_FL_ENC_UTF_8) < 0)
                qFatal("zip_dir_add: %s", zip_strerror(z));
            continue;
        }
        zip_source_t* src = zip_source_buffer(z, e.data.constData(), e.data.size(), 0);
        zip_int64_t index = src ? zip_file_add(z, e.name.constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(src);
            qFatal("zip_file_add: %s", zip_strerror(z));
        }
        zip_set_file_compression(z, index, e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        if (e.mtime)
            zip_file_set_mtime(z, static_cast<zip_uint64_t>(index), e.mtime, 0);
    }
    if (zip_close(z) != 0)
        qFatal("zip_close: %s", zip_strerror(z));
}

// Records what the status line and the bar showed each time they were painted. A synchronous run
// processes no events, so only an immediate repaint puts a step on screen, and only those reach
// this log.
class PaintLog : public QObject
{
public:
    PaintLog(QLabel* status, QProgressBar* bar) : m_status(status), m_bar(bar)
    {
        m_status->installEventFilter(this);
        m_bar->installEventFilter(this);
    }
    QStringList texts;
    QList<int> positions;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            if (watched == m_status && (texts.isEmpty() || texts.last() != m_status->text()))
                texts << m_status->text();
            if (watched == m_bar && (positions.isEmpty() || positions.last() != m_bar->value()))
                positions << m_bar->value();
        }
        return false;
    }

private:
    QLabel* m_status;
    QProgressBar* m_bar;
};

// The top-level error report, answered "OK" and remembered.
inline QStringList& reports()
{
    static QStringList list;
    return list;
}

} // namespace kit

// Runs a test class under the programs' own application object, so that an exception leaving a
// handler reaches the real top-level error report; its box is answered by the test.
#define KV_SETUP_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        TApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TApplication::setApplicationName(QStringLiteral("setup"));                                 \
        TApplication::setQuitOnLastWindowClosed(false);                                            \
        TApplication::setPrompt([](const QString&, const QString& text) {                          \
            kit::reports() << text;                                                                \
            return TApplication::Choice::Ok;                                                       \
        });                                                                                        \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
