// kv_unzip <archive> <folder>: the installer's unpacker on its own, for whole-process timings
// and peak-memory measurements against other unpackers (scripts/bench-unzip.sh).
#include <cstdio>
#include <exception>

#include "unzip/Unzipper.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <archive.zip> <output folder>\n", argv[0]);
        return 2;
    }
    try {
        TUnZipper unzipper;
        unzipper.setFileName(argv[1]);
        unzipper.setOutputPath(argv[2]);
        unzipper.Examine();
        unzipper.UnZipAllFiles();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
