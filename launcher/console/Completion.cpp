#include "console/Completion.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace completion {

namespace {

char16_t fold(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
}

bool beginsWith(const QString& word, const QString& prefix)
{
    if (word.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (fold(word.at(i)) != fold(prefix.at(i)))
            return false;
    }
    return true;
}

bool sameWord(const QString& a, const QString& b)
{
    return a.size() == b.size() && beginsWith(a, b);
}

// A hash of the word as the lookup compares it (FNV-1a over the folded characters), so that
// duplicates are told apart in one pass without a folded copy of every word.
std::size_t foldedHash(const QString& word)
{
    std::size_t hash = 1469598103934665603ull;
    for (const QChar c : word) {
        hash ^= fold(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

Step complete(const QString& typed, const QStringList& words, bool again)
{
    Step step;
    if (typed.isEmpty())
        return step;
    // The words that begin with the typed one, then those that repeat an earlier one in the
    // lookup's sense left out: sorted by hash, only words of one hash are compared.
    std::vector<const QString*> found;
    for (const QString& w : words)
        if (beginsWith(w, typed))
            found.push_back(&w);
    std::vector<std::pair<std::size_t, std::size_t>> byHash; // hash, position in found
    byHash.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        byHash.emplace_back(foldedHash(*found[i]), i);
    std::sort(byHash.begin(), byHash.end());
    std::vector<bool> repeated(found.size(), false);
    for (std::size_t g = 0; g < byHash.size();) {
        std::size_t end = g + 1;
        while (end < byHash.size() && byHash[end].first == byHash[g].first)
            ++end;
        for (std::size_t i = g + 1; i < end; ++i)
            for (std::size_t j = g; j < i && !repeated[byHash[i].second]; ++j)
                if (!repeated[byHash[j].second] &&
                    sameWord(*found[byHash[j].second], *found[byHash[i].second]))
                    repeated[byHash[i].second] = true; // positions ascend: j came first
        g = end;
    }
    step.matches.reserve(qsizetype(found.size()));
    for (std::size_t i = 0; i < found.size(); ++i)
        if (!repeated[i])
            step.matches.append(*found[i]);
    if (step.matches.isEmpty())
        return step;
    if (step.matches.size() == 1) {
        step.kind = Step::Replace;
        step.word = step.matches.first();
        return step;
    }
    // The longest beginning all matches share, spelt as the first one.
    const QString& first = step.matches.first();
    qsizetype common = first.size();
    for (const QString& m : step.matches) {
        qsizetype n = 0;
        while (n < common && n < m.size() && fold(m.at(n)) == fold(first.at(n)))
            ++n;
        common = n;
    }
    if (common > 0 && first.at(common - 1).isHighSurrogate())
        --common; // never half a character
    if (common > typed.size()) {
        step.kind = Step::Replace;
        step.word = first.left(common);
    } else if (again) {
        step.kind = Step::List;
    }
    return step;
}

} // namespace completion
