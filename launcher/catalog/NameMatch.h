#pragma once

#include <QChar>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// How typed text meets one name, letter by letter: the pieces the ranking puts together.
namespace ranking::match {

// A text folded for matching, one code point per letter, with where its words begin. Words are
// split at blanks and punctuation ('-', '_', '.', brackets...) and at camelCase boundaries
// ("LibreOffice", "ATLauncher" -> "AT", "Launcher"); separators begin no word.
struct Folded
{
    enum Role : std::uint8_t { Inside, WordStart, Separator };
    std::vector<char32_t> letters;
    std::vector<Role> roles; // one per letter
};

// Fills out (its storage is reused, as the ranking folds thousands of names per keystroke).
void fold(QStringView text, Folded& out);
// The typed text folded the same way, without word starts.
std::vector<char32_t> foldTyped(QStringView text);
// Typed's letters appear in order in text, before any folding of text: most names fail here,
// at the cost of one pass.
bool mayMatch(QStringView text, std::u32string_view typed);
// How text begins with typed, before any folding of text.
enum class Start { None, Begins, Whole };
Start startOf(QStringView text, std::u32string_view typed);

bool startsWith(const Folded& name, const std::vector<char32_t>& typed);
// A word after the first begins with typed.
bool laterWordStartsWith(const Folded& name, const std::vector<char32_t>& typed);
// Typed (two letters or more) are the first letters of the name's first words: "vsc", "vs".
bool initials(const Folded& name, const std::vector<char32_t>& typed);
// The best placement of typed's letters in the name, higher for consecutive letters and letters
// at word starts, lower for gaps; only meaningful when mayMatch holds.
int fuzzyScore(const Folded& name, const std::vector<char32_t>& typed);
// One of the words equals word (already folded, not empty).
bool hasWord(const Folded& name, std::u32string_view word);

// The folded code point at i; i moves past a surrogate pair.
inline char32_t foldedAt(QStringView text, qsizetype& i)
{
    char32_t c = text[i].unicode();
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
    return QChar::toCaseFolded(c);
}

// The same as mayMatch for several words (none empty) at once: whether one of them may match.
template <std::size_t N> bool mayMatchAny(QStringView text, const std::u32string_view (&words)[N])
{
    std::size_t progress[N] = {};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = foldedAt(text, i);
        for (std::size_t w = 0; w < N; ++w)
            if (c == words[w][progress[w]] && ++progress[w] == words[w].size())
                return true;
    }
    return false;
}

} // namespace ranking::match
