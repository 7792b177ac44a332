#pragma once

// Closes descriptors of removed files on worker threads. The last close of a removed file is
// where the system frees its blocks (and may wait for the disk to discard them); an update that
// replaces 10,000 files spent most of its time there. A disk takes many discards at once, hence
// the many threads (they wait on the disk, not on a processor). The name is gone before a descriptor is
// handed over, so what a crash leaves is the same: the kernel closes them in any case.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace unpack {

class LastClose
{
public:
    LastClose() = default;
    ~LastClose(); // every descriptor closed
    LastClose(const LastClose&) = delete;
    LastClose& operator=(const LastClose&) = delete;

    // Takes the descriptor over; waits while many are pending, so that they never run short.
    void add(int fd);

private:
    void work();

    static constexpr std::size_t kThreads = 16;
    static constexpr std::size_t kPending = 128;

    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<int> m_fds;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
};

} // namespace unpack
