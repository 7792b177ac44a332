/*
 * Ties each built-in word's spelling to its enum value in one table, read both by the lookup and
 * by the list of names. A word added to the enum is neither found nor listed until it has a row
 * here.
 */
#include "console/BuiltinWords.h"

#include <array>

namespace builtinwords {

namespace {

struct Entry
{
    Word word;
    const char* name;
};

// The row order is the order names() returns. The size must grow with the rows, or the extra row
// does not compile.
constexpr std::array<Entry, 11> kWords{{{Word::Help, "help"},
                                        {Word::About, "about"},
                                        {Word::Bye, "bye"},
                                        {Word::Exit, "exit"},
                                        {Word::Cls, "cls"},
                                        {Word::Hi, "hi"},
                                        {Word::Time, "time"},
                                        {Word::Date, "date"},
                                        {Word::List, "list"},
                                        {Word::Panel, "panel"},
                                        {Word::Me, "me"}}};

} // namespace

std::optional<Word> find(const QString& command)
{
    for (const Entry& e : kWords) {
        if (command == QLatin1String(e.name))
            return e.word;
    }
    return std::nullopt;
}

const QStringList& names()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList list = [] {
        QStringList l;
        for (const Entry& e : kWords)
            l.append(QLatin1String(e.name));
        return l;
    }();
    return list;
}

} // namespace builtinwords
