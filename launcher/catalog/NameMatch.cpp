#include "catalog/NameMatch.h"

#include <QChar>
#include <algorithm>
#include <cstring>

namespace ranking::match {

namespace {

bool separator(char32_t c)
{
    if (c < 0x80)
        return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    return QChar::isSpace(c) || QChar::isPunct(c);
}

char32_t foldLetter(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    return QChar::toCaseFolded(c);
}

bool upper(char32_t c)
{
    return c < 0x80 ? (c >= 'A' && c <= 'Z') : QChar::isUpper(c);
}

bool lower(char32_t c)
{
    return c < 0x80 ? (c >= 'a' && c <= 'z') : QChar::isLower(c);
}

template <class F> void forEachCodePoint(QStringView text, F f)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        f(c);
    }
}

bool matchesAt(const Folded& name, std::size_t at, const std::vector<char32_t>& typed)
{
    return name.letters.size() - at >= typed.size() &&
           std::equal(typed.begin(), typed.end(), name.letters.begin() + std::ptrdiff_t(at));
}

// Scores in the manner of fzf: each letter counts, a word start or a run of letters counts more,
// a gap costs for opening and a little for each letter skipped.
constexpr int kLetter = 16;
constexpr int kWordStart = 8;
constexpr int kConsecutive = 6;
constexpr int kGapOpen = 3;
constexpr int kGapExtend = 1;
constexpr int kNone = -1000000;

} // namespace

void fold(QStringView text, Folded& out)
{
    out.letters.clear();
    out.wordStart.clear();
    // The raw code points first: a camelCase boundary needs the letter that follows.
    forEachCodePoint(text, [&](char32_t c) { out.letters.push_back(c); });
    const std::size_t n = out.letters.size();
    out.wordStart.resize(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = out.letters[i];
        if (separator(c))
            continue;
        if (i == 0 || separator(out.letters[i - 1])) {
            out.wordStart[i] = 1;
            continue;
        }
        const char32_t prev = out.letters[i - 1];
        if (upper(c) && (lower(prev) || (upper(prev) && i + 1 < n && lower(out.letters[i + 1]))))
            out.wordStart[i] = 1;
    }
    for (char32_t& c : out.letters)
        c = foldLetter(c);
}

std::vector<char32_t> foldTyped(QStringView text)
{
    std::vector<char32_t> letters;
    letters.reserve(std::size_t(text.size()));
    forEachCodePoint(text, [&](char32_t c) { letters.push_back(foldLetter(c)); });
    return letters;
}

bool equals(const Folded& name, const std::vector<char32_t>& typed)
{
    return name.letters == typed;
}

bool startsWith(const Folded& name, const std::vector<char32_t>& typed)
{
    return matchesAt(name, 0, typed);
}

bool laterWordStartsWith(const Folded& name, const std::vector<char32_t>& typed)
{
    for (std::size_t i = 1; i < name.letters.size(); ++i)
        if (name.wordStart[i] && name.letters[i] == typed.front() && matchesAt(name, i, typed))
            return true;
    return false;
}

bool initials(const Folded& name, const std::vector<char32_t>& typed)
{
    if (typed.size() < 2)
        return false;
    std::size_t t = 0;
    for (std::size_t i = 0; i < name.letters.size() && t < typed.size(); ++i) {
        if (!name.wordStart[i])
            continue;
        if (name.letters[i] != typed[t])
            return false;
        ++t;
    }
    return t == typed.size();
}

bool inOrder(const Folded& name, const std::vector<char32_t>& typed)
{
    std::size_t t = 0;
    for (std::size_t i = 0; i < name.letters.size() && t < typed.size(); ++i)
        if (name.letters[i] == typed[t])
            ++t;
    return t == typed.size();
}

int fuzzyScore(const Folded& name, const std::vector<char32_t>& typed)
{
    const std::size_t n = name.letters.size();
    if (typed.empty() || n < typed.size())
        return kNone;
    // row[j]: the best score with the current typed letter placed on name letter j.
    std::vector<int> prev(n, kNone), row(n, kNone);
    for (std::size_t t = 0; t < typed.size(); ++t) {
        int gapBest = kNone; // best of prev[k] for k < j - 1, less the gap to j
        for (std::size_t j = 0; j < n; ++j) {
            if (t > 0 && j >= 2 && prev[j - 2] > kNone)
                gapBest = std::max(gapBest - kGapExtend, prev[j - 2] - kGapOpen);
            else if (gapBest > kNone)
                gapBest -= kGapExtend;
            row[j] = kNone;
            if (name.letters[j] != typed[t])
                continue;
            const int here = kLetter + (name.wordStart[j] ? kWordStart : 0);
            if (t == 0) {
                row[j] = here;
                continue;
            }
            int best = gapBest;
            if (j >= 1 && prev[j - 1] > kNone)
                best = std::max(best, prev[j - 1] + kConsecutive);
            if (best > kNone)
                row[j] = best + here;
        }
        std::swap(prev, row);
    }
    return *std::max_element(prev.begin(), prev.end());
}

bool hasWord(const Folded& name, const char* word)
{
    const std::size_t len = std::strlen(word);
    const std::size_t n = name.letters.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!name.wordStart[i] || n - i < len)
            continue;
        std::size_t k = 0;
        while (k < len && name.letters[i + k] == char32_t(word[k]))
            ++k;
        if (k == len && (i + k == n || name.wordStart[i + k] || separator(name.letters[i + k])))
            return true;
    }
    return false;
}

} // namespace ranking::match
