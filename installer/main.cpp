#include "Application.h"
#include "uMain.h"

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    TApplication::setApplicationDisplayName(QStringLiteral("setup"));
    TSetupForm form;
    form.show();
    return app.exec();
}
