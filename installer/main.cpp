#include "Application.h"
#include "CommandLine.h"
#include "CommandLineRun.h"
#include "Platform.h"
#include "SetupLog.h"
#include "uMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>

namespace {

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

QString installerFolder()
{
    QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder;
}

QString programName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// Without a window: lines on standard output, errors on standard error, and where a person
// watches the output, the percentage on a line of its own that each step overwrites.
int runSilent(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("setup"));
    const SetupCommand command = parseSetupArguments(QCoreApplication::arguments());
    auto os = platform::createPlatform();
    os->useParentConsole();
    const bool terminal = os->outputIsTerminal();
    bool percentShown = false;
    const auto clearPercent = [&] {
        if (percentShown)
            print(stdout, QStringLiteral("\r     \r"));
        percentShown = false;
    };
    Console console;
    console.out = [&](const QString& line) {
        clearPercent();
        print(stdout, line + QLatin1Char('\n'));
    };
    console.err = [&](const QString& line) {
        clearPercent();
        print(stderr, line + QLatin1Char('\n'));
    };
    if (terminal) {
        console.progress = [&](int percent) {
            print(stdout, QStringLiteral("\r%1%").arg(percent, 3));
            percentShown = true;
        };
    }
    const int rc = runSetupCommand(command, *os, installerFolder(), programName(), console);
    clearPercent();
    return rc;
}

// The uninstall with a window: a question first, then what was done.
int runUninstallWithWindow(int argc, char* argv[])
{
    TApplication app(argc, argv);
    TApplication::setApplicationName(QStringLiteral("setup"));
    const SetupCommand command = parseSetupArguments(QCoreApplication::arguments());
    auto os = platform::createPlatform();
    QStringList lines, errors;
    Console console;
    console.out = [&lines](const QString& line) { lines << line; };
    console.err = [&errors](const QString& line) { errors << line; };
    console.confirm = [](const QString& question) {
        return QMessageBox::question(nullptr, QCoreApplication::applicationName(), question) ==
               QMessageBox::Yes;
    };
    const int rc = runSetupCommand(command, *os, installerFolder(), programName(), console);
    if (!errors.isEmpty())
        QMessageBox::warning(nullptr, QCoreApplication::applicationName(),
                             errors.join(QLatin1Char('\n')));
    else if (!lines.isEmpty())
        QMessageBox::information(nullptr, QCoreApplication::applicationName(),
                                 lines.join(QLatin1Char('\n')));
    return rc;
}

// The window system aborts a program it cannot reach: without a display the windowed modes end
// at once and name the way that needs none.
bool displayOrExplain(const QString& name, bool uninstall)
{
    if (platform::createPlatform()->hasDisplay())
        return true;
    print(stderr, QStringLiteral("No display to show the window on. Use \"%1 %2\" to run "
                                 "without one (see \"%1 --help\").\n")
                      .arg(name, uninstall ? QStringLiteral("--uninstall --silent")
                                           : QStringLiteral("--silent")));
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    // The mode is read before any application object exists, since it decides which one; the
    // runs read the arguments again from the application, which has them exactly (on Windows
    // from the wide command line).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const SetupCommand command = parseSetupArguments(arguments);
    const QString name = QFileInfo(arguments.value(0, QStringLiteral("setup"))).fileName();
    switch (command.mode) {
    case SetupCommand::Help:
        print(stdout, setupUsage(name));
        return ExitOk;
    case SetupCommand::BadArguments:
        print(stderr, command.error + QStringLiteral("\n\n") + setupUsage(name));
        return ExitBadArguments;
    case SetupCommand::Install:
    case SetupCommand::Update:
        return runSilent(argc, argv);
    case SetupCommand::Uninstall:
        if (command.silent)
            return runSilent(argc, argv);
        if (!displayOrExplain(name, true))
            return ExitBadArguments;
        return runUninstallWithWindow(argc, argv);
    case SetupCommand::Wizard:
        break;
    }
    if (!displayOrExplain(name, false))
        return ExitBadArguments;
    if (!command.log.isEmpty() && !setuplog::open(command.log)) {
        print(stderr, QStringLiteral("Cannot write the log file \"%1\".\n").arg(command.log));
        return ExitRunError;
    }

    TApplication app(argc, argv);
    // The application's title (message boxes, error report) is the program's name; no display
    // name is set, so the window's caption stays exactly "Setup 2.0.9".
    TApplication::setApplicationName(QStringLiteral("setup"));
    TSetupForm form;
    SetupForm = &form;
    form.show();
    const int rc = app.exec();
    SetupForm = nullptr;
    return rc;
}
