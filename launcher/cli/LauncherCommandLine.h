#pragma once

#include <QString>
#include <QStringList>

// What the launcher's command line asks for, window-free. Anything it does not know is an error:
// the launcher never opens its window on a mistyped option.
namespace launchercli {

struct Request
{
    enum Action {
        Run,     // start, or bring the running launcher of this folder to the front
        Toggle,  // bring the running launcher to the front, or hide it when it is in front
        Help,    // the usage on standard output, status 0
        Version, // "Kestrovane <version>" on standard output, status 0
        Wrong,   // the usage on standard error, status 2
    };
    Action action = Run;
    QString wrong; // Wrong: the argument that was not understood
};

// arguments: the program's arguments without its own name.
Request parse(const QStringList& arguments);

QString usage();
QString versionLine();

} // namespace launchercli
