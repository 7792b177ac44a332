/*
 * Carries out one setup command from the command line. runSetupCommand reads Setup.info beside the
 * installer and passes its texts to install or uninstall, which settle the folder, fill a choices
 * struct and start the work in TSetupRun or the uninstaller. Text goes out through the Console
 * callbacks: out and err are called untested and so must be set, while progress and confirm may be
 * empty. The result is an exit code; a thrown std::exception is told through err and becomes
 * ExitRunError.
 */
#include "CommandLineRun.h"

#include "HomeFolder.h"
#include "IniFile.h"
#include "Manifest.h"
#include "Platform.h"
#include "SetupDefaults.h"
#include "SetupRun.h"
#include "Uninstall.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {

// The texts of Setup.info that the runs use, with the wizard's defaults.
struct SetupInfo
{
    QString appName, companyName, setupPath, linkName, version, iconName, siteUrl;
};

SetupInfo readSetupInfo(const QString& installerFolder)
{
    // The name is joined to the folder without a separator, so installerFolder has to end with
    // one.
    const TIniFile ini((installerFolder + QStringLiteral("Setup.info")).toStdString());
    const auto text = [&ini](const char* section, const char* key, const QString& def) {
        return QString::fromStdString(ini.ReadString(section, key, def.toStdString()));
    };
    SetupInfo info;
    info.appName = text("General", "AppName", QStringLiteral("No Name"));
    info.companyName = text("General", "CompanyName", QStringLiteral("Morvendal"));
    // The folder the wizard would propose.
    info.setupPath =
        expandHomeFolder(setupdefaults::setupPathFromInfo(
                             text("General", "SetupPath", setupdefaults::defaultSetupPath())),
                         QDir::homePath());
    info.linkName = text("Shortcut", "LinkName", setupdefaults::defaultLinkName());
    info.version = text("General", "Version", QString());
    info.iconName = text("Shortcut", "Icon", QString());
    info.siteUrl = text("General", "LinkToSiteURL", QString());
    return info;
}

// A folder given on the command line, made absolute: the record and the shortcut must not
// depend on where the command was started.
QString absoluteFolder(const QString& folder)
{
    // The dots are folded after the join: started in /home/a/b, "../app" becomes /home/a/app. A
    // folder that is already absolute is not joined.
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(folder)));
}

// Looks under the same key and value name that TSetupRun writes. A missing record and an empty one
// both give false, and folder is then left as it was.
bool recordedFolder(platform::Platform& os, const SetupInfo& info, QString& folder)
{
    std::string value;
    if (!os.readRecord(TSetupRun::recordKey(info.companyName, info.appName).toStdString(),
                       TSetupRun::recordValueName(info.appName).toStdString(), value) ||
        value.empty())
        return false;
    folder = QString::fromStdString(value);
    return true;
}

// A folder from the command line comes first; without one, an install takes the folder of
// Setup.info and an update the recorded one, so that it meets the existing install. TSetupRun
// reports trouble by throwing, so "Setup completed." is reached only after a full run.
int install(const SetupCommand& command, platform::Platform& os, const SetupInfo& info,
            const QString& installerFolder, const QString& programName, const Console& console)
{
    SetupChoices c;
    c.installerFolder = installerFolder;
    c.appName = info.appName;
    c.companyName = info.companyName;
    c.linkName = info.linkName;
    c.version = info.version;
    c.siteUrl = info.siteUrl;
    c.programName = programName;
    c.shortcut = !command.noShortcut;
    c.menu = !command.noMenu;
    c.iconName = info.iconName;
    const bool update = command.mode == SetupCommand::Update;
    if (!command.folder.isEmpty())
        c.installFolder = absoluteFolder(command.folder);
    else if (!update)
        c.installFolder = info.setupPath;
    else if (!recordedFolder(os, info, c.installFolder)) {
        console.err(QStringLiteral("Didnt find a directory for update."));
        return ExitRunError;
    }

    // TSetupRun reads this back to spread the unpacking between it and 80: from 60, with 5 of 10
    // entries done, it reports 60 + 20 * 5 / 10 = 70. It is therefore kept even when the console
    // shows no bar.
    int position = 0;
    RunReport report;
    report.status = console.out;
    report.progress = [&position, &console](int p) {
        position = p;
        if (console.progress)
            console.progress(p);
    };
    report.position = [&position] { return position; };
    TSetupRun run(os, c, report);
    if (update)
        run.RunUpdate();
    else
        run.RunSetup();
    console.out(QStringLiteral("Setup completed."));
    // The run worked on its own copy of report and ended at 90; this fills the bar.
    report.progress(100);
    return ExitOk;
}

int uninstall(const SetupCommand& command, platform::Platform& os, const SetupInfo& info,
              const QString& installerFolder, const QString& programName, const Console& console)
{
    UninstallChoices c;
    c.runningProgram = installerFolder + programName;
    c.appName = info.appName;
    c.companyName = info.companyName;
    c.linkName = info.linkName;
    // The copy of setup in the install folder uninstalls its own folder.
    const QString own = QDir::toNativeSeparators(QDir::cleanPath(installerFolder));
    // A folder given by the user wins, then the folder setup runs from if it holds the manifest,
    // and only then the record, which may name another install.
    if (!command.folder.isEmpty())
        c.installFolder = absoluteFolder(command.folder);
    else if (QFileInfo(QDir(own).filePath(QString::fromLatin1(manifest::kFileName))).isFile())
        c.installFolder = own;
    else if (!recordedFolder(os, info, c.installFolder)) {
        console.err(QStringLiteral("Found no install of %1 to remove.").arg(info.appName));
        return ExitRunError;
    }
    // Without a confirm callback the removal goes ahead unasked. Declining is no error: nothing
    // was removed and the result is ExitOk.
    if (console.confirm &&
        !console.confirm(QStringLiteral("Remove %1 from %2?\n\nFiles you changed are kept.")
                             .arg(info.appName, c.installFolder)))
        return ExitOk;

    // This is the three-argument overload, not a call back into this function. Of its lists only
    // failed changes the exit code; kept, atRestart and running are just told.
    const UninstallResult result = uninstall(os, c, console.out);
    for (const QString& path : result.kept)
        console.out(QStringLiteral("Kept (changed since the install): ") + path);
    for (const QString& path : result.atRestart)
        console.out(QStringLiteral("Removed when the computer restarts: ") + path);
    for (const QString& path : result.running)
        console.out(QStringLiteral("Cannot remove itself while it runs; delete it afterwards: ") +
                    QDir::toNativeSeparators(QDir(c.installFolder).filePath(path)));
    for (const QString& path : result.failed)
        console.err(QStringLiteral("Could not remove: ") +
                    QDir::toNativeSeparators(QDir(c.installFolder).filePath(path)));
    if (!result.failed.isEmpty())
        return ExitRunError;
    console.out(QStringLiteral("Uninstall completed."));
    return ExitOk;
}

} // namespace

int runSetupCommand(const SetupCommand& command, platform::Platform& os,
                    const QString& installerFolder, const QString& programName,
                    const Console& console)
{
    try {
        const SetupInfo info = readSetupInfo(installerFolder);
        switch (command.mode) {
        case SetupCommand::Install:
        case SetupCommand::Update:
            return install(command, os, info, installerFolder, programName, console);
        case SetupCommand::Uninstall:
            return uninstall(command, os, info, installerFolder, programName, console);
        default:
            return ExitBadArguments;
        }
    } catch (const std::exception& e) {
        console.err(QString::fromUtf8(e.what()));
        return ExitRunError;
    }
}
