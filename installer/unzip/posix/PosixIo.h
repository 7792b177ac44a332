#pragma once

// Small helpers of the POSIX output side: descriptors, whole writes, splitting a relative path.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include <unistd.h>

namespace unpack::posixio {

// A shared folder descriptor as the sink's calls use it: -1 when the folder could not be opened.
class Handle
{
public:
    explicit Handle(std::shared_ptr<const int> fd) : m_fd(std::move(fd)) {}
    int get() const { return m_fd ? *m_fd : -1; }

private:
    std::shared_ptr<const int> m_fd;
};

class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd) { m_fd = fd; }

private:
    int m_fd;
};

inline bool writeAll(int fd, const void* data, std::size_t count)
{
    const auto* p = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t n = ::write(fd, p, std::min<std::size_t>(count, 1u << 30));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

inline std::pair<std::string, std::string> splitLeaf(const std::string& rel)
{
    const std::size_t slash = rel.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), rel};
    return {rel.substr(0, slash), rel.substr(slash + 1)};
}

} // namespace unpack::posixio
