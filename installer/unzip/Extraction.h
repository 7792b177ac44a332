#pragma once

// Writing the files of a planned run under their temporary names, with two workers (the calling
// thread and one more when there is a second processor). Each worker reads the archive through
// its own handle; an entry is inflated whole in memory with libdeflate when it is small, or
// streamed through zlib in pieces otherwise. Sizes and CRC-32 are checked; data that runs past
// the declared size stops at once.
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
class Plan;
class ZipDirectory;
struct PlanItem;

class Extraction
{
public:
    // `threshold`: entries whose compressed and inflated bytes together exceed it stream.
    Extraction(const ZipDirectory& directory, const Plan& plan, OutputSink& sink,
               const Journal& journal, const std::string& output, std::uint64_t threshold);

    // Writes every file item (the `n`th in archive order under the journal's `n`th temporary
    // name). `done` is called on the calling thread after each file; `step` too ("file").
    // Throws the error of the earliest entry that failed.
    void run(const std::function<void()>& done, const std::function<void(const char*)>& step);

private:
    struct Worker;
    void work(Worker& w, bool caller, const std::function<void()>& done,
              const std::function<void(const char*)>& step);
    bool writeOne(Worker& w, std::size_t n);
    bool stream(Worker& w, const PlanItem& item, class OutputFile& file);
    void report(const std::function<void()>& done);

    const ZipDirectory& m_directory;
    const Plan& m_plan;
    OutputSink& m_sink;
    const Journal& m_journal;
    const std::string& m_output;
    std::uint64_t m_threshold;
    std::vector<std::uint32_t> m_files; // file items in archive order

    std::atomic<std::size_t> m_next{0};
    std::atomic<std::size_t> m_completed{0};
    std::atomic<bool> m_failed{false};
    std::size_t m_reported = 0; // calling thread only
    std::mutex m_mutex;
    std::size_t m_failedAt = SIZE_MAX;
    std::exception_ptr m_error;
};

} // namespace unpack
