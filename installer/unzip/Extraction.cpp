// The workers that write a run's files under their temporary names; see Extraction.h.
#include "unzip/Extraction.h"

#include "unzip/Journal.h"
#include "unzip/OutputSink.h"
#include "unzip/Plan.h"
#include "unzip/Sha256.h"
#include "unzip/archive/NamePolicy.h"
#include "unzip/archive/ZipReader.h"

#include <algorithm>
#include <future>
#include <memory>
#include <thread>

#include <libdeflate.h>
#include <zlib.h>

namespace unpack {

namespace {

// Unpacks the files of a plan from a zip archive, or hashes them against known digests without
// writing, on one or two threads. run() and compare() fill m_files with plan item indexes and
// choose the mode through m_journal and m_same; start() then resets the counters and lets the
// workers take positions from m_next. writeOne() handles an entry in one buffer or passes it to
// stream(), and size and CRC are checked before a file is finished. Both modes share these
// members, so one call must end before the next begins.
constexpr std::size_t kInChunk = 256u << 10;
constexpr std::size_t kOutChunk = 1u << 20;

} // namespace

// What a thread needs for itself: inflater, buffer and hasher change with each file and cannot be
// shared, and each worker opens the archive on its own.
struct Extraction::Worker
{
    Worker() : inflater(libdeflate_alloc_decompressor(), libdeflate_free_decompressor)
    {
        if (!inflater)
            throw std::bad_alloc();
    }
    ArchiveFile archive;
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t capacity = 0;
    std::unique_ptr<Sha256> hash; // made on the first file when hashing
};

Extraction::Extraction(const ZipDirectory& directory, const Plan& plan, OutputSink& sink,
                       const std::string& output, std::uint64_t threshold)
    : m_directory(directory), m_plan(plan), m_sink(sink), m_output(output), m_threshold(threshold)
{
}

void Extraction::run(const Journal& journal, const std::vector<std::uint8_t>& kept,
                     const std::function<void()>& done,
                     const std::function<void(const char*)>& step)
{
    const auto& items = m_plan.items();
    // An empty `kept` means that nothing was kept; otherwise it has one flag per plan item. With
    // items folder, a, b and kept {0,1,0}, m_files becomes {2}.
    const auto writes = [&](std::size_t k) {
        return !items[k].isFolder && (kept.empty() || !kept[k]);
    };
    std::size_t count = 0;
    for (std::size_t k = 0; k < items.size(); ++k)
        count += writes(k) ? 1 : 0;
    m_files.clear();
    m_files.reserve(count); // made at its size: 200,000 entries would double it more than once
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (writes(k))
            m_files.push_back(static_cast<std::uint32_t>(k));
    }
    m_journal = &journal;
    m_same = nullptr;
    start(done, step);
}

// `items` are plan indexes, and `same` needs a slot for each of them, as it is indexed by plan
// item, not by position in the list. Without a journal no file is created.
void Extraction::compare(std::vector<std::uint32_t> items, std::vector<std::uint8_t>& same)
{
    m_files = std::move(items);
    m_journal = nullptr;
    m_same = &same;
    start({}, {});
}

void Extraction::start(const std::function<void()>& done,
                       const std::function<void(const char*)>& step)
{
    m_next = 0;
    m_completed = 0;
    m_failed = false;
    m_reported = 0;
    m_failedAt = SIZE_MAX;
    m_error = nullptr;
    Worker first;
    if (!first.archive.open(m_directory.path()))
        failOpen(m_directory.path());
    std::unique_ptr<Worker> second;
    std::thread thread;
    // hardware_concurrency() may return 0 when the number is unknown; one worker is used then, as
    // for a single file.
    if (std::thread::hardware_concurrency() > 1 && m_files.size() > 1) {
        try {
            second = std::make_unique<Worker>();
            // If the archive does not open a second time, no thread starts and the first worker
            // takes the whole list. `step` is called from both threads, so it must bear that;
            // `done` runs on the calling thread alone.
            if (second->archive.open(m_directory.path()))
                thread = std::thread([this, &second, &step] { work(*second, false, {}, step); });
        } catch (...) {
            second.reset(); // one worker does it all
        }
    }
    work(first, true, done, step);
    if (thread.joinable())
        thread.join();
    // Rethrown after the join, since the other thread still uses its worker and these members
    // until then.
    if (m_error)
        std::rethrow_exception(m_error);
    // Catches up on files the second worker completed after the caller's last report.
    report(done);
}

