#include "cli/CommandLineRun.h"

#include "InstallRecord.h"
#include "manifest/Manifest.h"
#include "run/RunJournal.h"
#include "run/SetupLog.h"
#include "run/SetupRun.h"
#include "setupinfo/SetupDefaults.h"
#include "setupinfo/SetupInfoFile.h"
#include "uninstall/Uninstall.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {

// A folder given on the command line, its %NAME% variables expanded as in SetupPath (a
// deployment tool passes /D=%LOCALAPPDATA%\... unexpanded when no shell stands between), made
// absolute: the record and the shortcut must not depend on where the command was started.
QString absoluteFolder(const QString& folder)
{
    return QDir::toNativeSeparators(QDir::cleanPath(
        QDir::current().absoluteFilePath(setupdefaults::setupPathFromInfo(folder))));
}

bool recordedFolder(platform::InstallRecord& record, const SetupInfo& info, QString& folder)
{
    std::string value;
    if (!record.readRecord(
            TSetupRun::recordKey(info.product.companyName, info.product.appName).toStdString(),
            TSetupRun::recordValueName(info.product.appName).toStdString(), value) ||
        value.empty())
        return false;
    folder = QString::fromStdString(value);
    return true;
}

// Takes the folder for this run and finishes or undoes a run that was killed there. Throws
// FolderBusyError when another run works on it.
void takeFolder(std::unique_ptr<RunLock>& lock, const InstallTargets& os, const QString& folder,
                const Console& console)
{
    lock = std::make_unique<RunLock>(folder);
    if (!lock->acquired()) {
        // A lock file that cannot be trusted is a fault of its own, not another run.
        if (!lock->problem().isEmpty())
            throw std::runtime_error(lock->problem().toStdString());
        throw FolderBusyError(
            QStringLiteral("Another setup is working on %1.").arg(QDir::toNativeSeparators(folder)).toStdString());
    }
    const QString recovered = TSetupRun::recover(os, folder, console.step);
    if (!recovered.isEmpty())
        console.out(recovered);
}

int install(const SetupCommand& command, const InstallTargets& os, const SetupInfo& info,
            const QString& installerFolder, const QString& programName, const Console& console)
{
    SetupChoices c;
    c.installerFolder = installerFolder;
    c.product = info.product;
    c.programName = programName;
    c.shortcut = !command.noShortcut;
    c.menu = !command.noMenu;
    c.autostart = info.startAtLogin && !command.noAutostart;
    c.force = command.force;
    c.keep = info.keep;
    const bool update = command.mode == SetupCommand::Update;
    if (!command.folder.isEmpty())
        c.installFolder = absoluteFolder(command.folder);
    else if (!update)
        c.installFolder = info.setupPath;
    else if (!recordedFolder(os.record, info, c.installFolder)) {
        console.err(QStringLiteral("Didnt find a directory for update."));
        return ExitRunError;
    }

    std::unique_ptr<RunLock> lock;
    takeFolder(lock, os, c.installFolder, console);
    // An update goes over an install: into a folder that is gone it would make a program of
    // the update's files alone.
    if (update && !QFileInfo(c.installFolder).isDir()) {
        console.err(command.folder.isEmpty()
                        ? QStringLiteral("The recorded folder \"%1\" no longer exists. Install "
                                         "again, or give the folder with --dir.")
                              .arg(QDir::toNativeSeparators(c.installFolder))
                        : QStringLiteral("The folder \"%1\" does not exist: an update goes into "
                                         "an installed folder.")
                              .arg(QDir::toNativeSeparators(c.installFolder)));
        return ExitRunError;
    }
    int position = 0;
    RunReport report;
    report.status = console.out;
    report.note = console.out;
    report.step = console.step;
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
    report.progress(100);
    return ExitOk;
}

