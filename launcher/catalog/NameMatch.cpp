/*
 * Compares typed letters with names, ignoring case, in two stages. mayMatch and startOf work on
 * the raw text and allocate nothing, so they can rule names out cheaply. The other tests need the
 * name prepared by fold, which stores a role beside each letter, and the typed text folded to
 * match, as foldTyped does. letters and roles have equal length, and the tests index both with the
 * same position.
 */
#include "catalog/NameMatch.h"

#include <QChar>
#include <algorithm>

namespace ranking::match {

namespace {

// In ASCII, whatever is neither letter nor digit is Sep, symbols such as '+' included. Digits are
// Other, so "mp3player" stays one word.
enum Class : std::uint8_t { Sep, Upper, Lower, Other };

struct AsciiClasses
{
    Class of[0x80];
    constexpr AsciiClasses() : of()
    {
        for (int c = 0; c < 0x80; ++c)
            of[c] = (c >= 'A' && c <= 'Z')   ? Upper
                    : (c >= 'a' && c <= 'z') ? Lower
                    : (c >= '0' && c <= '9') ? Other
                                             : Sep;
    }
};
// Built at compile time, so classifying an ASCII character is a single table lookup.
constexpr AsciiClasses kAscii;

Class classOf(char32_t c)
{
    if (c < 0x80)
        return kAscii.of[c];
    if (QChar::isSpace(c) || QChar::isPunct(c))
        return Sep;
    if (QChar::isUpper(c))
        return Upper;
    return QChar::isLower(c) ? Lower : Other;
}

// Has to give the same result as foldedAt, or mayMatch would reject names that the folded tests
// accept. One code point stays one, which keeps letters and roles aligned.
inline char32_t foldLetter(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    return QChar::toCaseFolded(c);
}

// A surrogate without its partner is passed on as it is.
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

// at must not exceed the number of letters, since the subtraction is unsigned.
bool matchesAt(const Folded& name, std::size_t at, const std::vector<char32_t>& typed)
{
    return name.letters.size() - at >= typed.size() &&
           std::equal(typed.begin(), typed.end(), name.letters.begin() + std::ptrdiff_t(at));
}

// Scores in the manner of fzf: each letter counts, a word start or a run of letters counts more,
// a gap costs for opening and a little for each letter skipped.
constexpr int kLetter = 16;
// On "FooBar", "fo" scores 24 for the F at a word start, then 6 + 16 for the adjacent o: 46. "fb"
// skips two letters, 24 - 3 - 1 = 20, and adds 24 for the B: 44.
constexpr int kWordStart = 8;
constexpr int kConsecutive = 6;
constexpr int kGapOpen = 3;
constexpr int kGapExtend = 1;
// Marks a position where no placement exists.
constexpr int kNone = -1000000;

} // namespace

void fold(QStringView text, Folded& out)
{
    out.letters.clear();
    out.roles.clear();
    // A camelCase boundary needs the class of the letter before and of the one after.
    Class before = Sep, current = Sep;
    char32_t pending = 0;
    bool havePending = false;
    // Judges the pending letter, one step behind the scan. In "ATLauncher" the T has an upper-case
    // letter on both sides and stays Inside, while the L comes before a lower-case one and starts
    // a word.
    const auto place = [&](Class after) {
        Folded::Role role = Folded::Inside;
        if (current == Sep)
            role = Folded::Separator;
        else if (before == Sep ||
                 (current == Upper && (before == Lower || (before == Upper && after == Lower))))
            role = Folded::WordStart;
        out.letters.push_back(foldLetter(pending));
        out.roles.push_back(role);
    };
    forEachCodePoint(text, [&](char32_t c) {
        const Class next = classOf(c);
        if (havePending) {
            // Must run before the state moves on, as place still reads before, current and pending
            // of the earlier letter.
            place(next);
            before = current;
        }
        pending = c;
        current = next;
        havePending = true;
    });
    // The last letter has no successor. Treating that as Sep keeps the S of "iOS" inside the word
    // "OS".
    if (havePending)
        place(Sep);
}

std::vector<char32_t> foldTyped(QStringView text)
{
    std::vector<char32_t> letters;
    // The count of UTF-16 units is an upper bound for the code points.
    letters.reserve(std::size_t(text.size()));
    forEachCodePoint(text, [&](char32_t c) { letters.push_back(foldLetter(c)); });
    return letters;
}

// typed must be folded already. Taking the earliest occurrence of each letter is enough: a later
// one could only leave less text for the rest.
bool mayMatch(QStringView text, std::u32string_view typed)
{
    if (typed.empty())
        return true;
    std::size_t t = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i)
        if (foldedAt(text, i) == typed[t] && ++t == typed.size())
            return true;
    return false;
}

