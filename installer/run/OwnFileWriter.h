#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <string>

// setup's own files in the install folder (its copy, Setup.info, the list of installed files and
// the run's journal) go through the unpacker's output side: nothing found at those names, a link
// above all, is ever followed. A link there is replaced, not written through.
namespace ownfiles {

// Writes the file whole or not at all: a temporary name first, then one rename over the name.
// Throws std::runtime_error "Unable to create file "<folder/name>"".
void write(const QString& folder, const QString& name, const QByteArray& bytes,
           bool executable = false);
// Copies a file in (streamed). The source is read as it is given; it is setup's own
// distribution, not something found in the install folder.
// `written` (when given) is called once the data is under its temporary name, before the rename.
void copy(const QString& source, const QString& folder, const QString& name, bool executable,
          const std::function<void()>& written = {});
// Reads a plain file of the folder without following a link at it or above it; false when
// there is none or it is something else.
bool read(const QString& folder, const QString& name, std::string& text);
// Removes a file (or a link at that name); true when nothing is at the name afterwards.
bool remove(const QString& folder, const QString& name);
// Renames a file within its folder, replacing what is at `to` (a link there is replaced, not
// followed). True when done.
bool rename(const QString& folder, const QString& from, const QString& to);
// Whether a plain file (not a link) is at the name.
bool isFile(const QString& folder, const QString& name);

} // namespace ownfiles
