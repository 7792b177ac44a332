#include "Application.h"
#include "MainUnit.h"

// Takes no command-line arguments into account. Qt scales the form to the screen by itself.
int main(int argc, char* argv[])
{
    // The error report is titled with the application's name, the executable's name. No display
    // name is set: the X11 platform would append it to the window's caption.
    TApplication app(argc, argv);
    // Built here so that it is destroyed (FormDestroy) after the event loop, however it ended.
    TMainForm form;
    MainForm = &form;
    form.show();
    return app.exec();
}
