// Feeds arbitrary bytes to the INI reader, then reads every name back and rewrites the file.
#include "FuzzTemp.h"
#include "IniFile.h"

#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = writeInput("input.ini", data, size);
    try {
        TIniFile ini(path);
        std::vector<std::string> sections, keys;
        ini.ReadSections(sections);
        for (const std::string& section : sections) {
            ini.ReadSection(section, keys);
            for (const std::string& key : keys) {
                ini.ReadString(section, key, "");
                ini.ReadInteger(section, key, 0);
            }
        }
        ini.WriteInteger("system", "width", 1000);
        TIniFile again(path);
        if (again.ReadInteger("system", "width", -1) != 1000)
            std::abort();
    } catch (const std::runtime_error&) {
        // Reported errors are fine; crashes and sanitizer findings are not.
    }
    return 0;
}
