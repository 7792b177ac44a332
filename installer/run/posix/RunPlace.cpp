#include "run/RunPlace.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace runplace {

namespace {

bool ownedHere(const struct stat& st)
{
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

class FlockHeld : public HeldLock
{
public:
    explicit FlockHeld(int fd) : m_fd(fd) {}
    ~FlockHeld() override { ::close(m_fd); } // the lock goes with the descriptor

private:
    int m_fd;
};

} // namespace

QString folderProblem(const QString& path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("it cannot be read");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is not a folder");
    if (!ownedHere(st))
        return QStringLiteral("it is another user's");
    return QString();
}

Take takeLock(const QString& file, std::unique_ptr<HeldLock>& lock)
{
    lock.reset();
    const int fd = ::open(QFile::encodeName(file).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return Take::Refused;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ownedHere(st)) {
        ::close(fd);
        return Take::Refused;
    }
    // flock, not fcntl: a lock per open file, so two runs in one process exclude each other too.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        ::close(fd);
        return Take::Held;
    }
    lock = std::make_unique<FlockHeld>(fd);
    return Take::Taken;
}

} // namespace runplace
