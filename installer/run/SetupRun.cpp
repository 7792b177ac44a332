#include "run/SetupRun.h"

#include "Autostart.h"
#include "InstallRecord.h"
#include "ProgramList.h"
#include "Shortcuts.h"
#include "manifest/Manifest.h"
#include "run/OwnFileWriter.h"
#include "run/RunJournal.h"
#include "setupinfo/InstallFolder.h"
#include "setupinfo/SetupDefaults.h"
#include "system/FilesInUse.h"
#include "system/LauncherHandOver.h"
#include "uninstall/AppsEntry.h"
#include "uninstall/SafeFolder.h"
#include "unzip/Journal.h"
#include "unzip/OutputSink.h"
#include "unzip/Unzipper.h"
#include "unzip/archive/NamePolicy.h"
#include "unzip/archive/ZipReader.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

const char kSetupArchive[] = "SetupFiles.zip";
const char kUpdateArchive[] = "UpdateFiles.zip";

namespace {

// The file paths an archive holds, as the unpacker places them: folders and names that are not
// safe to look at are left out. `entries` gets each path's entry in the archive, `count` the
// number of entries.
PathList archiveFiles(const QString& archive, std::vector<std::uint32_t>& entries,
                      std::size_t& count)
{
    unpack::ZipDirectory directory;
    if (!directory.read(QDir::toNativeSeparators(archive).toStdString()))
        throw std::runtime_error(QStringLiteral("Unable to open file \"%1\"")
                                     .arg(QDir::toNativeSeparators(archive))
                                     .toStdString());
    PathList files;
    std::size_t bytes = 0;
    for (const unpack::ZipEntry& e : directory.entries())
        bytes += e.nameLength;
    count = directory.entries().size();
    // Room for setup's own two files too, which join later.
    files.reserve(count + 2, bytes + 64);
    entries.clear();
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // By the unpacker's own rule: "./x", "a//x" and "a\\x" are the names it writes.
        std::string path;
        bool isFolder = false;
        if (unpack::normalizeName(directory.name(directory.entries()[i]), path, isFolder) &&
            !isFolder && manifest::isSafePath(QString::fromStdString(path))) {
            files.append(path);
            entries.push_back(static_cast<std::uint32_t>(i));
        }
    }
    return files;
}

// The outermost folder of the path that does not exist yet (empty when the folder exists).
QString outermostMissing(const QString& folder)
{
    QString missing;
    QFileInfo info(QDir::cleanPath(QDir(folder).absolutePath()));
    while (!info.exists() && !info.isSymLink()) {
        missing = info.absoluteFilePath();
        const QString parent = info.absolutePath();
        if (parent == missing)
            break;
        info = QFileInfo(parent);
    }
    return missing;
}

// How many folders above the install folder are missing: the run makes them too, and the
// uninstall removes them again when nothing else came into them.
int missingParents(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return 0;
    int missing = 0;
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    for (;;) {
        const QString above = QFileInfo(path).absolutePath();
        if (above == path || QFileInfo::exists(above))
            break; // a drive that is not there ends the chain too
        ++missing;
        path = above;
    }
    return missing;
}

} // namespace

TSetupRun::TSetupRun(const InstallTargets& os, SetupChoices choices, RunReport report)
    : m_os(os), m_choices(std::move(choices)), m_report(std::move(report))
{
}

TSetupRun::TSetupRun(TSetupRun&&) noexcept = default;
TSetupRun::~TSetupRun() = default;

void TSetupRun::status(const QString& text)
{
    if (m_report.status)
        m_report.status(text);
}

void TSetupRun::progress(int position)
{
    if (m_report.progress)
        m_report.progress(position);
}

void TSetupRun::note(const QString& text)
{
    if (m_report.note)
        m_report.note(text);
    else
        status(text);
}

void TSetupRun::step(const char* name)
{
    if (m_report.step)
        m_report.step(name);
}

QString TSetupRun::recordKey(const QString& company, const QString& app)
{
    return QStringLiteral("\\SOFTWARE\\") + company + QStringLiteral("\\") + app;
}

QString TSetupRun::recordValueName(const QString& app)
{
    return app + QStringLiteral("SetupPath");
}

void TSetupRun::RunSetup()
{
    run(false);
}

void TSetupRun::RunUpdate()
{
    run(true);
}

