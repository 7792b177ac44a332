/*
 * A bounded queue between the callers of add and up to 16 workers: add starts one more worker per
 * call until that number is reached.
 */
#include "unzip/posix/LastClose.h"

#include <unistd.h>

namespace unpack {

LastClose::~LastClose()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_ready.notify_all();
    for (std::thread& t : m_threads)
        t.join();
    for (const int fd : m_fds) // no thread could be started
        ::close(fd);
}

void LastClose::add(int fd)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_threads.size() < kThreads) {
        try {
            m_threads.emplace_back([this] { work(); });
        } catch (...) {
            // With at least one worker running, a failed start is harmless and the descriptor is
            // queued as usual.
            if (m_threads.empty()) {
                lock.unlock();
                ::close(fd);
                return;
            }
        }
    }
    m_room.wait(lock, [this] { return m_fds.size() < kPending; });
    m_fds.push_back(fd);
    lock.unlock();
    m_ready.notify_one();
}

void LastClose::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_ready.wait(lock, [this] { return m_stop || !m_fds.empty(); });
        // Stopping alone does not end a worker: what is still queued gets closed first.
        if (m_fds.empty())
            return;
        const int fd = m_fds.front();
        m_fds.pop_front();
        // Closing may block, so others can queue and take descriptors meanwhile.
        lock.unlock();
        m_room.notify_one();
        ::close(fd);
        lock.lock();
    }
}

} // namespace unpack
