#pragma once

#include "TextEncoding.h"

#include <QString>
#include <map>
#include <set>
#include <string>
#include <vector>

// The clips file as the clip editor shows and saves it: read in the encoding the INI reader finds
// (UTF-8, or UTF-16 by its byte-order mark) and written back in the same one, mark included.
// Lines holding bytes that are no text in that encoding are shown as well as possible and written
// back byte for byte while the user leaves them as shown.
class ClipText
{
public:
    // Takes in the file's bytes and gives the memo's text: every line ends in '\n', whatever
    // break the file used.
    QString read(const std::string& bytes);

    // The file's bytes for the memo's text: each line followed by CR LF, in the encoding read,
    // nothing at all for an empty text. Throws std::runtime_error "Unable to save file
    // "<path>": ..." when a changed line held bytes that a save would replace; write nothing then.
    std::string bytesFor(QString memoText, const std::string& path) const;

private:
    textfile::Encoding m_encoding = textfile::Encoding::Utf8;
    // The lines that do not come back by encoding what is shown, by what is shown.
    std::map<QString, std::vector<std::string>> m_raw;
    std::set<QString> m_readable; // lines read as they stand that hold U+FFFD all the same
};
