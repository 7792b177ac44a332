#pragma once

#include <QString>
#include <QStringList>

// Completion of the word typed on the console's last line, window-free.
namespace completion {

// The words offered: the console's built-in words (console/BuiltinWords.h) and the clips keys.
// What a Tab does.
struct Step
{
    enum Kind {
        Nothing, // no match, or an ambiguous word that cannot be extended (yet to be listed)
        Replace, // the typed word becomes `word`
        List,    // the matches go on new lines, then the typed word again
    };
    Kind kind = Nothing;
    QString word;        // Replace: the completed or extended word
    QStringList matches; // every word that begins with the typed one
    bool ambiguous() const { return matches.size() > 1; }
};

// Words match by their beginning, without regard to the case of A to Z only, as the clips
// lookup compares names. Duplicates (in that sense) count once, the first spelling wins.
// again: this Tab follows one that left the same typed word ambiguous.
Step complete(const QString& typed, const QStringList& words, bool again);

} // namespace completion
