// Feeds arbitrary bytes to the text-file reader and checks that a write and a read agree.
#include "FuzzTemp.h"
#include "TextFile.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = writeInput("input.txt", data, size);
    try {
        textfile::Lines read = textfile::readLines(path);
        textfile::writeLines(path, read.lines, read.bom);
        textfile::Lines again = textfile::readLines(path);
        if (again.lines != read.lines || again.bom != read.bom)
            std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
