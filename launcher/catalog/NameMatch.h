#pragma once

#include <QStringView>
#include <cstdint>
#include <initializer_list>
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
// The same as mayMatch for several words at once (up to four): whether one of them may match.
bool mayMatchAny(QStringView text, std::initializer_list<std::u32string_view> words);

bool equals(const Folded& name, const std::vector<char32_t>& typed);
bool startsWith(const Folded& name, const std::vector<char32_t>& typed);
// A word after the first begins with typed.
bool laterWordStartsWith(const Folded& name, const std::vector<char32_t>& typed);
// Typed (two letters or more) are the first letters of the name's first words: "vsc", "vs".
bool initials(const Folded& name, const std::vector<char32_t>& typed);
// Typed's letters appear in order in the name.
bool inOrder(const Folded& name, const std::vector<char32_t>& typed);
// The best placement of typed's letters in the name, higher for consecutive letters and letters
// at word starts, lower for gaps; only meaningful when inOrder holds.
int fuzzyScore(const Folded& name, const std::vector<char32_t>& typed);
// One of the words equals word (already folded, not empty).
bool hasWord(const Folded& name, std::u32string_view word);

} // namespace ranking::match
