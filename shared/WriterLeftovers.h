#pragma once

#include <QString>

// Temporary files a writer killed half way leaves beside its target: the text-file writer and
// QSaveFile both write "<target>.XXXXXX" (six letters or digits) and rename it over the target.
namespace writerleftovers {

// How old such a file must be before it counts as left behind: another process may be writing
// the same target this moment, and a writer holds its temporary for milliseconds.
constexpr int kAgeSeconds = 60;

// Removes the plain files (never links or folders) named "<target>.XXXXXX" beside the target
// that are at least `ageSeconds` old. Returns how many went.
int remove(const QString& target, int ageSeconds = kAgeSeconds);

} // namespace writerleftovers
