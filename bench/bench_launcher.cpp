// The launcher window's hot paths, offscreen: one activity-log call with a full log, start-up with
// a full log and a large clips file (against a bare window with one QPlainTextEdit), and the time
// from Enter to the reply in the console.

#include "LauncherBenchKit.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace benchkit;

namespace {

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
    return benchkit::run(argc, argv);
}
