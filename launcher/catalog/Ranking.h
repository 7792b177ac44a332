#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

// The launcher's suggestion for what the user types, among its built-in words, its clips and the
// installed programs. No window here: the window shows the first match and runs it on Enter.
namespace ranking {

class UseCounts;

enum class Kind { Builtin, Clip, Program }; // built-in words and clips win ties, in this order
enum class Band { Exact, Prefix, WordStart, Fuzzy, Alias, None }; // best first

struct Candidate
{
    QString name;        // what is shown and written on the line
    QStringList aliases; // GenericName and Keywords (programs); matched only in Band::Alias
    Kind kind = Kind::Program;
    QString key; // identity for the use counts ("program:firefox.desktop", "clip:g")
};

struct Match
{
    std::size_t index; // into the candidates
    Band band;
};

// The matches for typed, best first. Matching ignores letter case (QChar case folding). Bands:
// Exact (whole name) > Prefix (name begins with typed) > WordStart (a word inside the name begins
// with typed, words split at blanks and punctuation such as '-', '_', '.', and at camelCase
// boundaries; or typed, two letters or more, are the initials of the name's first words: "lo"
// LibreOffice, "vsc" Visual Studio Code) > Fuzzy (typed's letters in order in the name, with an
// fzf-like score that prefers consecutive letters and word starts, used inside the band) > Alias
// (only an alias matches, at its start or a word start) > None (left out).
// Candidates whose name or key holds the word uninstall, remove or reset (any case) rank one band
// lower: Exact->Prefix, ..., Fuzzy->Alias; Alias stays Alias.
// Inside a band, in this order: what this same typed text ran before (uses.ranAfter), then the
// use weight (uses.weight), then the fuzzy score (Fuzzy band only), then the shorter name, then
// the kind (Builtin < Clip < Program), then the alphabet (case-insensitive). Use never moves an
// item into another band.
// limit: at most that many matches (0: all). Empty typed text matches nothing.
std::vector<Match> rank(const QString& typed, const std::vector<Candidate>& candidates,
                        const UseCounts& uses, const QDateTime& now, std::size_t limit = 0);

// Whether a band is strong enough for Enter to run a suggestion unasked (Exact, Prefix, WordStart).
bool runsOnEnter(Band band);

} // namespace ranking