Start startOf(QStringView text, std::u32string_view typed)
{
    std::size_t t = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; i < n && t < typed.size(); ++i, ++t)
        if (foldedAt(text, i) != typed[t])
            return Start::None;
    // The text ended before typed did.
    if (t < typed.size())
        return Start::None;
    return i == n ? Start::Whole : Start::Begins;
}

bool startsWith(const Folded& name, const std::vector<char32_t>& typed)
{
    return matchesAt(name, 0, typed);
}

// typed must not be empty, as its first letter is read. The scan starts at index 1, leaving a
// match at the very start to startsWith.
bool laterWordStartsWith(const Folded& name, const std::vector<char32_t>& typed)
{
    for (std::size_t i = 1; i < name.letters.size(); ++i)
        if (name.roles[i] == Folded::WordStart && name.letters[i] == typed.front() &&
            matchesAt(name, i, typed))
            return true;
    return false;
}

bool initials(const Folded& name, const std::vector<char32_t>& typed)
{
    if (typed.size() < 2)
        return false;
    std::size_t t = 0;
    for (std::size_t i = 0; i < name.letters.size() && t < typed.size(); ++i) {
        if (name.roles[i] != Folded::WordStart)
            continue;
        // No word may be skipped: on "Visual Studio Code", "vs" succeeds, but "vc" fails at
        // Studio.
        if (name.letters[i] != typed[t])
            return false;
        ++t;
    }
    return t == typed.size();
}

// Dynamic programming over two rows, one pass over the name per typed letter. The result is kNone
// if the letters do not occur in order.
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
            // The neighbour j - 1 is left out here because it earns the run bonus below. A
            // predecessor at j - 2 pays 3, and each further step costs 1 more, so the running
            // maximum spares an inner loop.
            if (t > 0 && j >= 2 && prev[j - 2] > kNone)
                gapBest = std::max(gapBest - kGapExtend, prev[j - 2] - kGapOpen);
            else if (gapBest > kNone)
                gapBest -= kGapExtend;
            row[j] = kNone;
            if (name.letters[j] != typed[t])
                continue;
            const int here = kLetter + (name.roles[j] == Folded::WordStart ? kWordStart : 0);
            if (t == 0) {
                // Letters skipped before the first match cost nothing.
                row[j] = here;
                continue;
            }
            int best = gapBest;
            if (j >= 1 && prev[j - 1] > kNone)
                best = std::max(best, prev[j - 1] + kConsecutive);
            if (best > kNone)
                row[j] = best + here;
        }
        // After the swap prev holds the row just computed, also when the loop ends, which is why
        // the maximum is taken from it.
        std::swap(prev, row);
    }
    return *std::max_element(prev.begin(), prev.end());
}

// word must not be empty, since its first letter is read.
bool hasWord(const Folded& name, std::u32string_view word)
{
    const std::size_t n = name.letters.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (name.roles[i] != Folded::WordStart || name.letters[i] != word.front() ||
            n - i < word.size())
            continue;
        std::size_t k = 1;
        while (k < word.size() && name.letters[i + k] == word[k])
            ++k;
        // The word has to end here as well: "code" is found in "VS Code", but not in "Codec",
        // where the letter after it is Inside.
        if (k == word.size() && (i + k == n || name.roles[i + k] != Folded::Inside))
            return true;
    }
    return false;
}

} // namespace ranking::match