void TSetupRun::run(bool update)
{
    status(update ? QStringLiteral("Starting update") : QStringLiteral("Starting setup"));
    progress(30);
    const QString archiveName = QString::fromLatin1(update ? kUpdateArchive : kSetupArchive);
    // Everything is checked before the first change: a refused or foreign folder, a missing
    // archive and a record of another type leave the machine untouched.
    const QString refused = installfolder::refusal(m_choices.installFolder);
    if (!refused.isEmpty())
        throw std::runtime_error(refused.toStdString());
    m_replaced =
        archiveFiles(m_choices.installerFolder + archiveName, m_replacedEntries, m_archiveEntries);
    if (!m_choices.programName.isEmpty()) {
        m_replaced.append(setupdefaults::installedSetupName());
        m_replaced.append(QStringLiteral("Setup.info"));
    }
    if (!m_choices.force && !manifest::exists(m_choices.installFolder)) {
        const int count = installfolder::countFiles(m_choices.installFolder);
        if (count > 0)
            throw std::runtime_error(
                QStringLiteral("The folder \"%1\" already holds %2 files and no earlier install "
                               "of %3. Choose an empty folder, or run again with --force: the "
                               "files it replaces are kept and put back by the uninstall.")
                    .arg(QDir::toNativeSeparators(m_choices.installFolder))
                    .arg(count)
                    .arg(m_choices.product.appName)
                    .toStdString());
    }
    if (!update)
        RegistryCheck();

    // A launcher running from the folder is closed before the first change and started again
    // once the run is through; one that stays open ends the run here, with nothing changed.
    LauncherHandOver launcher(m_choices.installFolder + m_choices.product.linkName,
                              m_choices.product.appName,
                              [this](const QString& text) { status(text); });
    launcher.closeRunning();
    // A file another program holds would fail the run half way: it is named now, before the
    // first change, and the launcher comes back as it was.
    const QString inUse = filesinuse::refusal(m_os.busyFiles, m_choices.installFolder, m_replaced);
    if (!inUse.isEmpty()) {
        launcher.startAgain();
        throw FilesInUseError(inUse.toStdString());
    }

    begin(update, archiveName);
    try {
        if (!update)
            CreateSetupDirectory();
        setAside();
        UnzipToSetupDirectory(archiveName);
        keepOwnFilesBefore();
        RecordInstalledFiles(update);
        m_unzipper->finishHeld();
    } catch (...) {
        undoAfterUnpack();
        const QString stays = undo(*m_state);
        if (!stays.isEmpty())
            note(stays);
        RunJournal(m_choices.installFolder).remove();
        launcher.startAgain(); // the run is undone: the launcher comes back as it was
        throw;
    }
    writeEntries(m_os, *m_state, m_listedBytes, m_report.step);
    RunJournal(m_choices.installFolder).remove();
    step("done");
    status(update ? QStringLiteral("About to finish the update")
                  : QStringLiteral("About to finish the setup"));
    progress(90);
    launcher.startAgain();
}

// Only reads the record: it is written once the files are in place. A value of another type
// ends the run here, before anything changed.
void TSetupRun::RegistryCheck()
{
    status(QStringLiteral("Registry update"));
    std::string recorded;
    m_os.record.readRecord(
        recordKey(m_choices.product.companyName, m_choices.product.appName).toStdString(),
        recordValueName(m_choices.product.appName).toStdString(), recorded);
    progress(50);
}

void TSetupRun::begin(bool update, const QString& archiveName)
{
    m_state = std::make_unique<RunState>();
    RunState& s = *m_state;
    s.folder = m_choices.installFolder;
    s.createdRoot = outermostMissing(m_choices.installFolder);
    m_folderExisted = s.createdRoot.isEmpty();
    s.update = update;
    s.product = m_choices.product;
    s.programName = m_choices.programName;
    s.shortcut = m_choices.shortcut;
    s.menu = m_choices.menu;
    s.autostart = m_choices.autostart;
    s.createdParents = m_folderExisted ? 0 : missingParents(m_choices.installFolder);
    s.installerFolder = m_choices.installerFolder;
    s.archive = m_choices.installerFolder + archiveName;
    RunJournal(m_choices.installFolder).save(s);
    step("begun");
}

void TSetupRun::CreateSetupDirectory()
{
    status(QStringLiteral("Creating setup directory"));
    const QString folder = m_choices.installFolder;
    // A link to a folder counts as the folder. Missing parents are made too; the journal counts
    // them for the list, so that the uninstall removes them again. A folder that cannot be made
    // (or is not a folder afterwards: a device answers as if it were made) fails the run here,
    // and its undo removes the parents made so far.
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
            status(QStringLiteral("Cannot create directory. setup failed."));
            throw std::runtime_error(QStringLiteral("Unable to create the folder \"%1\".")
                                         .arg(QDir::toNativeSeparators(folder))
                                         .toStdString());
        }
        status(QStringLiteral("Directory created successfully."));
    }
    step("folder");
    progress(60);
}