void Extraction::work(Worker& w, bool caller, const std::function<void()>& done,
                      const std::function<void(const char*)>& step)
{
    while (!m_failed) {
        const std::size_t n = m_next++;
        if (n >= m_files.size())
            break;
        try {
            if (!writeOne(w, n))
                break;
            if (step)
                step("file");
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Both workers can fail. The error of the earlier position is kept: if 7 fails first
            // and then 5, the caller gets the error of 5.
            if (n < m_failedAt) {
                m_failedAt = n;
                m_error = std::current_exception();
            }
            m_failed = true;
            break;
        }
        ++m_completed;
        if (caller)
            report(done);
    }
}

void Extraction::report(const std::function<void()>& done)
{
    // Files of both workers are counted, but told here: with 5 completed and 2 reported, `done` is
    // called three times.
    for (const std::size_t completed = m_completed; m_reported < completed; ++m_reported) {
        if (done)
            done();
    }
}

// One file under its temporary name, or compared; false when another worker failed meanwhile.
bool Extraction::writeOne(Worker& w, std::size_t n)
{
    const PlanItem& item = m_plan.items()[m_files[n]];
    const ZipEntry& e = m_directory.entries()[item.entry];
    const std::string rel = m_plan.path(item);
    std::unique_ptr<OutputFile> file;
    if (m_journal) {
        // The number in the temporary name is the position in m_files, not the plan index, so it
        // depends on which files were kept.
        file = m_sink.createFile(m_journal->temporary(rel, n), item.fileMode());
        if (!file)
            failCreate(m_output + rel);
    }
    // A stored entry is read with compSize into room made for `size`, so the two must agree before
    // any reading.
    if (e.method == 0 && e.compSize != e.size)
        failDamaged(m_directory.name(e));
    Sha256* hash = nullptr;
    if (m_digests) {
        if (!w.hash)
            w.hash = std::make_unique<Sha256>();
        hash = w.hash.get();
    }
    // Written as a subtraction so that a huge size cannot overflow the sum. With a threshold of
    // 100, sizes 60 and 40 fit, while 60 and 41 are streamed.
    const bool small = e.compSize <= m_threshold && e.size <= m_threshold - e.compSize;
    if (!small) {
        if (!stream(w, item, file.get(), hash))
            return false;
    } else {
        // The inflated bytes, followed by the compressed ones for a deflated entry.
        const auto size = static_cast<std::size_t>(e.size);
        // For size 1000 and compSize 400 this is 1400 bytes, with the compressed ones starting at
        // offset 1000. A stored entry is read straight into the output place.
        const std::size_t need =
            static_cast<std::size_t>(e.method == 0 ? e.size : e.size + e.compSize);
        if (need > w.capacity) {
            // The old buffer is freed first, so that the two never take memory together.
            w.buffer.reset();
            w.capacity = std::max(need, std::size_t(64u << 10));
            w.buffer.reset(new std::uint8_t[w.capacity]);
        }
        std::uint8_t* out = w.buffer.get();
        std::uint8_t* in = e.method == 0 ? out : out + size;
        if (!w.archive.readAt(item.dataOffset, in, static_cast<std::size_t>(e.compSize)))
            failDamaged(m_directory.name(e));
        if (e.method == 8) {
            std::size_t actual = 0;
            // libdeflate also reports success when the output is shorter than the room given, so
            // the length is compared as well.
            if (libdeflate_deflate_decompress(w.inflater.get(), in,
                                              static_cast<std::size_t>(e.compSize), out, size,
                                              &actual) != LIBDEFLATE_SUCCESS ||
                actual != size)
                failDamaged(m_directory.name(e));
        }
        // Here the whole file is checked before a byte is written; stream() learns the CRC only at
        // the end.
        if (libdeflate_crc32(0, out, size) != e.crc)
            failDamaged(m_directory.name(e));
        if (hash)
            hash->add(out, size);
        if (file && !file->write(out, size))
            failCreate(m_output + rel);
    }
    if (file && !file->finish(e.mtime))
        failCreate(m_output + rel);
    if (hash) {
        const std::string digest = hash->finish();
        Digest& slot = (*m_digests)[m_files[n]];
        if (m_same) // each worker marks items of its own: one byte per item, no shared word
            (*m_same)[m_files[n]] =
                std::equal(digest.begin(), digest.end(), slot.begin(), [](char a, std::uint8_t b) {
                    // A char may be signed: the byte 0xF0 would be -16 and never equal 240 without
                    // the cast.
                    return static_cast<std::uint8_t>(a) == b;
                });
        else
            std::copy(digest.begin(), digest.end(), slot.begin());
    }
    return true;
}

