#include "catalog/ProgramStarter.h"

#include "Desktop.h"

namespace catalog {

// A Start menu shortcut: the shell starts what it points at, with its arguments and folder.
QString start(const Program& entry)
{
    return platform::createDesktop()->openDocument(entry.file.toStdString())
               ? QString()
               : QStringLiteral("the shell did not start it");
}

} // namespace catalog
