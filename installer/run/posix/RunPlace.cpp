#include "run/RunPlace.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace runplace {

namespace {

bool ownedHere(const struct stat& st)
{
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

class FlockHeld : public HeldLock
{
public:
    FlockHeld(int fd, QByteArray path) : m_fd(fd), m_path(std::move(path)) {}
    // The file goes while it is still held (a taker checks that the name still leads to the file
    // it locked), then the lock goes with the descriptor: no lock file outlives its run.
    ~FlockHeld() override
    {
        ::unlink(m_path.constData());
        ::close(m_fd);
    }

private:
    int m_fd;
    QByteArray m_path;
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
    const QByteArray path = QFile::encodeName(file);
    // Again when the holder removed the file between our open and our lock: the lock taken was
    // on a file no longer at the name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd =
            ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0)
            return Take::Refused;
        struct stat st = {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ownedHere(st)) {
            ::close(fd);
            return Take::Refused;
        }
        // flock, not fcntl: a lock per open file, so two runs in one process exclude each other.
        int locked = 0;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            ::close(fd);
            return Take::Held;
        }
        struct stat named = {};
        if (::lstat(path.constData(), &named) == 0 && named.st_dev == st.st_dev &&
            named.st_ino == st.st_ino) {
            lock = std::make_unique<FlockHeld>(fd, path);
            return Take::Taken;
        }
        ::close(fd);
    }
    return Take::Held;
}

} // namespace runplace
