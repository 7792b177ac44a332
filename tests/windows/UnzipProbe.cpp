// Unpacks one archive into one folder with the installer's unpacker, for tests that prepare the
// folder from the Linux side (links, which Windows programs cannot make under Wine).
// Usage: kv_unzip_probe <archive> <output folder>; prints "OK <entries>" or "ERROR <message>".
#include "unzip/Unzipper.h"

#include <cstdio>
#include <stdexcept>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kv_unzip_probe <archive> <output folder>\n");
        return 2;
    }
    TUnZipper unzipper;
    unzipper.setFileName(argv[1]);
    unzipper.setOutputPath(argv[2]);
    try {
        unzipper.Examine();
        unzipper.UnZipAllFiles();
    } catch (const std::runtime_error& e) {
        std::printf("ERROR %s\n", e.what());
        return 1;
    }
    std::printf("OK %zu\n", unzipper.unpackedCount());
    return 0;
}
