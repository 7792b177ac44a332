// Reading the installed programs' desktop entries: 2,000 generated entries as a large system
// has them, some in subfolders, localized, a few hidden; read from scratch each time.

#include "catalog/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Builds desktop-entry texts, writes them to a temporary folder and times how long it takes to
// turn that folder into a list of programs. entry() derives each text from its index alone, so
// every run reads the same content. All files are written before the timed loop, so only the
// reading is measured, not the generation.
QByteArray entry(int i)
{
    const QByteArray n = QByteArray::number(i);
    QByteArray text = "# Generated entry " + n +
                      "\n[Desktop Entry]\nVersion=1.0\nType=Application\n"
                      "Name=Program " +
                      n + "\nName[de]=Programm " + n + "\nName[fr]=Programme " + n +
                      "\nGenericName=Tool\nGenericName[de]=Werkzeug\n"
                      "Comment=Does the work of program " +
                      n +
                      "\n"
                      "Keywords=work;tool;number" +
                      n +
                      ";\nKeywords[de]=Arbeit;Werkzeug;\n"
                      "Exec=\"/opt/Program " +
                      n +
                      "/bin/run\" --new-window %U\n"
                      "TryExec=/opt/program" +
                      n + "\nIcon=program" + n +
                      "\nTerminal=false\n"
                      "Categories=Utility;\nStartupNotify=true\n";
    // With 2,000 entries this marks 40 (0, 50, ... 1950), all in the vendor subfolder since 50 is
    // a multiple of 10. It must come before the action group below, or the key would belong to
    // that group.
    if (i % 50 == 0)
        text += "NoDisplay=true\n";
    text += "\n[Desktop Action new]\nName=New Window\nExec=run --new\n";
    return text;
}

void ReadDesktopEntries(benchmark::State& state)
{
    QTemporaryDir dir;
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i) {
        // Every tenth in a vendor subfolder, as KDE's kde/ once was.
        const QString folder = dir.path() + (i % 10 == 0 ? QStringLiteral("/vendor") : QString());
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/org.example.Program") + QString::number(i) +
                QStringLiteral(".desktop"));
        // QFile::write returns -1 on failure.
        if (!f.open(QIODevice::WriteOnly) || f.write(entry(i)) < 0) {
            state.SkipWithError("cannot write the entries");
            return;
        }
    }
    const QStringList locales =
        desktopentries::localesFrom(QString(), QStringLiteral("de_DE.UTF-8"));
    // Says yes to whatever it is asked, so the invented /opt programs need not exist.
    const auto found = [](const QString&) { return true; };
    for (auto _ : state) {
        // The list is local to the iteration, so freeing it is timed too.
        const std::vector<Program> programs =
            desktopentries::read({dir.path()}, {QStringLiteral("GNOME")}, locales, found);
        benchmark::DoNotOptimize(programs.size());
    }
}
BENCHMARK(ReadDesktopEntries)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
