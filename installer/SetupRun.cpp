#include "SetupRun.h"

#include "AppsEntry.h"
#include "LauncherHandOver.h"
#include "Manifest.h"
#include "Platform.h"
#include "Unzipper.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

const char kSetupArchive[] = "SetupFiles.zip";
const char kUpdateArchive[] = "UpdateFiles.zip";

namespace {

// Copies the file whole or not at all, keeping its permission bits (the installer stays
// executable). Nothing is copied onto itself.
void copyInto(const QString& source, const QString& target)
{
    const QFileInfo from(source);
    if (!from.isFile())
        return;
    const QFileInfo to(target);
    if (to.exists() && to.canonicalFilePath() == from.canonicalFilePath())
        return;
    QFile in(source);
    QSaveFile out(target);
    const auto fail = [&target] {
        throw std::runtime_error("Unable to create file \"" + target.toStdString() + "\"");
    };
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        fail();
    out.setPermissions(from.permissions());
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            fail();
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            fail();
    }
    if (!out.commit())
        fail();
}

} // namespace

TSetupRun::TSetupRun(platform::Platform& os, SetupChoices choices, RunReport report)
    : os_(os), c_(std::move(choices)), report_(std::move(report))
{
}

void TSetupRun::status(const QString& text)
{
    if (report_.status)
        report_.status(text);
}

void TSetupRun::progress(int position)
{
    if (report_.progress)
        report_.progress(position);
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
    status(QStringLiteral("Starting setup"));
    progress(30);
    RegistryCheck();
    // Taken before the folder check: the uninstall removes the folder only when a run made it.
    folderExisted_ = QFileInfo(c_.installFolder).isDir();
    CreateSetupDirectory();
    // A launcher running from the folder is closed first and started again at the end.
    LauncherHandOver launcher(c_.installFolder + c_.linkName, c_.appName,
                              [this](const QString& text) { status(text); });
    launcher.closeRunning();
    UnzipToSetupDirectory(QString::fromLatin1(kSetupArchive));
    RecordInstalledFiles(false);
    CreateShortcutWhenWanted();
    CreateMenuEntryWhenWanted();
    status(QStringLiteral("About to finish the setup"));
    progress(90);
    launcher.startAgain();
}

void TSetupRun::RunUpdate()
{
    status(QStringLiteral("Starting update"));
    progress(30);
    LauncherHandOver launcher(c_.installFolder + c_.linkName, c_.appName,
                              [this](const QString& text) { status(text); });
    launcher.closeRunning();
    UnzipToSetupDirectory(QString::fromLatin1(kUpdateArchive));
    RecordInstalledFiles(true);
    CreateShortcutWhenWanted();
    CreateMenuEntryWhenWanted();
    status(QStringLiteral("About to finish the update"));
    progress(90);
    launcher.startAgain();
}

void TSetupRun::RegistryCheck()
{
    status(QStringLiteral("Registry update"));
    const std::string key = recordKey(c_.companyName, c_.appName).toStdString();
    const std::string valueName = recordValueName(c_.appName).toStdString();
    const std::string folder = c_.installFolder.toStdString();
    std::string recorded;
    const bool opened = os_.readRecord(key, valueName, recorded);
    // Written only when it differs, letter case included; a key that can be neither opened nor
    // created leaves the run without a record, unreported.
    if (!opened || recorded != folder)
        os_.writeRecord(key, valueName, folder);
    progress(50);
}

void TSetupRun::CreateSetupDirectory()
{
    status(QStringLiteral("Creating setup directory"));
    const QString folder = c_.installFolder;
    // A link to a folder counts as the folder. Missing parents are made too, and counted, so
    // that the uninstall removes them again when nothing else came into them.
    if (!QFileInfo(folder).isDir()) {
        int missing = 0;
        QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        for (;;) {
            const QString above = QFileInfo(path).absolutePath();
            if (above == path || QFileInfo::exists(above))
                break; // a drive that is not there ends the chain too
            ++missing;
            path = above;
        }
        if (QDir().mkpath(folder)) {
            createdParents_ = missing;
            status(QStringLiteral("Directory created successfully."));
        } else {
            status(QStringLiteral("Cannot create directory. setup failed."));
            return;
        }
    }
    progress(60);
}

