#include "Application.h"
#include "ConsoleText.h"
#include "Process.h"
#include "SetAsideFiles.h"
#include "Termination.h"
#include "cli/LauncherCommandLine.h"
#include "resident/SingleInstance.h"
#include "window/MainUnit.h"

#include <QIcon>
#include <QScopedPointer>
#include <QSessionManager>
#include <QStringList>
#include <cstdio>

// Qt scales the form to the screen by itself.
int main(int argc, char* argv[])
{
    // The command line is read before anything else: what it asks for never opens a window.
    QStringList arguments;
    for (const std::string& argument : platform::commandLineArguments(argc, argv))
        arguments << QString::fromStdString(argument);
    arguments.removeFirst();
    const launchercli::Request request = launchercli::parse(arguments);
    const auto streams = platform::createConsole();
    if (request.action != launchercli::Request::Run &&
        request.action != launchercli::Request::Toggle)
        streams->useParentConsole();
    switch (request.action) {
    case launchercli::Request::Help:
        platform::print(*streams, stdout, launchercli::usage());
        return 0;
    case launchercli::Request::Version:
        platform::print(*streams, stdout, launchercli::versionLine());
        return 0;
    case launchercli::Request::Wrong:
        platform::print(
            *streams, stderr,
            QStringLiteral("Kestrovane: unknown argument \"%1\"\n\n").arg(request.wrong) +
                launchercli::usage());
        return 2;
    case launchercli::Request::Run:
    case launchercli::Request::Toggle:
        break;
    }
    // Asked before any window exists: Qt's window system aborts a program it cannot connect to.
    if (!streams->hasDisplay()) {
        streams->useParentConsole();
        platform::print(*streams, stderr,
                        QStringLiteral("Kestrovane needs a graphical desktop: no display found\n"));
        return 2;
    }

    // One launcher per folder: a second start hands over to the running one and ends before
    // building anything, writing nothing.
    QScopedPointer<SingleInstance> instance(SingleInstance::forThisProgram());
    const SingleInstance::Claim claim =
        instance->claim(3000, request.action == launchercli::Request::Toggle);
    if (claim == SingleInstance::Claim::HandedOver)
        return 0;

    // The application's name is the window's WM_CLASS class (and the error report's title)
    // however the program was started (bin/kestrovane, the executable itself); the desktop file
    // name is the installed entry's, so that docks group the window with it. No display name is
    // set: the X11 platform would append it to the window's caption.
    QCoreApplication::setApplicationName(QStringLiteral("Kestrovane"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.kestrovane"));
    TApplication app(argc, argv);
    Q_INIT_RESOURCE(Kestrovane);
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/launcher/app/%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    if (claim == SingleInstance::Claim::First)
        instance->listen();
    // An update that replaced this program's file while an earlier copy ran left that one aside.
    setaside::removeIn(QCoreApplication::applicationDirPath());
    // Built here so that it is destroyed (FormDestroy) after the event loop, however it ended.
    TMainForm form;
    MainForm = &form;
    QObject::connect(instance.data(), &SingleInstance::summoned, &form, &TMainForm::Summon);
    QObject::connect(instance.data(), &SingleInstance::toggled, &form, &TMainForm::Toggle);
    QObject::connect(instance.data(), &SingleInstance::closeRequested, &form, &QWidget::close);
    // Ended by the system: as the close button, without questions, and then the event loop ends
    // (a hidden resident window closes without ending it by itself), so that the lock and the
    // socket go with the rest.
    platform::onTerminationRequest([&form] {
        form.EndSession();
        QCoreApplication::exit(0);
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                     [&form](QSessionManager&) { form.EndSession(); });
    form.show();
    return app.exec();
}
