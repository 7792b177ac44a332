// Tab on the console's last line over a large clips file: the words of 100,000 clips that all
// begin with the typed letter, so that every word is a match to set apart from its duplicates.

#include "console/BuiltinWords.h"
#include "console/Completion.h"

#include <benchmark/benchmark.h>

namespace {

QStringList clipWords(int count)
{
    QStringList words = builtinwords::names();
    for (int i = 0; i < count; ++i)
        words.append(QStringLiteral("k") + QString::number(i) + QStringLiteral("clip"));
    // Every tenth again in capitals: the same word to the lookup, so it must count once.
    for (int i = 0; i < count; i += 10)
        words.append(QStringLiteral("K") + QString::number(i) + QStringLiteral("CLIP"));
    return words;
}

void Tab_ManyMatches(benchmark::State& state)
{
    const QStringList words = clipWords(int(state.range(0)));
    for (auto _ : state) {
        const completion::Step step = completion::complete(QStringLiteral("k"), words, false);
        benchmark::DoNotOptimize(step.matches.size());
    }
}
BENCHMARK(Tab_ManyMatches)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void Tab_OneMatch(benchmark::State& state)
{
    const QStringList words = clipWords(int(state.range(0)));
    for (auto _ : state) {
        const completion::Step step = completion::complete(QStringLiteral("k99999c"), words, false);
        benchmark::DoNotOptimize(step.kind);
    }
}
BENCHMARK(Tab_OneMatch)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