int uninstall(const SetupCommand& command, const InstallTargets& os, const SetupInfo& info,
              const QString& installerFolder, const QString& programName, const Console& console)
{
    UninstallChoices c;
    c.runningProgram = installerFolder + programName;
    c.product = info.product;
    c.stepHook = console.uninstallStep;
    // The copy of setup in the install folder uninstalls its own folder.
    const QString own = QDir::toNativeSeparators(QDir::cleanPath(installerFolder));
    if (!command.folder.isEmpty())
        c.installFolder = absoluteFolder(command.folder);
    else if (manifest::exists(own))
        c.installFolder = own;
    else if (!recordedFolder(os.record, info, c.installFolder)) {
        console.err(QStringLiteral("Found no install of %1 to remove.").arg(info.product.appName));
        return ExitRunError;
    }
    std::unique_ptr<RunLock> lock;
    takeFolder(lock, os, c.installFolder, console);
    if (console.confirm &&
        !console.confirm(QStringLiteral("Remove %1 from %2?\n\nFiles you changed are kept.")
                             .arg(info.product.appName, QDir::toNativeSeparators(c.installFolder))))
        return ExitCancelled;

    const UninstallResult result = uninstall(os, c, console.out);
    for (const QString& path : result.kept)
        console.out(QStringLiteral("Kept (changed since the install): ") + path);
    for (const QString& path : result.restored)
        console.out(QStringLiteral("Put back as it was before the install: ") + path);
    for (const QString& path : result.atRestart)
        console.out(QStringLiteral("Removed when the computer restarts: ") + path);
    for (const QString& path : result.running)
        console.out(QStringLiteral("Cannot remove itself while it runs; delete it afterwards: ") +
                    QDir::toNativeSeparators(QDir(c.installFolder).filePath(path)));
    for (const QString& path : result.failed)
        console.err(QStringLiteral("Could not remove: ") +
                    QDir::toNativeSeparators(QDir(c.installFolder).filePath(path)));
    for (const QString& path : result.leftovers)
        console.err(QStringLiteral("Left by an interrupted run: ") +
                    QDir::toNativeSeparators(QDir(c.installFolder).filePath(path)));
    if (!result.failed.isEmpty() || !result.leftovers.isEmpty()) {
        console.err(QStringLiteral("The uninstall is not complete; the install record and the "
                                   "shortcut stay so that it can be run again."));
        return ExitRunError;
    }
    console.out(QStringLiteral("Uninstall completed."));
    return ExitOk;
}

} // namespace

int runSetupCommand(const SetupCommand& command, const InstallTargets& os,
                    const QString& installerFolder, const QString& programName,
                    const Console& plain)
{
    // Every line also goes to the log, when one is asked for.
    Console console = plain;
    console.out = [&plain](const QString& line) {
        setuplog::write("step", line);
        if (plain.out)
            plain.out(line);
    };
    console.err = [&plain](const QString& line) {
        setuplog::write("error", line);
        if (plain.err)
            plain.err(line);
    };
    if (!command.log.isEmpty() && !setuplog::open(command.log)) {
        console.err(QStringLiteral("Cannot write the log file \"%1\".")
                        .arg(QDir::toNativeSeparators(command.log)));
        return ExitRunError;
    }
    int rc = ExitRunError;
    try {
        const SetupInfo info = readSetupInfo(installerFolder);
        switch (command.mode) {
        case SetupCommand::Install:
        case SetupCommand::Update:
            rc = install(command, os, info, installerFolder, programName, console);
            break;
        case SetupCommand::Uninstall:
            rc = uninstall(command, os, info, installerFolder, programName, console);
            break;
        default:
            rc = ExitBadArguments;
        }
    } catch (const std::exception& e) {
        console.err(QString::fromUtf8(e.what()));
        rc = exitCodeOf(e);
    }
    setuplog::write("exit", QString::number(rc));
    if (!command.log.isEmpty())
        setuplog::close();
    return rc;
}

QString uninstallTitle(const QString& installerFolder)
{
    try {
        return QStringLiteral("Uninstall ") + readSetupInfo(installerFolder).product.appName;
    } catch (const std::exception&) {
        return QStringLiteral("Uninstall");
    }
}
