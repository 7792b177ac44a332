/*
 * Forks a child for the work and reports success only when SIGKILL ended it; a child whose work
 * returns leaves through _exit(3) and counts as a failure.
 */
#include "ChildProcess.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace childprocess {

bool available()
{
    return true;
}

bool runUntilKilled(const std::function<void()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(3);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

void killChild()
{
    ::kill(::getpid(), SIGKILL);
    ::_exit(4);
}

} // namespace childprocess
