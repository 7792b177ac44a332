#include "catalog/Ranking.h"

#include "catalog/NameMatch.h"
#include "catalog/UseCounts.h"

#include <algorithm>

namespace ranking {

namespace {

using Letters = std::vector<char32_t>;

Band nameBand(const match::Folded& name, const Letters& typed)
{
    if (!match::inOrder(name, typed))
        return Band::None; // every band of the name has typed's letters in order
    if (match::startsWith(name, typed))
        return match::equals(name, typed) ? Band::Exact : Band::Prefix;
    if (match::laterWordStartsWith(name, typed) || match::initials(name, typed))
        return Band::WordStart;
    return Band::Fuzzy;
}

bool aliasMatches(const QStringList& aliases, const Letters& typed, match::Folded& scratch)
{
    for (const QString& alias : aliases) {
        match::fold(alias, scratch);
        if (match::startsWith(scratch, typed) || match::laterWordStartsWith(scratch, typed))
            return true;
    }
    return false;
}

// Entries that take something away sink one band: typing "vl" means VLC, not resetting it.
bool takesAway(const match::Folded& name, const QString& key, match::Folded& scratch)
{
    static const char* const words[] = {"uninstall", "remove", "reset"};
    for (const char* word : words)
        if (match::hasWord(name, word))
            return true;
    match::fold(key, scratch);
    for (const char* word : words)
        if (match::hasWord(scratch, word))
            return true;
    return false;
}

Band lowered(Band band)
{
    switch (band) {
    case Band::Exact:
        return Band::Prefix;
    case Band::Prefix:
        return Band::WordStart;
    case Band::WordStart:
        return Band::Fuzzy;
    case Band::Fuzzy:
    case Band::Alias:
        return Band::Alias;
    case Band::None:
        break;
    }
    return Band::None;
}

struct Scored
{
    std::size_t index;
    Band band;
    bool ranAfter;
    double weight;
    int fuzzy;
};

} // namespace

std::vector<Match> rank(const QString& typed, const std::vector<Candidate>& candidates,
                        const UseCounts& uses, const QDateTime& now, std::size_t limit)
{
    if (typed.isEmpty())
        return {};
    const Letters letters = match::foldTyped(typed);
    const QString lastKey = uses.lastRan(typed);
    match::Folded name, scratch;
    std::vector<Scored> scored;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        match::fold(c.name, name);
        Band band = nameBand(name, letters);
        if (band == Band::None && aliasMatches(c.aliases, letters, scratch))
            band = Band::Alias;
        if (band == Band::None)
            continue;
        if (takesAway(name, c.key, scratch))
            band = lowered(band);
        const int fuzzy = band == Band::Fuzzy ? match::fuzzyScore(name, letters) : 0;
        const bool ranAfter = !lastKey.isNull() && c.key == lastKey;
        scored.push_back({i, band, ranAfter, uses.weight(c.key, now), fuzzy});
    }
    const auto better = [&](const Scored& a, const Scored& b) {
        if (a.band != b.band)
            return a.band < b.band;
        if (a.ranAfter != b.ranAfter)
            return a.ranAfter;
        if (a.weight != b.weight)
            return a.weight > b.weight;
        if (a.fuzzy != b.fuzzy)
            return a.fuzzy > b.fuzzy;
        const Candidate& ca = candidates[a.index];
        const Candidate& cb = candidates[b.index];
        if (ca.name.size() != cb.name.size())
            return ca.name.size() < cb.name.size();
        if (ca.kind != cb.kind)
            return ca.kind < cb.kind;
        const int byName = ca.name.compare(cb.name, Qt::CaseInsensitive);
        if (byName != 0)
            return byName < 0;
        return a.index < b.index;
    };
    if (limit != 0 && limit < scored.size()) {
        std::partial_sort(scored.begin(), scored.begin() + std::ptrdiff_t(limit), scored.end(),
                          better);
        scored.resize(limit);
    } else {
        std::sort(scored.begin(), scored.end(), better);
    }
    std::vector<Match> matches;
    matches.reserve(scored.size());
    for (const Scored& s : scored)
        matches.push_back({s.index, s.band});
    return matches;
}

bool runsOnEnter(Band band)
{
    return band == Band::Exact || band == Band::Prefix || band == Band::WordStart;
}

} // namespace ranking
