#pragma once

#include "cli/CommandLine.h"
#include "system/InstallTargets.h"

#include <QString>
#include <functional>

// Where the command-line modes report: lines for the user, errors, the bar's position (shown only
// where a person watches), and a question before the uninstall removes anything.
struct Console
{
    std::function<void(const QString& line)> out;
    std::function<void(const QString& line)> err;
    std::function<void(int percent)> progress;
    std::function<bool(const QString& question)> confirm; // empty: no question
    // Tests stop a run at its steps (RunReport::step, UninstallChoices::stepHook).
    std::function<void(const char* step)> step;
    std::function<void(const char* step, const QString& path)> uninstallStep;
};

// Runs an install, update or uninstall of the command line with the installer's folder (ending
// in a separator) and its file name there, reading Setup.info from that folder as the wizard
// does. Returns the exit code (SetupExit).
int runSetupCommand(const SetupCommand& command, const InstallTargets& os,
                    const QString& installerFolder, const QString& programName,
                    const Console& console);

// The title of the windowed uninstall's boxes: "Uninstall <AppName>" from Setup.info in the
// installer's folder, "Uninstall" when it cannot be read.
QString uninstallTitle(const QString& installerFolder);
