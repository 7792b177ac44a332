#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The console's built-in words: the console answers them itself, the completion offers them.
// Every other word is looked up in the clips file.
namespace builtinwords {

enum class Word { Help, About, Bye, Exit, Cls, Hi, Time, Date, List, Panel, Me };

// The word `command` is, spelt exactly (letter case included); nullopt for a clips word.
std::optional<Word> find(const QString& command);

// Their spellings, in the order the completion lists them.
const QStringList& names();

} // namespace builtinwords
