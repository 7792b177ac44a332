#pragma once

// What the launcher window's benchmarks share: a quiet desktop, the files they start with, a
// window shown without QTest's sleeps, and the times of single iterations.

#include "Application.h"
#include "Desktop.h"
#include "TextFile.h"
#include "window/MainUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace benchkit {

class QuietDesktop : public platform::Desktop
{
public:
    bool userName(std::string& name) override
    {
        name = "bench";
        return true;
    }
    void shellOpen(const std::string&) override {}
    bool openDocument(const std::string& text) override { return !text.empty(); }
    void shellOpenLater(const std::string&, std::function<void(const std::string&)> done) override
    {
        done({});
    }
    void openDocumentLater(const std::string& text, std::function<void(bool)> done) override
    {
        done(!text.empty());
    }
};

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// A log of 1,000 lines as the launcher writes them.
inline QByteArray fullLog()
{
    QByteArray log;
    for (int i = 0; i < 1000; ++i)
        log += "15/12/2026 12:30:" + QByteArray::number(10 + i % 50) +
               " - Info: ExecuteCommand: command number " + QByteArray::number(i) + "\r\n";
    return log;
}

// A clips file of 10,000 entries, with the one the benchmark looks up in the middle.
inline QByteArray bigClips()
{
    QByteArray clips = "; generated\r\n[Commands]\r\n";
    for (int i = 0; i < 10000; ++i) {
        if (i == 5000)
            clips += "snippet=text;Kind regards, the bench\r\n";
        clips += "entry" + QByteArray::number(i) + "=site;https://example.org/page/" +
                 QByteArray::number(i) + "\r\n";
    }
    return clips;
}

struct Folder
{
    QTemporaryDir dir;
    QByteArray log = fullLog();
    QString path(const char* name) const { return dir.path() + QLatin1Char('/') + name; }
    // Put back the 1,000-line log the way the launcher writes it (a rename, no truncation),
    // so that the reset costs the disk what one more log call would.
    void resetLog() const
    {
        textfile::writeBytes(path("Kestrovane.log").toStdString(), log.toStdString(),
                             textfile::Flush::Atomic);
    }
    std::unique_ptr<TMainForm> create(catalog::Source programs = {}) const
    {
        TMainForm::Services s;
        s.catalog = std::move(programs);
        s.appPath = dir.path() + QLatin1Char('/');
        s.desktop = std::make_unique<QuietDesktop>();
        s.now = [] { return QDateTime::currentDateTime(); };
        s.terminate = [] {};
        return std::make_unique<TMainForm>(std::move(s));
    }
};

using Clock = std::chrono::steady_clock;

// Shows the window and handles events until it is on the screen, without QTest's sleeps.
inline void showNow(QWidget* w)
{
    w->show();
    while (!w->windowHandle() || !w->windowHandle()->isExposed())
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The launcher window until it is on the screen and has filled its clip editor, which it does
// after the first paint: what a start costs, and no fill left to fall into a timed iteration.
inline void showNow(TMainForm* form)
{
    showNow(static_cast<QWidget*>(form));
    const auto* editor = form->findChild<QPlainTextEdit*>(QStringLiteral("ClipMemo"));
    QElapsedTimer waited;
    waited.start();
    while (editor && editor->document()->isEmpty() && waited.elapsed() < 2000)
        QCoreApplication::processEvents();
}

// The calling thread's processor time: unlike the wall clock, it does not count the time that
// other processes on a busy machine take, nor the time spent waiting for the disk.
inline double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Times of single calls: the median and the 90th percentile of the wall time, and the median of
// the processor time, go into the report as counters.
class Samples
{
public:
    explicit Samples(benchmark::State& state) : m_state(state) {}
    ~Samples()
    {
        if (m_wall.empty())
            return;
        std::sort(m_wall.begin(), m_wall.end());
        std::sort(m_cpu.begin(), m_cpu.end());
        m_state.counters["median_ms"] = m_wall[m_wall.size() / 2] * 1e3;
        m_state.counters["p90_ms"] = m_wall[m_wall.size() * 9 / 10] * 1e3;
        m_state.counters["cpu_median_ms"] = m_cpu[m_cpu.size() / 2] * 1e3;
    }
    void start()
    {
        m_cpu0 = threadCpuSeconds();
        m_t0 = Clock::now();
    }
    void stop()
    {
        const double s = std::chrono::duration<double>(Clock::now() - m_t0).count();
        m_cpu.push_back(threadCpuSeconds() - m_cpu0);
        m_wall.push_back(s);
        m_state.SetIterationTime(s);
    }

private:
    benchmark::State& m_state;
    std::vector<double> m_wall, m_cpu;
    Clock::time_point m_t0;
    double m_cpu0 = 0;
};

// The benchmark programs' main: an offscreen application, and no error box ever waits.
inline int run(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TApplication::setPrompt([](const QString&, const QString& text) {
        qFatal("error report during a benchmark: %s", qPrintable(text));
        return TApplication::Choice::Abort;
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchkit
