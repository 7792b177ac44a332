#include "cli/CommandLine.h"

#include <QCommandLineParser>
#include <QStringDecoder>

namespace {

const QCommandLineOption kSilent(QStringLiteral("silent"));
const QCommandLineOption kUpdate(QStringLiteral("update"));
const QCommandLineOption kDir(QStringLiteral("dir"), QString(), QStringLiteral("FOLDER"));
const QCommandLineOption kNoShortcut(QStringLiteral("no-shortcut"));
const QCommandLineOption kNoMenu(QStringLiteral("no-menu"));
const QCommandLineOption kNoAutostart(QStringLiteral("no-autostart"));
const QCommandLineOption kUninstall(QStringLiteral("uninstall"));
const QCommandLineOption kForce(QStringLiteral("force"));
const QCommandLineOption kLog(QStringLiteral("log"), QString(), QStringLiteral("FILE"));
const QCommandLineOption kHelp(QStringList{QStringLiteral("help"), QStringLiteral("h")});
const QCommandLineOption kCheck(QStringLiteral("check"));
// Asked for by deployment tools (/ALLUSERS): refused by name rather than as an unknown option.
const QCommandLineOption kAllUsers(QStringLiteral("all-users"));

SetupCommand bad(const QString& error)
{
    SetupCommand c;
    c.mode = SetupCommand::BadArguments;
    c.error = error;
    return c;
}

} // namespace

SetupCommand parseSetupArguments(const QStringList& arguments)
{
    if (arguments.size() <= 1)
        return {};
    QCommandLineParser parser;
    // "-silent" reads as "--silent", not as the letters s, i, l, ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({kSilent, kUpdate, kDir, kNoShortcut, kNoMenu, kNoAutostart, kUninstall,
                       kForce, kLog, kHelp, kCheck, kAllUsers});
    if (!parser.parse(arguments))
        return bad(parser.errorText());
    if (parser.isSet(kAllUsers))
        return bad(QStringLiteral("This setup installs for the current user only."));
    // --check alone, with the archive to check as its only argument.
    if (parser.isSet(kCheck) && parser.optionNames().size() == 1 &&
        parser.positionalArguments().size() <= 1) {
        SetupCommand c;
        c.mode = SetupCommand::Check;
        c.archive = parser.positionalArguments().value(0);
        return c;
    }
    if (parser.isSet(kCheck))
        return bad(QStringLiteral("Option '--check' takes only the archive to check."));
    if (!parser.positionalArguments().isEmpty())
        return bad(QStringLiteral("Unexpected argument '%1'.")
                       .arg(parser.positionalArguments().constFirst()));
    for (const QString& name : parser.optionNames()) {
        if (parser.optionNames().count(name) > 1)
            return bad(QStringLiteral("Option '%1' is given more than once.").arg(name));
    }

    SetupCommand c;
    if (parser.isSet(kHelp)) {
        if (parser.optionNames().size() > 1)
            return bad(QStringLiteral("Option '--help' stands alone."));
        c.mode = SetupCommand::Help;
        return c;
    }
    c.silent = parser.isSet(kSilent);
    c.noShortcut = parser.isSet(kNoShortcut);
    c.noMenu = parser.isSet(kNoMenu);
    c.noAutostart = parser.isSet(kNoAutostart);
    c.force = parser.isSet(kForce);
    if (parser.isSet(kLog)) {
        c.log = parser.value(kLog);
        if (c.log.isEmpty())
            return bad(QStringLiteral("Option '--log' needs a file."));
        // The wizard logs too: --log alone opens it.
        if (parser.optionNames().size() == 1)
            return c;
    }
    if (parser.isSet(kDir)) {
        c.folder = parser.value(kDir);
        if (c.folder.isEmpty())
            return bad(QStringLiteral("Option '--dir' needs a folder."));
    }
    if (parser.isSet(kUninstall)) {
        if (parser.isSet(kUpdate) || c.noShortcut || c.noMenu || c.noAutostart || c.force)
            return bad(
                QStringLiteral("Option '--uninstall' takes only '--silent', '--dir' and '--log'."));
        c.mode = SetupCommand::Uninstall;
        return c;
    }
    if (!c.silent)
        return bad(QStringLiteral("Options '--update', '--dir', '--no-shortcut', '--no-menu', "
                                  "'--no-autostart' and '--force' need '--silent'."));
    c.mode = parser.isSet(kUpdate) ? SetupCommand::Update : SetupCommand::Install;
    return c;
}

QStringList decodeArguments(const std::vector<std::string>& arguments, QString& error)
{
    QStringList decoded;
    error.clear();
    for (const std::string& argument : arguments) {
        // Stateless: a sequence cut short at the end is an error too, not a wait for more.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        decoded << utf8.decode(QByteArrayView(argument.data(), qsizetype(argument.size())));
        // The program's own name is the system's business, not a name to install to.
        if (utf8.hasError() && error.isEmpty() && decoded.size() > 1)
            error = QStringLiteral("The argument '%1' is not valid UTF-8: setup takes folder "
                                   "and file names in UTF-8 only.")
                        .arg(decoded.constLast());
    }
    return decoded;
}

QString setupUsage(const QString& programName)
{
    return QStringLiteral(
               "Usage: %1 [--log FILE]             the install wizard\n"
               "       %1 --silent [--update] [--dir FOLDER] [--no-shortcut] [--no-menu]\n"
               "          [--no-autostart] [--force] [--log FILE]\n"
               "       %1 --uninstall [--silent] [--dir FOLDER] [--log FILE]\n"
               "       %1 --check [ARCHIVE]\n"
               "       %1 --help\n"
               "\n"
               "  --silent       install (or update) without a window; one line per step\n"
               "  --update       unpack UpdateFiles.zip into the installed folder\n"
               "  --dir FOLDER   the install folder. By default: Setup.info's SetupPath; for\n"
               "                 --update the recorded folder; for --uninstall this setup's own\n"
               "                 folder when it holds the list of installed files, else the\n"
               "                 recorded folder\n"
               "  --no-shortcut  no desktop shortcut\n"
               "  --no-menu      no applications-menu (Start menu) entry\n"
               "  --no-autostart do not start the program at login (where Setup.info offers it)\n"
               "  --force        install into a folder that holds other files; the files the\n"
               "                 install replaces are kept and put back by the uninstall\n"
               "  --log FILE     append each step, refusal, kept file and error, with the time\n"
               "  --uninstall    remove the installed files that are unchanged, the shortcut, the\n"
               "                 menu entry and the install record; with --silent no window\n"
               "                 asks first\n"
               "  --check        list every entry of ARCHIVE (by default SetupFiles.zip beside\n"
               "                 setup) that would be refused on Windows or on this system\n"
               "  --help         this text\n"
               "\n"
               "Exit status: 0 done, 1 the run failed (--check: an entry would be refused),\n"
               "2 bad arguments.\n")
        .arg(programName);
}
