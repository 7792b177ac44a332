#include "SetupDefaults.h"

#include <QtGlobal>

namespace setupdefaults {

QString defaultSetupPath()
{
    return QStringLiteral("c:\\");
}

QString defaultLinkName()
{
    return QStringLiteral("\\MyApp.exe");
}

// Environment names are case-blind on Windows, and the C runtime's lookup is too.
QString setupPathFromInfo(const QString& text)
{
    return expandPercentVariables(text, [](const QString& name, QString& value) {
        if (!qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
            return false;
        value = qEnvironmentVariable(name.toLocal8Bit().constData());
        return true;
    });
}

} // namespace setupdefaults
