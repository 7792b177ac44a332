#include "Application.h"
#include "window/MainUnit.h"
#include "SetAsideFiles.h"
#include "resident/SingleInstance.h"

#include <QScopedPointer>

// Takes no command-line arguments into account. Qt scales the form to the screen by itself.
int main(int argc, char* argv[])
{
    // One launcher per folder: a second start hands over to the running one and ends before
    // building anything, writing nothing.
    QScopedPointer<SingleInstance> instance(SingleInstance::forThisProgram());
    const SingleInstance::Claim claim = instance->claim();
    if (claim == SingleInstance::Claim::HandedOver)
        return 0;

    // The error report is titled with the application's name, the executable's name. No display
    // name is set: the X11 platform would append it to the window's caption.
    TApplication app(argc, argv);
    if (claim == SingleInstance::Claim::First)
        instance->listen();
    // An update that replaced this program's file while an earlier copy ran left that one aside.
    setaside::removeIn(QCoreApplication::applicationDirPath());
    // Built here so that it is destroyed (FormDestroy) after the event loop, however it ended.
    TMainForm form;
    MainForm = &form;
    QObject::connect(instance.data(), &SingleInstance::summoned, &form, &TMainForm::Summon);
    QObject::connect(instance.data(), &SingleInstance::closeRequested, &form, &QWidget::close);
    form.show();
    return app.exec();
}
