// The launcher window's hot paths, offscreen: one activity-log call with a full log, start-up with
// a full log and a large clips file (against a bare window with one QPlainTextEdit), and the time
// from Enter to the reply in the console.

#include "Application.h"
#include "Desktop.h"
#include "TextFile.h"
#include "window/MainUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace {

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

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// A log of 1,000 lines as the launcher writes them.
QByteArray fullLog()
{
    QByteArray log;
    for (int i = 0; i < 1000; ++i)
        log += "15/12/2026 12:30:" + QByteArray::number(10 + i % 50) +
               " - Info: ExecuteCommand: command number " + QByteArray::number(i) + "\r\n";
    return log;
}

// A clips file of 10,000 entries, with the one the benchmark looks up in the middle.
QByteArray bigClips()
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
    std::unique_ptr<TMainForm> create() const
    {
        TMainForm::Services s;
        s.appPath = dir.path() + QLatin1Char('/');
        s.desktop = std::make_unique<QuietDesktop>();
        s.now = [] { return QDateTime::currentDateTime(); };
        s.terminate = [] {};
        return std::make_unique<TMainForm>(std::move(s));
    }
};

using Clock = std::chrono::steady_clock;

// Shows the window and handles events until it is on the screen, without QTest's sleeps.
void showNow(QWidget* w)
{
    w->show();
    while (!w->windowHandle() || !w->windowHandle()->isExposed())
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The calling thread's processor time: unlike the wall clock, it does not count the time that
// other processes on a busy machine take, nor the time spent waiting for the disk.
double threadCpuSeconds()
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

// One log call against a 1,000-line file, the list refresh included, with the log in front.
void BM_LogCall(benchmark::State& state)
{
    Folder folder;
    writeFile(folder.path("Kestrovane.clip"), "[Commands]\r\n");
    folder.resetLog();
    std::unique_ptr<TMainForm> form = folder.create();
    showNow(form.get());
    form->findChild<QToolButton*>(QStringLiteral("LogPanelButton"))->click();
    Samples samples(state);
    for (auto _ : state) {
        folder.resetLog();
        samples.start();
        form->log(QStringLiteral("one more line for the log"), 1);
        samples.stop();
        QCoreApplication::processEvents(); // paint the refreshed list, outside the timing
    }
}
BENCHMARK(BM_LogCall)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Start-up: window created and shown (FormCreate, FormShow), until it is on the (offscreen)
// screen, with a 1,000-line log and a 10,000-entry clips file.
void BM_StartUp(benchmark::State& state)
{
    Folder folder;
    writeFile(folder.path("Kestrovane.clip"), bigClips());
    Samples samples(state);
    for (auto _ : state) {
        folder.resetLog();
        samples.start();
        std::unique_ptr<TMainForm> form = folder.create();
        showNow(form.get());
        samples.stop();
        form.reset();
    }
}
BENCHMARK(BM_StartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// The floor: a bare window holding one QPlainTextEdit. Arg 1 fills it with the same clips file,
// which any clip editor has to show.
void BM_StartUpFloor(benchmark::State& state)
{
    Folder folder;
    writeFile(folder.path("Kestrovane.clip"), bigClips());
    const bool withText = state.range(0) != 0;
    Samples samples(state);
    for (auto _ : state) {
        samples.start();
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        auto* edit = new QPlainTextEdit(window.get());
        layout->addWidget(edit);
        window->resize(1000, 694);
        if (withText) {
            QFile f(folder.path("Kestrovane.clip"));
            f.open(QIODevice::ReadOnly);
            edit->setPlainText(QString::fromUtf8(f.readAll()));
        }
        showNow(window.get());
        samples.stop();
    }
}
BENCHMARK(BM_StartUpFloor)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

// From Enter to the reply, with a 1,000-line log and a 10,000-entry clips file. Arg 0: "hi";
// arg 1: a "text" entry found in the clips file (console line and clipboard).
void BM_EnterToReply(benchmark::State& state)
{
    Folder folder;
    writeFile(folder.path("Kestrovane.clip"), bigClips());
    folder.resetLog();
    std::unique_ptr<TMainForm> form = folder.create();
    showNow(form.get());
    auto* memo = form->findChild<QPlainTextEdit*>(QStringLiteral("CommandMemo"));
    const QString word = state.range(0) == 0 ? QStringLiteral("hi") : QStringLiteral("snippet");
    Samples samples(state);
    for (auto _ : state) {
        folder.resetLog();
        memo->clear();
        QTest::keyClicks(memo, word);
        samples.start();
        QTest::keyClick(memo, Qt::Key_Return);
        samples.stop();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_EnterToReply)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Tab on the console's last line over a 100,000-entry clips file whose keys all begin with
// the typed "k": from the key until the word is extended, the lookup of every key included.
void BM_TabOver100kClips(benchmark::State& state)
{
    Folder folder;
    QByteArray clips = "[Commands]\r\n";
    for (int i = 0; i < 100000; ++i)
        clips += "k" + QByteArray::number(i) + "clip=text;clip " + QByteArray::number(i) + "\r\n";
    writeFile(folder.path("Kestrovane.clip"), clips);
    folder.resetLog();
    std::unique_ptr<TMainForm> form = folder.create();
    showNow(form.get());
    auto* memo = form->findChild<QPlainTextEdit*>(QStringLiteral("CommandMemo"));
    Samples samples(state);
    for (auto _ : state) {
        memo->clear();
        QTest::keyClicks(memo, QStringLiteral("k"));
        samples.start();
        QTest::keyClick(memo, Qt::Key_Tab);
        samples.stop();
    }
}
BENCHMARK(BM_TabOver100kClips)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A "text" clip of 1 MB: from Enter until the console shows it, painted, the copy to the
// clipboard and the log lines included. Arg 0: words on one line; arg 1: one word without a
// blank; arg 2: many lines, as a clip's value can hold them (U+2028 line separators: CR and LF
// end the value).
void BM_TextClip1MB(benchmark::State& state)
{
    Folder folder;
    const QByteArray words =
        "The quick brown fox jumps over the lazy dog; 0123456789 and more words.";
    QByteArray text;
    while (text.size() < 1024 * 1024) {
        switch (state.range(0)) {
        case 0:
            text += words + ' ';
            break;
        case 1:
            text += "Thequickbrownfoxjumpsoverthelazydog0123456789";
            break;
        default:
            text += words + "\u2028";
            break;
        }
    }
    text.truncate(1024 * 1024);
    writeFile(folder.path("Kestrovane.clip"), "[Commands]\r\nbig=text;" + text + "\r\n");
    folder.resetLog();
    std::unique_ptr<TMainForm> form = folder.create();
    showNow(form.get());
    auto* memo = form->findChild<QPlainTextEdit*>(QStringLiteral("CommandMemo"));
    Samples samples(state);
    for (auto _ : state) {
        folder.resetLog();
        memo->clear();
        QTest::keyClicks(memo, QStringLiteral("big"));
        QCoreApplication::processEvents();
        samples.start();
        QTest::keyClick(memo, Qt::Key_Return);
        memo->viewport()->repaint();
        QCoreApplication::processEvents();
        samples.stop();
    }
}
BENCHMARK(BM_TextClip1MB)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char** argv)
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
