#pragma once

#include <QString>
#include <memory>

// What the runs' journals and locks need of the system: folders checked to be the user's own,
// and locks the system itself releases when their holder ends, killed or not. One
// implementation per OS (posix/, windows/).
namespace runplace {

// Why the folder cannot hold setup's journals or locks: not a real folder (a link or another
// reparse point), or a folder of another user's (POSIX: owned by neither the user nor root).
// Empty when it can.
QString folderProblem(const QString& path);

// A lock on a file, held until destroyed or until the process ends in any way (POSIX: flock;
// Windows: LockFileEx). The file stays; its content does not count.
class HeldLock
{
public:
    virtual ~HeldLock() = default;
};

enum class Take {
    Taken,  // the lock is ours
    Held,   // another process holds it
    Refused // the name holds a link, a folder or another user's file
};

// Opens or creates the lock file (never through a link at its name) and takes its lock without
// waiting.
Take takeLock(const QString& file, std::unique_ptr<HeldLock>& lock);

} // namespace runplace
