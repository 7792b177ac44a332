// The INI reader against inih on one generated file of about 10 MB: 10,000 sections of 10 keys
// with comments, quoted values, blanks around "=" and CR LF line ends.
//
//   parse:  TIniFile construction (read, split, index) vs. ini_parse with a handler that only
//           counts (inih's bare cost) and vs. INIReader (inih's parse into a map)
//   lookup: ReadString of random existing keys (and of absent ones) vs. INIReader::Get

#include "IniFile.h"

#include <INIReader.h>
#include <benchmark/benchmark.h>
#include <ini.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kSections = 10000;
constexpr int kKeysPerSection = 10;

std::string gFile;
std::size_t gFileSize = 0;
// The size must be a nonzero power of two, because the lookups wrap their counter with a mask of
// size minus one; generate adds 65,536 pairs.
std::vector<std::pair<std::string, std::string>> gProbes; // existing (section, key), random order

std::string sectionName(int s)
{
    return "Section" + std::to_string(s);
}

// The ten base names repeat with a rising number: 0 gives Path0, 9 gives Flags0 and 10 would give
// Path1.
std::string keyName(int k)
{
    static const char* const names[] = {"Path",  "Arguments", "WorkingDir", "Title", "IconFile",
                                        "Width", "Height",    "Left",       "Top",   "Flags"};
    return names[k % 10] + std::to_string(k / 10);
}

// Writes the test file and the random probe list; returns the file's size.
void generate(const std::string& file)
{
    // The fixed seed gives the same file on every run, so timings of different runs compare like
    // with like.
    std::mt19937 rng(12345);
    std::string text;
    text.reserve(11 * 1024 * 1024);
    text += "; Generated for the INI benchmark\r\n; 10,000 sections, 100,000 keys\r\n\r\n";
    for (int s = 0; s < kSections; ++s) {
        text += "[" + sectionName(s) + "]\r\n";
        text += "; settings of block " + std::to_string(s) +
                ", written by the generator to look like a hand-kept file\r\n";
        for (int k = 0; k < kKeysPerSection; ++k) {
            // One draw settles the whole line. With r = 7 and k = 0 the level is 7, 7 % 3 = 1
            // picks single quotes, 7 % 2 = 1 indents by two blanks and 7 % 4 = 3 puts blanks
            // around the equals sign.
            const unsigned r = rng();
            std::string value = "C:\\Program Files\\Vendor " + std::to_string(r % 1000) +
                                "\\Application " + std::to_string(s) + "\\bin\\tool-" +
                                std::to_string(k) +
                                ".exe --mode=fast --level=" + std::to_string(r % 97);
            if (r % 3 == 0)
                value = "\"" + value + "\"";
            else if (r % 3 == 1)
                value = "'" + value + "'";
            text += (r % 2 ? "  " : "") + keyName(k) + (r % 4 ? " = " : "=") + value + "\r\n";
        }
        text += "\r\n";
    }
    // Binary mode keeps the CR LF pairs as built, and the temporary stream closes at the end of
    // this statement, before the file is read.
    std::ofstream(file, std::ios::binary).write(text.data(), std::streamsize(text.size()));
    gFileSize = text.size();

    for (int i = 0; i < 1 << 16; ++i)
        gProbes.emplace_back(sectionName(int(rng() % kSections)), keyName(int(rng() % 10)));
}

int countHandler(void* user, const char*, const char*, const char*)
{
    ++*static_cast<long*>(user);
    // inih takes zero from a handler as an error, so a counted key has to return nonzero.
    return 1;
}

void BM_Parse_TIniFile(benchmark::State& state)
{
    // The destructor runs inside the loop too, so freeing the parsed data counts towards the time.
    for (auto _ : state) {
        TIniFile ini(gFile);
        benchmark::DoNotOptimize(&ini);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gFileSize));
}

void BM_Parse_inih_count(benchmark::State& state)
{
    for (auto _ : state) {
        // Starts at zero in each pass, since the check below expects exactly 100,000 keys from one
        // parse.
        long keys = 0;
        if (ini_parse(gFile.c_str(), countHandler, &keys) != 0 ||
            keys != kSections * kKeysPerSection) {
            state.SkipWithError("inih failed on the file");
            break;
        }
        benchmark::DoNotOptimize(keys);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gFileSize));
}

void BM_Parse_inih_INIReader(benchmark::State& state)
{
    for (auto _ : state) {
        INIReader reader(gFile);
        benchmark::DoNotOptimize(&reader);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gFileSize));
}

void BM_Lookup_TIniFile(benchmark::State& state)
{
    // Built before the loop so that the parse stays out of the lookup time.
    const TIniFile ini(gFile);
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the counter without a division: with 65,536 probes, i = 65,536 gives
        // index 0 again.
        const auto& [section, key] = gProbes[i++ & (gProbes.size() - 1)];
        std::string value = ini.ReadString(section, key, "");
        benchmark::DoNotOptimize(value.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}

void BM_Lookup_TIniFile_absent(benchmark::State& state)
{
    const TIniFile ini(gFile);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [section, key] = gProbes[i++ & (gProbes.size() - 1)];
        // No generated key ends in x, so Path0x misses in a section that does exist; the time
        // includes building that longer name.
        benchmark::DoNotOptimize(ini.ReadInteger(section, key + "x", -1));
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}

void BM_Lookup_inih_INIReader(benchmark::State& state)
{
    const INIReader reader(gFile);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [section, key] = gProbes[i++ & (gProbes.size() - 1)];
        std::string value = reader.Get(section, key, "");
        benchmark::DoNotOptimize(value.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}

BENCHMARK(BM_Parse_TIniFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_inih_count)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_inih_INIReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_TIniFile);
BENCHMARK(BM_Lookup_TIniFile_absent);
BENCHMARK(BM_Lookup_inih_INIReader);

} // namespace

int main(int argc, char** argv)
{
    // mkdtemp replaces the X's in place, so dir holds the real folder name afterwards.
    std::string dir = (std::filesystem::temp_directory_path() / "kv-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    gFile = dir + "/bench.ini";
    // Must come before the benchmarks run: they read gFile, gFileSize and gProbes, and an empty
    // gProbes would break the index mask.
    generate(gFile);
    std::printf("INI file: %zu bytes, %d sections, %d keys\n", gFileSize, kSections,
                kSections * kKeysPerSection);

    // Initialize takes out the flags it knows, so anything left over is reported below and no
    // benchmark runs.
    benchmark::Initialize(&argc, argv);
    int rc = 0;
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        rc = 1;
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Reached after a bad argument as well, so the folder is removed either way.
    std::filesystem::remove_all(dir);
    return rc;
}
