#include "Application.h"
#include "ConsoleText.h"
#include "Process.h"
#include "cli/CheckRun.h"
#include "cli/CommandLine.h"
#include "cli/CommandLineRun.h"
#include "cli/SlashSwitches.h"
#include "run/SetupLog.h"
#include "setupinfo/InstallerFiles.h"
#include "system/SystemTargets.h"
#include "wizard/uMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>

namespace {

// Where Setup.info and the archives are read: set once in main(), before any run.
QString g_installerFolder;

QString installerFolder()
{
    if (!g_installerFolder.isEmpty())
        return g_installerFolder;
    QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder;
}

// The installer's file, as the install copies it and the Apps entry names it: the console twin
// (setup.com) stands for the window program beside it (setup.exe), which the Apps list should
// start without a console window.
QString programName()
{
    const QFileInfo self(QCoreApplication::applicationFilePath());
    const QFileInfo windowed(self.dir().filePath(self.completeBaseName() + QStringLiteral(".exe")));
    if (self.suffix().compare(QLatin1String("com"), Qt::CaseInsensitive) == 0 && windowed.isFile())
        return windowed.fileName();
    return self.fileName();
}

// Without a window: lines on standard output, errors on standard error, and where a person
// watches the output, the percentage on a line of its own that each step overwrites.
int runSilent(int argc, char* argv[], const SetupCommand& command, platform::Console& streams,
              const InstallTargets& os)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("setup"));
    const bool terminal = streams.outputIsTerminal();
    bool percentShown = false;
    const auto clearPercent = [&] {
        if (percentShown)
            platform::print(streams, stdout, QStringLiteral("\r     \r"));
        percentShown = false;
    };
    Console console;
    console.out = [&](const QString& line) {
        clearPercent();
        platform::print(streams, stdout, line + QLatin1Char('\n'));
    };
    console.err = [&](const QString& line) {
        clearPercent();
        platform::print(streams, stderr, line + QLatin1Char('\n'));
    };
    if (terminal) {
        console.progress = [&](int percent) {
            platform::print(streams, stdout, QStringLiteral("\r%1%").arg(percent, 3));
            percentShown = true;
        };
    }
    const int rc = runSetupCommand(command, os, installerFolder(), programName(), console);
    clearPercent();
    return rc;
}

// The uninstall with a window: a question first, then what was done.
int runUninstallWithWindow(int argc, char* argv[], const SetupCommand& command,
                           const InstallTargets& os)
{
    TApplication app(argc, argv);
    TApplication::setApplicationName(QStringLiteral("setup"));
    // The boxes name what is removed, not the program that removes it.
    const QString title = uninstallTitle(installerFolder());
    QStringList lines, errors;
    Console console;
    console.out = [&lines](const QString& line) { lines << line; };
    console.err = [&errors](const QString& line) { errors << line; };
    console.confirm = [&title](const QString& question) {
        return QMessageBox::question(nullptr, title, question) == QMessageBox::Yes;
    };
    const int rc = runSetupCommand(command, os, installerFolder(), programName(), console);
    if (!errors.isEmpty())
        QMessageBox::warning(nullptr, title, errors.join(QLatin1Char('\n')));
    else if (!lines.isEmpty())
        QMessageBox::information(nullptr, title, lines.join(QLatin1Char('\n')));
    return rc;
}

// setup --check: lines on the console, no window.
int runCheck(int argc, char* argv[], const SetupCommand& command, platform::Console& streams)
{
    QCoreApplication app(argc, argv);
    Console console;
    console.out = [&streams](const QString& line) {
        platform::print(streams, stdout, line + QLatin1Char('\n'));
    };
    console.err = [&streams](const QString& line) {
        platform::print(streams, stderr, line + QLatin1Char('\n'));
    };
    return runArchiveCheck(command.archive, installerFolder(), console);
}

