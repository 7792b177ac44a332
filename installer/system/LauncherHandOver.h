#pragma once

#include <QString>
#include <functional>

// The launcher of an install folder around a run that replaces its files. The launcher stays
// running for days, so an update usually finds it running: setup asks it through its
// single-instance channel to close as its close button does (settings saved, unsaved clips asked
// about), waits for it to end, and after the run starts it again from the same folder.
class LauncherHandOver
{
public:
    // program: the installed program's full path (the install folder joined with the link
    // target); appName names it in the status texts; say shows them.
    LauncherHandOver(const QString& program, const QString& appName,
                     std::function<void(const QString&)> say);

    // "Closing <app>." when one runs, then waits up to timeoutMs for it to end. Throws
    // std::runtime_error "<app> is still running. Close it and try again." when it does not
    // (the user kept it open); nothing has been changed then.
    void closeRunning(int timeoutMs = 10000);
    // After the run, good or undone: "Starting <app>." and the program again, on its own (none
    // of setup's output held open), when closeRunning() closed it; a start that fails is said.
    void startAgain();

    bool closed() const { return m_closed; }

private:
    bool running() const;

    QString m_program;
    QString m_appName;
    std::function<void(const QString&)> m_say;
    QString m_serverName;
    QString m_lockFileName;
    bool m_closed = false;
};
