#include "Application.h"
#include "CheckRun.h"
#include "CommandLine.h"
#include "CommandLineRun.h"
#include "InstallerFiles.h"
#include "Platform.h"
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

// setup --check: lines on the console, no window.
int runCheck(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const SetupCommand command = parseSetupArguments(QCoreApplication::arguments());
    auto os = platform::createPlatform();
    os->useParentConsole();
    Console console;
    console.out = [](const QString& line) { print(stdout, line + QLatin1Char('\n')); };
    console.err = [](const QString& line) { print(stderr, line + QLatin1Char('\n')); };
    return runArchiveCheck(command.archive, installerFolder(), console);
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
    default:
        break;
    }

    // A single-file installer carries its files; they stay in a private folder until the end.
    InstallerFiles files;
    if (!files.prepare(QString::fromStdString(platform::executablePath()))) {
        if (command.silent) {
            platform::createPlatform()->useParentConsole();
            print(stderr, files.error() + QLatin1Char('\n'));
        } else {
            TApplication app(argc, argv);
            QMessageBox::critical(nullptr, QStringLiteral("setup"), files.error());
        }
        return ExitRunError;
    }
    g_installerFolder = files.folder();

    switch (command.mode) {
    case SetupCommand::Install:
    case SetupCommand::Update:
        return runSilent(argc, argv);
    case SetupCommand::Uninstall:
        return command.silent ? runSilent(argc, argv) : runUninstallWithWindow(argc, argv);
    case SetupCommand::Check:
        return runCheck(argc, argv);
    default: // the wizard; help and bad arguments were answered above
        break;
    }

    TApplication app(argc, argv);
    // The application's title (message boxes, error report) is the program's name; no display
    // name is set, so the window's caption stays exactly "Setup 2.0.9".
    TApplication::setApplicationName(QStringLiteral("setup"));
    TSetupForm form;
    SetupForm = &form;
    if (files.fromPayload())
        form.setInstallerFolder(files.folder());
    form.show();
    const int rc = app.exec();
    SetupForm = nullptr;
    return rc;
}
