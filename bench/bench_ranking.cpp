// One keystroke's ranking over a large catalog: 10,000 clips and 2,000 programs, most of them
// holding the typed letters somewhere, with a store of use counts as full as it gets.

#include "catalog/Ranking.h"
#include "catalog/UseCounts.h"

#include <benchmark/benchmark.h>

namespace {

// Builds one fixed list of clip and program candidates, fills a use-count store from it, then
// times ranking the list for the query "fi". Candidates, store and the moment taken as now are set
// up once before the loop, so each iteration ranks identical input.
const QStringList kWords = {"file",   "fire",   "image", "text",    "media",  "office",
                            "studio", "player", "music", "network", "finder", "config",
                            "code",   "viewer", "mail",  "terminal"};

std::vector<ranking::Candidate> catalog()
{
    std::vector<ranking::Candidate> all;
    for (int i = 0; i < 10000; ++i) {
        // The 16 words repeat, giving 625 clips each; the appended number keeps names and keys
        // distinct.
        const QString name = kWords[i % kWords.size()] + QString::number(i);
        all.push_back({name, {}, ranking::Kind::Clip, QStringLiteral("clip:") + name});
    }
    for (int i = 0; i < 2000; ++i) {
        // For i = 17 this gives "Fire image Tool 17": word 1 capitalized, then word 17 / 7 = 2.
        const QString name = kWords[i % kWords.size()].toUpper().left(1) +
                             kWords[i % kWords.size()].mid(1) + QStringLiteral(" ") +
                             kWords[(i / 7) % kWords.size()] + QStringLiteral(" Tool ") +
                             QString::number(i);
        // The keywords contain "fi" in every program, whatever its name.
        all.push_back(
            {name,
             {QStringLiteral("Generic Viewer"), QStringLiteral("first;second;fixed")},
             ranking::Kind::Program,
             QStringLiteral("program:") + QString::number(i) + QStringLiteral(".desktop")});
    }
    return all;
}

void Rank_Fi(benchmark::State& state)
{
    const std::vector<ranking::Candidate> all = catalog();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ranking::UseCounts uses;
    // The highest index is 999 * 12 = 11,988, inside the 12,000 candidates; from i = 834 on it
    // reaches programs. Ages run up to 599,400 seconds, almost seven days.
    for (int i = 0; i < 1000; ++i)
        uses.record(QStringLiteral("f") + QString::number(i), all[std::size_t(i * 12)].key,
                    now.addSecs(-600 * i));
    uses.record(QStringLiteral("fi"), all[24].key, now);
    const std::size_t limit = std::size_t(state.range(0));
    std::size_t count = 0;
    for (auto _ : state) {
        const std::vector<ranking::Match> matches =
            ranking::rank(QStringLiteral("fi"), all, uses, now, limit);
        benchmark::DoNotOptimize(matches.data());
        count = matches.size();
    }
    state.counters["matches"] = double(count);
}
BENCHMARK(Rank_Fi)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
