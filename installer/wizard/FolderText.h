#pragma once

#include <QFontMetrics>
#include <QString>

// A folder shown whole in a label of a fixed box: it may break after each separator (a zero-width
// space marks the place, which a reader does not see), and only when even then it needs more than
// `lines` lines of `width` pixels is it cut in the middle, with "…", keeping its start (the drive)
// and its end (the program's own folder).
QString folderForLabel(const QString& folder, const QFontMetrics& metrics, int width, int lines);

// The folder again from a label's text: the break marks taken out.
QString folderFromLabel(const QString& text);
