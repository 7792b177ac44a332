// The suggestion as the user types: from a key press on the console's last line until the
// suggestion for the new word is shown, with a 10,000-entry clips file and 2,000 installed
// programs (the catalog read before the timing starts).

#include "LauncherBenchKit.h"
#include "console/ConsoleMemo.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QThreadPool>

using namespace benchkit;

namespace {

// 2,000 programs with names, generic names and keywords as desktop entries give them, and the
// one the typed letters are meant to find.
std::vector<Program> programs()
{
    std::vector<Program> list;
    for (int i = 0; i < 2000; ++i) {
        Program p;
        p.id = QStringLiteral("org.example.Program%1.desktop").arg(i);
        p.name = QStringLiteral("Program %1").arg(i);
        p.genericName = QStringLiteral("Tool number %1").arg(i);
        p.keywords = {QStringLiteral("bench"), QStringLiteral("keyword%1").arg(i)};
        p.program = QStringLiteral("/opt/program%1").arg(i);
        list.push_back(p);
    }
    Program firefox;
    firefox.id = QStringLiteral("firefox-esr.desktop");
    firefox.name = QStringLiteral("Firefox ESR");
    firefox.genericName = QStringLiteral("Web Browser");
    firefox.program = QStringLiteral("/usr/lib/firefox-esr/firefox-esr");
    list.insert(list.begin() + 1000, firefox);
    return list;
}

// Arg 0: the third letter of "fir" (a program found by its beginning); arg 1: the sixth of
// "entry5" (11,111 clip keys share the beginning "entry").
void BM_KeyToSuggestion(benchmark::State& state)
{
    Folder folder;
    writeFile(folder.path("Kestrovane.clip"), bigClips());
    folder.resetLog();
    catalog::Source source;
    source.read = [] { return programs(); };
    std::unique_ptr<TMainForm> form = folder.create(source);
    showNow(form.get());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    auto* memo = form->findChild<ConsoleMemo*>(QStringLiteral("CommandMemo"));
    const bool clip = state.range(0) == 1;
    const QString before = clip ? QStringLiteral("entry") : QStringLiteral("fi");
    const QChar key = clip ? u'5' : u'r';
    Samples samples(state);
    for (auto _ : state) {
        memo->clear();
        QTest::keyClicks(memo, before);
        QCoreApplication::processEvents();
        const QString earlier = memo->suggestion();
        samples.start();
        QTest::keyClick(memo, key.toLatin1());
        while (memo->suggestion() == earlier)
            QCoreApplication::processEvents();
        memo->viewport()->repaint();
        samples.stop();
    }
}
BENCHMARK(BM_KeyToSuggestion)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    return benchkit::run(argc, argv);
}
