#include "Application.h"
#include "MainUnit.h"

// Takes no command-line arguments into account. Qt scales the form to the screen by itself.
int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    TApplication::setApplicationDisplayName(QStringLiteral("Kestrovane"));
    // Built here so that it is destroyed (FormDestroy) after the event loop, however it ended.
    TMainForm form;
    MainForm = &form;
    form.show();
    return app.exec();
}
