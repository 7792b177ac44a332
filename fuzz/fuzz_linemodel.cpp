// Checks the console line model's laws on arbitrary text: after Lines.Add(s) the last line is s
// and the count grew by one.
#include "console/LineModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString all =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype cut = all.indexOf(QChar(0));
    const QString text = cut < 0 ? all : all.left(cut);
    QString line = cut < 0 ? QString() : all.mid(cut + 1);
    // A line added to the memo holds no line break of its own.
    line.remove(QLatin1Char('\n'));
    line.remove(QLatin1Char('\r'));

    const int before = linemodel::count(text);
    linemodel::lastLine(text);
    linemodel::trimCommand(text);
    const QString after = text + linemodel::addition(text, line);
    if (linemodel::count(after) != before + 1 || linemodel::lastLine(after) != line)
        std::abort();
    return 0;
}
