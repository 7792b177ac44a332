#pragma once

// Writing the files of a planned run under their temporary names, with two workers (the calling
// thread and one more when there is a second processor). Each worker reads the archive through
// its own handle; an entry is inflated whole in memory with libdeflate when it is small, or
// streamed through zlib in pieces otherwise. Sizes and CRC-32 are checked; data that runs past
// the declared size stops at once. On request each file's SHA-256 is computed on the way, so the
// list of installed files needs no second read of them. The same workers also read entries
// without writing, to tell which files already in place hold the entry's bytes.
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace unpack {

class Journal;
class OutputSink;
class Sha256;
class Plan;
class ZipDirectory;
struct PlanItem;

using Digest = std::array<std::uint8_t, 32>;

class Extraction
{
public:
    // `threshold`: entries whose compressed and inflated bytes together exceed it stream.
    Extraction(const ZipDirectory& directory, const Plan& plan, OutputSink& sink,
               const std::string& output, std::uint64_t threshold);

    // Also hashes every file while writing it: the SHA-256 of a file (32 bytes) goes to
    // digests[i], `i` its item in the plan; digests must hold one per plan item.
    void setDigests(std::vector<Digest>* digests) { m_digests = digests; }

    // Writes every file item but those `kept` marks (one flag per plan item, or none at all):
    // the `n`th so written, in archive order, under the journal's `n`th temporary name. `done` is
    // called on the calling thread after each file; `step` too ("file"). Throws the error of the
    // earliest entry that failed.
    void run(const Journal& journal, const std::vector<std::uint8_t>& kept,
             const std::function<void()>& done, const std::function<void(const char*)>& step);

    // Reads the file items `items` without writing: marks in `same` (one flag per plan item)
    // those whose bytes have the SHA-256 that digests (see setDigests) holds for them. Damaged
    // data throws as run() does.
    void compare(std::vector<std::uint32_t> items, std::vector<std::uint8_t>& same);

private:
    struct Worker;
    void start(const std::function<void()>& done, const std::function<void(const char*)>& step);
    void work(Worker& w, bool caller, const std::function<void()>& done,
              const std::function<void(const char*)>& step);
    bool writeOne(Worker& w, std::size_t n);
    bool stream(Worker& w, const PlanItem& item, class OutputFile* file, Sha256* hash);
    void report(const std::function<void()>& done);

    const ZipDirectory& m_directory;
    const Plan& m_plan;
    OutputSink& m_sink;
    const std::string& m_output;
    std::uint64_t m_threshold;
    std::vector<std::uint32_t> m_files; // the file items to do, in archive order
    std::vector<Digest>* m_digests = nullptr;
    const Journal* m_journal = nullptr;          // none while comparing
    std::vector<std::uint8_t>* m_same = nullptr; // while comparing

    std::atomic<std::size_t> m_next{0};
    std::atomic<std::size_t> m_completed{0};
    std::atomic<bool> m_failed{false};
    std::size_t m_reported = 0; // calling thread only
    std::mutex m_mutex;
    std::size_t m_failedAt = SIZE_MAX;
    std::exception_ptr m_error;
};

} // namespace unpack
