#pragma once

#include <QString>

// The earlier list of installed files, kept as a copy beside the run's journal while a run may
// still fail after the unpacking, so that the failure can put it back without holding it in
// memory (the list of 200,000 files is 22 MB). The journal's removal takes the copy with it, so
// a run killed meanwhile leaves none once the next run is through.
namespace listcopy {

// Copies the folder's list (never through a link, only a file of this user's); false when there
// is none or the copy cannot be made.
bool keep(const QString& folder);
// Writes the copy back as the folder's list (replacing what is there, never through a link);
// false when there is no copy or it cannot be written.
bool putBack(const QString& folder);

} // namespace listcopy