void TSetupRun::UnzipToSetupDirectory(const QString& archiveName)
{
    status(QStringLiteral("Copying files."));
    {
        // The bar moves on towards 80 entry by entry, so a large archive never looks frozen.
        const long long start = report_.position ? report_.position() : 0;
        TUnZipper unzipper;
        unzipper.setFileName((c_.installerFolder + archiveName).toStdString());
        unzipper.setOutputPath(c_.installFolder.toStdString());
        unzipper.setHashing(true); // the manifest's hashes, computed while writing
        unzipper.setProgress([this, start](std::size_t done, std::size_t count) {
            if (count > 0 && done <= count)
                progress(static_cast<int>(start + (80 - start) * static_cast<long long>(done) /
                                                      static_cast<long long>(count)));
        });
        try {
            unzipper.Examine();
            unzipper.UnZipAllFiles();
            // The names as the unpacker read and placed them: a second reader of the archive
            // could disagree with it.
            unpacked_.clear();
            known_.clear();
            const std::size_t count = unzipper.unpackedCount();
            unpacked_.reserve(static_cast<qsizetype>(count) + 2); // and setup's own two
            known_.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                unpacked_ << QString::fromStdString(unzipper.unpackedPath(i));
                const std::string digest = unzipper.unpackedSha256(i);
                if (digest.size() == known_[i].sha256.size()) {
                    known_[i].size = static_cast<qint64>(unzipper.unpackedSize(i));
                    std::copy(digest.begin(), digest.end(), known_[i].sha256.begin());
                }
            }
        } catch (...) {
            progress(static_cast<int>(start)); // the run was undone: the bar goes back too
            throw;
        }
    }
    status(QStringLiteral("Copying files completed."));
    progress(80);
}

void TSetupRun::RecordInstalledFiles(bool update)
{
    const QDir folder(c_.installFolder);
    QStringList own;
    if (!c_.programName.isEmpty()) {
        for (const QString& name : {c_.programName, QStringLiteral("Setup.info")}) {
            if (!QFileInfo(c_.installerFolder + name).isFile())
                continue;
            copyInto(c_.installerFolder + name, folder.filePath(name));
            own << name;
        }
    }

    unpacked_ << own; // after the unpacked paths: known_ stays in step with them
    manifest::Manifest listed = manifest::describe(c_.installFolder, unpacked_, known_);
    unpacked_.clear();
    known_.clear();
    if (!update && !folderExisted_) {
        listed.entries.insert(listed.entries.begin(), manifest::Entry{true, 0, {}, "."});
        listed.createdParents = std::min(createdParents_, manifest::kMaxCreatedParents);
    }
    if (update) {
        // An update keeps what the install listed and adds or replaces what it brought.
        manifest::Manifest previous;
        try {
            previous = manifest::read(c_.installFolder);
        } catch (const std::exception&) {
            // A missing or unreadable list is started afresh with what this run brought.
        }
        manifest::merge(previous, listed);
        listed = std::move(previous);
    }
    manifest::write(c_.installFolder, listed);

    // The system's list offers to uninstall only through a copy that is there to run.
    if (!own.contains(c_.programName))
        return;
    const QString program =
        QDir::toNativeSeparators(QFileInfo(folder.filePath(c_.programName)).absoluteFilePath());
    const QFileInfo installed(c_.installFolder + c_.linkName);
    const QString icon =
        installed.isFile() ? QDir::toNativeSeparators(installed.absoluteFilePath()) : program;
    os_.writeProgramEntry(appsEntry(c_, program, icon, listed, QDate::currentDate()));
}

// Both runs end alike: the shortcut to the install folder joined with the link target, named and
// described by the application name, when wanted; it offers the copied installer's uninstall.
void TSetupRun::CreateShortcutWhenWanted()
{
    if (!c_.shortcut)
        return;
    os_.createDesktopShortcutWithUninstall((c_.installFolder + c_.linkName).toStdString(),
                                           c_.appName.toStdString(), c_.appName.toStdString(),
                                           copiedInstaller().toStdString());
}

// The applications-menu entry, made as the shortcut is, filed under the company, with the icon
// that Setup.info names below the install folder.
void TSetupRun::CreateMenuEntryWhenWanted()
{
    if (!c_.menu)
        return;
    platform::MenuEntry entry;
    entry.targetPath = (c_.installFolder + c_.linkName).toStdString();
    entry.name = entry.description = c_.appName.toStdString();
    entry.folderName = c_.companyName.toStdString();
    entry.uninstallProgram = copiedInstaller().toStdString();
    if (!c_.iconName.isEmpty())
        entry.iconPath = (c_.installFolder + c_.iconName).toStdString();
    os_.createMenuEntry(entry);
}

// Only a copied installer can be offered for uninstalling: the distribution's may be gone by then.
QString TSetupRun::copiedInstaller() const
{
    const QFileInfo copy(QDir(c_.installFolder).filePath(c_.programName));
    return !c_.programName.isEmpty() && copy.isFile()
               ? QDir::toNativeSeparators(copy.absoluteFilePath())
               : QString();
}
