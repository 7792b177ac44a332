#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

// A private folder for the whole fuzzing run; each input is written to a file in it.
inline const std::string& fuzzFolder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/kv-fuzz-XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        return std::string(name);
    }();
    return folder;
}

inline std::string writeInput(const std::string& fileName, const std::uint8_t* data,
                              std::size_t size)
{
    std::string path = fuzzFolder() + "/" + fileName;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}