// A large entry in pieces: zlib's inflater (or a plain copy), counted and checked as it goes.
bool Extraction::stream(Worker& w, const PlanItem& item, OutputFile* file, Sha256* hash)
{
    const ZipEntry& e = m_directory.entries()[item.entry];
    const std::string name = m_directory.name(e);
    const std::string rel = m_plan.path(item);
    std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[kInChunk]);
    std::unique_ptr<std::uint8_t[]> out[2] = {
        std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kOutChunk]),
        std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kOutChunk])};
    z_stream zs = {};
    // Negative window bits select raw deflate data, which is how zip stores it, without a zlib
    // header.
    if (e.method == 8 && inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        throw std::bad_alloc();
    // Calls inflateEnd on every way out, and not for a stored entry, whose stream was never set
    // up.
    const std::unique_ptr<z_stream, int (*)(z_stream*)> end(e.method == 8 ? &zs : nullptr,
                                                            inflateEnd);
    std::uint64_t read = 0, total = 0;
    std::uint32_t crc = 0;
    // Inflating and writing overlap: each inflated piece is checked and written by a helper
    // thread while the next one is inflated into the other buffer. Declared last, so that an
    // error waits for the piece in hand before the buffers go.
    std::future<bool> writing;
    int current = 0;
    // Waits for the piece before, then starts this one. So one helper runs at a time, CRC and hash
    // see the pieces in order, and the buffer switched to is free again.
    const auto handOver = [&](std::size_t count) {
        if (writing.valid() && !writing.get())
            failCreate(m_output + rel);
        const std::uint8_t* data = out[current].get();
        writing = std::async([&crc, file, hash, data, count] {
            crc = libdeflate_crc32(crc, data, count);
            if (hash)
                hash->add(data, count);
            return !file || file->write(data, count);
        });
        current ^= 1;
    };
    bool finished = false;
    while (!finished) {
        // Checked for each piece, so that a large file does not hold up the end after the other
        // worker failed. The file is left unfinished.
        if (m_failed)
            return false;
        std::size_t got = 0;
        // New input is read when the inflater has used up the last. It can still hold output after
        // that, so the loop goes on with nothing read.
        if (read < e.compSize && (e.method == 0 || zs.avail_in == 0)) {
            got = static_cast<std::size_t>(std::min<std::uint64_t>(kInChunk, e.compSize - read));
            if (!w.archive.readAt(item.dataOffset + read, in.get(), got))
                failDamaged(name);
            read += got;
        }
        std::size_t produced;
        if (e.method == 0) {
            // All stored bytes were read and written; the checks after the loop decide.
            if (got == 0)
                break;
            produced = got;
            crc = libdeflate_crc32(crc, in.get(), produced);
            if (hash)
                hash->add(in.get(), produced);
            if (file && !file->write(in.get(), produced))
                failCreate(m_output + rel);
            total += produced;
            if (total > e.size)
                failDamaged(name);
            continue;
        }
        if (got) {
            zs.next_in = in.get();
            zs.avail_in = static_cast<uInt>(got);
        }
        zs.next_out = out[current].get();
        zs.avail_out = static_cast<uInt>(kOutChunk);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        produced = kOutChunk - zs.avail_out;
        // Z_BUF_ERROR alone just means no progress in this call. With no output, no input left and
        // the entry read to its end, the data was cut short.
        if (rc == Z_STREAM_END)
            finished = true;
        else if ((rc != Z_OK && rc != Z_BUF_ERROR) ||
                 (produced == 0 && zs.avail_in == 0 && read == e.compSize))
            failDamaged(name);
        total += produced;
        // Tested before the piece is handed over, so bytes beyond the stated size are not written.
        if (total > e.size)
            failDamaged(name);
        if (produced)
            handOver(produced);
    }
    // The last piece is still with the helper, and `crc` may not be read until it is done.
    if (writing.valid() && !writing.get())
        failCreate(m_output + rel);
    if (total != e.size || crc != e.crc)
        failDamaged(name);
    return true;
}

} // namespace unpack
