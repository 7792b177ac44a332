#pragma once

// A setup run killed with SIGKILL when it reaches a step, in a child process (POSIX).
#include "RunFixture.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace fixture {

// Runs setup on the machine in a child process killed when it reaches the step; true when it
// was.
inline bool killedAt(Machine& machine, const QStringList& arguments, const QString& step)
{
    const pid_t child = ::fork();
    if (child == 0) {
        Console console;
        console.step = [step](const char* at) {
            if (step == QLatin1String(at))
                ::kill(::getpid(), SIGKILL);
        };
        machine.run(arguments, console);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace fixture