// The record, the shortcut, the menu entry and the system's entry, once the files are in place.
// Run again in full when a killed run is finished.
void TSetupRun::writeEntries(const InstallTargets& os, const RunState& s, qint64 installedBytes,
                             const std::function<void(const char*)>& step)
{
    const auto at = [&step](const char* name) {
        if (step)
            step(name);
    };
    if (!s.update) {
        at("record");
        const std::string key = recordKey(s.product.companyName, s.product.appName).toStdString();
        const std::string valueName = recordValueName(s.product.appName).toStdString();
        const std::string folder = s.folder.toStdString();
        std::string recorded;
        const bool opened = os.record.readRecord(key, valueName, recorded);
        // Written only when it differs, letter case included; a key that can be neither opened
        // nor created leaves the run without a record, unreported.
        if (!opened || recorded != folder)
            os.record.writeRecord(key, valueName, folder);
    }

    // Only a copied installer can be offered: the distribution's may be gone by then.
    const QString program = copiedInstaller(s.folder, s.programName);
    at("shortcut");
    if (s.shortcut)
        os.shortcuts.createDesktopShortcutWithUninstall(
            (s.folder + s.product.linkName).toStdString(), s.product.appName.toStdString(),
            s.product.appName.toStdString(), program.toStdString());

    // The applications-menu entry, made as the shortcut is, filed under the company, with the
    // icon that Setup.info names below the install folder.
    at("menu");
    if (s.menu)
        os.shortcuts.createMenuEntry(menuEntry(s.folder, s.product, program));

    // Start at login, made as the menu entry is; an earlier install's entry is replaced.
    at("autostart");
    if (s.autostart)
        os.autostart.createAutostart(autostartEntry(s.folder, s.product));

    // The system's list offers to uninstall only through a copy that is there to run.
    at("entry");
    if (program.isEmpty())
        return;
    const QFileInfo installed(s.folder + s.product.linkName);
    const QString icon =
        installed.isFile() ? QDir::toNativeSeparators(installed.absoluteFilePath()) : program;
    os.programs.writeProgramEntry(
        appsEntry(s.product, s.folder, program, icon, installedBytes, QDate::currentDate()));
}

platform::MenuEntry TSetupRun::menuEntry(const QString& folder, const Product& product,
                                         const QString& program)
{
    platform::MenuEntry entry;
    entry.targetPath = (folder + product.linkName).toStdString();
    entry.name = entry.description = product.appName.toStdString();
    entry.folderName = product.companyName.toStdString();
    entry.uninstallProgram = program.toStdString();
    if (!product.iconName.isEmpty())
        entry.iconPath = (folder + product.iconName).toStdString();
    return entry;
}

platform::AutostartEntry TSetupRun::autostartEntry(const QString& folder, const Product& product)
{
    platform::AutostartEntry entry;
    entry.targetPath = (folder + product.linkName).toStdString();
    entry.name = product.appName.toStdString();
    entry.folderName = product.companyName.toStdString();
    return entry;
}

QString TSetupRun::copiedInstaller(const QString& folder, const QString& programName)
{
    const QString name = setupdefaults::installedSetupName();
    if (programName.isEmpty() || !ownfiles::isFile(folder, name))
        return QString();
    return QDir::toNativeSeparators(QFileInfo(QDir(folder).filePath(name)).absoluteFilePath());
}

// The shortcut step on its own (the runs make it in writeEntries): the shortcut to the install
// folder joined with the link target, named and described by the application name, when wanted;
// it offers the copied installer's uninstall.
void TSetupRun::CreateShortcutWhenWanted()
{
    if (!m_choices.shortcut)
        return;
    m_os.shortcuts.createDesktopShortcutWithUninstall(
        (m_choices.installFolder + m_choices.product.linkName).toStdString(),
        m_choices.product.appName.toStdString(), m_choices.product.appName.toStdString(),
        copiedInstaller(m_choices.installFolder, m_choices.programName).toStdString());
}

void TSetupRun::CreateMenuEntryWhenWanted()
{
    if (!m_choices.menu)
        return;
    m_os.shortcuts.createMenuEntry(
        menuEntry(m_choices.installFolder, m_choices.product,
                  copiedInstaller(m_choices.installFolder, m_choices.programName)));
}
