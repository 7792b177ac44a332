// Unpacks arbitrary bytes as an archive into a fresh folder and checks that nothing lands beside
// it: only the archive and the output folder may exist in the run's folder afterwards.
#include "FuzzTemp.h"
#include "unzip/Unzipper.h"

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path root = fuzzFolder();
    const fs::path out = root / "out";
    fs::remove_all(out);
    fs::create_directory(out);
    const std::string archive = writeInput("input.zip", data, size);
    try {
        TUnZipper unzipper;
        unzipper.setFileName(archive);
        unzipper.setOutputPath(out.string());
        unzipper.UnZipAllFiles();
    } catch (const std::runtime_error&) {
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
        const fs::path name = entry.path().filename();
        if (name != "out" && name != "input.zip")
            std::abort();
    }
    return 0;
}
