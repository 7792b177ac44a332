#include "catalog/Ranking.h"

#include "catalog/NameMatch.h"
#include "catalog/UseCounts.h"

#include <algorithm>
#include <cstdint>

namespace ranking {

namespace {

using Letters = std::vector<char32_t>;

// The band of the name alone; folded holds the folded name when the band needed it.
Band nameBand(const QString& name, const Letters& typed, match::Folded& folded, bool& isFolded)
{
    isFolded = false;
    const std::u32string_view letters(typed.data(), typed.size());
    if (!match::mayMatch(name, letters))
        return Band::None; // every band of the name has typed's letters in order
    switch (match::startOf(name, letters)) {
    case match::Start::Whole:
        return Band::Exact;
    case match::Start::Begins:
        return Band::Prefix;
    case match::Start::None:
        break;
    }
    match::fold(name, folded);
    isFolded = true;
    if (match::laterWordStartsWith(folded, typed) || match::initials(folded, typed))
        return Band::WordStart;
    return Band::Fuzzy;
}

bool aliasMatches(const QStringList& aliases, const Letters& typed, match::Folded& scratch)
{
    for (const QString& alias : aliases) {
        if (!match::mayMatch(alias, {typed.data(), typed.size()}))
            continue;
        match::fold(alias, scratch);
        if (match::startsWith(scratch, typed) || match::laterWordStartsWith(scratch, typed))
            return true;
    }
    return false;
}

// Entries that take something away sink one band: typing "vl" means VLC, not resetting it.
bool takesAway(const QString& text, match::Folded& folded, bool isFolded)
{
    static constexpr std::u32string_view words[] = {U"uninstall", U"remove", U"reset"};
    if (!match::mayMatchAny(text, words))
        return false;
    if (!isFolded)
        match::fold(text, folded);
    for (const std::u32string_view word : words)
        if (match::hasWord(folded, word))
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

// Case-insensitive order, ASCII letters compared in place: the last tie-break runs thousands of
// times per keystroke over names that mostly are ASCII.
int compareNames(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 0x80 || y >= 0x80)
            return a.mid(i).compare(b.mid(i), Qt::CaseInsensitive);
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The order inside the ranking, packed so that the sort compares three numbers before names:
// first the band and whether this typed text ran it, then the weight, then the fuzzy score, the
// length and the kind.
// The first eight letters of an ASCII name, lower case, as one number in the order of
// compareNames; 0 marks a name with other letters there, which only compareNames orders.
std::uint64_t asciiHead(QStringView name)
{
    std::uint64_t head = 0;
    for (qsizetype i = 0; i < 8; ++i) {
        char16_t c = i < name.size() ? name[i].unicode() : 0;
        if (c >= 0x80)
            return 0;
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        head = head << 8 | c;
    }
    return head | 1; // never 0; the lowest bit of the eighth letter orders nothing it has not
}

struct Scored
{
    std::uint32_t index;
    std::uint32_t first; // band * 2 + (ran after this typed text ? 0 : 1)
    double weight;
    std::uint64_t rest; // (fuzzy score, falling) << 32 | length << 8 | kind
    std::uint64_t head; // asciiHead of the name

    Scored(std::size_t at, Band band, bool ranAfter, double w, int fuzzy, const QString& name,
           Kind kind)
        : index(std::uint32_t(at)), first(std::uint32_t(band) * 2 + (ranAfter ? 0 : 1)), weight(w),
          rest(std::uint64_t(0x7FFFFFFFu - std::int64_t(fuzzy)) << 32 |
               std::uint64_t(std::min<qsizetype>(name.size(), 0xFFFFFF)) << 8 |
               std::uint64_t(kind)),
          head(asciiHead(name))
    {
    }
    Band band() const { return Band(first / 2); }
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
    scored.reserve(candidates.size() / 4);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        bool isFolded = false;
        Band band = nameBand(c.name, letters, name, isFolded);
        if (band == Band::None && aliasMatches(c.aliases, letters, scratch))
            band = Band::Alias;
        if (band == Band::None)
            continue;
        if (takesAway(c.name, name, isFolded) || takesAway(c.key, scratch, false))
            band = lowered(band);
        const int fuzzy = band == Band::Fuzzy ? match::fuzzyScore(name, letters) : 0;
        const bool ranAfter = !lastKey.isNull() && c.key == lastKey;
        scored.emplace_back(i, band, ranAfter, uses.weight(c.key, now), fuzzy, c.name, c.kind);
    }
    const auto better = [&](const Scored& a, const Scored& b) {
        if (a.first != b.first)
            return a.first < b.first;
        if (a.weight != b.weight)
            return a.weight > b.weight;
        if (a.rest != b.rest)
            return a.rest < b.rest;
        if (a.head != b.head && a.head != 0 && b.head != 0)
            return a.head < b.head;
        const int byName = compareNames(candidates[a.index].name, candidates[b.index].name);
        if (byName != 0)
            return byName < 0;
        return a.index < b.index;
    };
    if (limit != 0 && limit < scored.size()) {
        std::partial_sort(scored.begin(), scored.begin() + std::ptrdiff_t(limit), scored.end(),
                          better);
        scored.erase(scored.begin() + std::ptrdiff_t(limit), scored.end());
    } else {
        std::sort(scored.begin(), scored.end(), better);
    }
    std::vector<Match> matches;
    matches.reserve(scored.size());
    for (const Scored& s : scored)
        matches.push_back({s.index, s.band()});
    return matches;
}

bool runsOnEnter(Band band)
{
    return band == Band::Exact || band == Band::Prefix || band == Band::WordStart;
}

} // namespace ranking
