#pragma once

#include "Console.h"

#include <QString>
#include <cstdio>

namespace platform {

// A program's text for its standard output or error: where the stream is a console, the system
// writes it itself (every letter of a folder name shows); files and pipes get the bytes.
inline void print(Console& streams, std::FILE* stream, const QString& text)
{
    std::fflush(stream);
    if (streams.writeConsole(stream == stderr, text.toStdString()))
        return;
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace platform
