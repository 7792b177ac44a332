#include "Application.h"
#include "MainUnit.h"

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    TApplication::setApplicationDisplayName(QStringLiteral("Kestrovane"));
    TMainForm form;
    form.show();
    return app.exec();
}
