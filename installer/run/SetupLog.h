#pragma once

#include <QString>

// The run's log (--log FILE): every step, refusal, kept file and error, one line each with the
// time. Appended to, so that a log kept across runs tells them all; nothing is written while no
// file is open.
namespace setuplog {

// Opens (creates) the file; false when it cannot be written.
bool open(const QString& file);
void close();
// kind: "step", "note", "error", ...
void write(const char* kind, const QString& text);

} // namespace setuplog
