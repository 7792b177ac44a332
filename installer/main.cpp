#include "Application.h"
#include "uMain.h"

int main(int argc, char* argv[])
{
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