// The window system aborts a program it cannot reach: without a display the windowed modes end
// at once and name the way that needs none.
bool displayOrExplain(platform::Console& streams, const QString& name, bool uninstall)
{
    if (streams.hasDisplay())
        return true;
    platform::print(streams, stderr,
                    QStringLiteral("No display to show the window on. Use \"%1 %2\" to run "
                                   "without one (see \"%1 --help\").\n")
                        .arg(name, uninstall ? QStringLiteral("--uninstall --silent")
                                             : QStringLiteral("--silent")));
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    // The mode is read before any application object exists, since it decides which one.
    QString undecodable;
    const QStringList arguments =
        decodeArguments(platform::commandLineArguments(argc, argv), undecodable);
    SetupCommand command = parseSetupArguments(slashswitches::forThisSystem(arguments));
    if (!undecodable.isEmpty()) {
        command = SetupCommand();
        command.mode = SetupCommand::BadArguments;
        command.error = undecodable;
    }
    const QString name = QFileInfo(arguments.value(0, QStringLiteral("setup"))).fileName();
    const auto streams = platform::createConsole();
    // Lines of a window program started from a console go there, the usage text too.
    if (command.mode != SetupCommand::Wizard &&
        !(command.mode == SetupCommand::Uninstall && !command.silent))
        streams->useParentConsole();
    switch (command.mode) {
    case SetupCommand::Help:
        platform::print(*streams, stdout, setupUsage(name) + slashswitches::usageForThisSystem());
        return ExitOk;
    case SetupCommand::BadArguments:
        platform::print(*streams, stderr,
                        command.error + QStringLiteral("\n\n") + setupUsage(name) +
                            slashswitches::usageForThisSystem());
        return ExitBadArguments;
    default:
        break;
    }
    // The windowed modes need a display before anything else is done.
    const bool windowed = command.mode == SetupCommand::Wizard ||
                          (command.mode == SetupCommand::Uninstall && !command.silent);
    if (windowed && !displayOrExplain(*streams, name, command.mode == SetupCommand::Uninstall))
        return ExitBadArguments;

    // A single-file installer carries its files; they stay in a private folder until the end.
    InstallerFiles files;
    if (!files.prepare(QString::fromStdString(platform::executablePath()))) {
        if (command.silent) {
            platform::print(*streams, stderr, files.error() + QLatin1Char('\n'));
        } else {
            TApplication app(argc, argv);
            QMessageBox::critical(nullptr, QStringLiteral("setup"), files.error());
        }
        return ExitRunError;
    }
    g_installerFolder = files.folder();
    SystemTargets system;

    switch (command.mode) {
    case SetupCommand::Install:
    case SetupCommand::Update:
        return runSilent(argc, argv, command, *streams, system.targets());
    case SetupCommand::Uninstall:
        return command.silent ? runSilent(argc, argv, command, *streams, system.targets())
                              : runUninstallWithWindow(argc, argv, command, system.targets());
    case SetupCommand::Check:
        return runCheck(argc, argv, command, *streams);
    default: // the wizard; help and bad arguments were answered above
        break;
    }
    if (!command.log.isEmpty() && !setuplog::open(command.log)) {
        platform::print(*streams, stderr,
                        QStringLiteral("Cannot write the log file \"%1\".\n")
                            .arg(QDir::toNativeSeparators(command.log)));
        return ExitRunError;
    }

    TApplication app(argc, argv);
    // The application's title (message boxes, error report) is the program's name; no display
    // name is set, so the window's caption stays exactly "Setup 2.0.9".
    TApplication::setApplicationName(QStringLiteral("setup"));
    TSetupForm::Services services = TSetupForm::defaultServices();
    if (files.fromPayload())
        services.installerFolder = files.folder();
    TSetupForm form(std::move(services));
    SetupForm = &form;
    form.show();
    const int rc = app.exec();
    SetupForm = nullptr;
    return rc != 0 ? rc : form.exitCode();
}
