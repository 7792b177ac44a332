/*
 * Turns the argument list into a single Request and builds the texts the launcher prints. parse
 * reads the arguments in order and stops at the first one it cannot accept, while usage and
 * versionLine only return strings, so printing them and setting the exit status is left to the
 * caller.
 */
#include "cli/LauncherCommandLine.h"

#include "ProgramVersion.h"

namespace launchercli {

Request parse(const QStringList& arguments)
{
    Request request;
    for (const QString& argument : arguments) {
        Request::Action action = Request::Wrong;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            action = Request::Help;
        else if (argument == QLatin1String("--version"))
            action = Request::Version;
        else if (argument == QLatin1String("--toggle"))
            action = Request::Toggle;
        // One request a start: a second one, or anything unknown, is a mistake to point out.
        if (action == Request::Wrong || request.action != Request::Run) {
            request.action = Request::Wrong;
            request.wrong = argument;
            return request;
        }
        // The action set here is no longer Run, so any further argument fails the test above:
        // "--toggle --help" ends as Wrong with "--help" in wrong.
        request.action = action;
    }
    return request;
}

QString usage()
{
    return QStringLiteral(
        "Usage: Kestrovane [--toggle | --help | --version]\n"
        "A resident keyboard launcher: type a word on the console's last line and press Enter.\n"
        "\n"
        "  (none)     start the launcher, or bring the running one of this folder to the front\n"
        "  --toggle   bring the running launcher to the front, or hide it when it is in front;\n"
        "             start it when none runs (bind this to a key in the desktop's settings)\n"
        "  --help     show this text and end\n"
        "  --version  show the version and end\n");
}

QString versionLine()
{
    // KV_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
    return QStringLiteral("Kestrovane " KV_VERSION "\n");
}

} // namespace launchercli
