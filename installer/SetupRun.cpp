#include "SetupRun.h"

#include "AppsEntry.h"
#include "FilesInUse.h"
#include "InstallFolder.h"
#include "LauncherHandOver.h"
#include "Manifest.h"
#include "OwnFileWriter.h"
#include "Platform.h"
#include "RunJournal.h"
#include "SafeFolder.h"
#include "Unzipper.h"
#include "unzip/Journal.h"
#include "unzip/OutputSink.h"
#include "unzip/ZipReader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <stdexcept>
#include <zlib.h>

const char kSetupArchive[] = "SetupFiles.zip";
const char kUpdateArchive[] = "UpdateFiles.zip";

namespace {

// The file paths an archive holds, as the unpacker places them.
QStringList archiveFiles(const QString& archive)
{
    unpack::ZipDirectory directory;
    if (!directory.read(QDir::toNativeSeparators(archive).toStdString()))
        throw std::runtime_error(
            QStringLiteral("Unable to open file \"%1\"").arg(archive).toStdString());
    QStringList files;
    for (const unpack::ZipEntry& e : directory.entries()) {
        const QString name = QString::fromStdString(directory.name(e));
        if (!name.endsWith(u'/') && manifest::isSafePath(name))
            files << name;
    }
    return files;
}

QByteArray hashOf(safefolder::OpenedFile& file)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0)
            return {};
        if (n == 0)
            return hash.result().toHex();
        hash.addData(QByteArrayView(buffer, n));
    }
}

bool matchesKeep(const QString& path, const QStringList& patterns)
{
    const QString name = path.section(u'/', -1);
    for (const QString& pattern : patterns) {
        const QRegularExpression re(
            QRegularExpression::wildcardToRegularExpression(
                pattern.trimmed(), QRegularExpression::UnanchoredWildcardConversion),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpression whole(QRegularExpression::anchoredPattern(re.pattern()),
                                       QRegularExpression::CaseInsensitiveOption);
        if (!pattern.trimmed().isEmpty() &&
            (whole.match(path).hasMatch() || whole.match(name).hasMatch()))
            return true;
    }
    return false;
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

QString inFolder(const QString& path, const QString& leaf)
{
    const int slash = path.lastIndexOf(u'/');
    return slash < 0 ? leaf : path.left(slash + 1) + leaf;
}

} // namespace

TSetupRun::TSetupRun(platform::Platform& os, SetupChoices choices, RunReport report)
    : os_(os), c_(std::move(choices)), report_(std::move(report))
{
}

TSetupRun::TSetupRun(TSetupRun&&) noexcept = default;
TSetupRun::~TSetupRun() = default;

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

void TSetupRun::note(const QString& text)
{
    if (report_.note)
        report_.note(text);
    else
        status(text);
}

void TSetupRun::step(const char* name)
{
    if (report_.step)
        report_.step(name);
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
    const QString refused = installfolder::refusal(c_.installFolder);
    if (!refused.isEmpty())
        throw std::runtime_error(refused.toStdString());
    archived_ = archiveFiles(c_.installerFolder + archiveName);
    if (!c_.force && !manifest::exists(c_.installFolder)) {
        const int count = installfolder::countFiles(c_.installFolder);
        if (count > 0)
            throw std::runtime_error(
                QStringLiteral("The folder \"%1\" already holds %2 files and no earlier install "
                               "of %3. Choose an empty folder, or run again with --force: the "
                               "files it replaces are kept and put back by the uninstall.")
                    .arg(c_.installFolder)
                    .arg(count)
                    .arg(c_.appName)
                    .toStdString());
    }
    if (!update)
        RegistryCheck();

    // A launcher running from the folder is closed before the first change and started again
    // once the run is through; one that stays open ends the run here, with nothing changed.
    LauncherHandOver launcher(c_.installFolder + c_.linkName, c_.appName,
                              [this](const QString& text) { status(text); });
    launcher.closeRunning();
    // A file another program holds would fail the run half way: it is named now, before the
    // first change, and the launcher comes back as it was.
    const QString inUse = filesinuse::refusal(os_, c_.installFolder, replacedPaths());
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
        RecordInstalledFiles(update);
    } catch (...) {
        undo(*state_);
        RunJournal(c_.installFolder).remove();
        throw;
    }
    writeEntries(os_, *state_, listed_, report_.step);
    listed_ = {};
    RunJournal(c_.installFolder).remove();
    step("done");
    status(update ? QStringLiteral("About to finish the update")
                  : QStringLiteral("About to finish the setup"));
    progress(90);
    launcher.startAgain();
}

// What the run writes into the folder: the archive's files, and setup's own files beside them.
QStringList TSetupRun::replacedPaths() const
{
    QStringList paths = archived_;
    if (!c_.programName.isEmpty())
        paths << c_.programName << QStringLiteral("Setup.info");
    return paths;
}

// Only reads the record: it is written once the files are in place. A value of another type
// ends the run here, before anything changed.
void TSetupRun::RegistryCheck()
{
    status(QStringLiteral("Registry update"));
    std::string recorded;
    os_.readRecord(recordKey(c_.companyName, c_.appName).toStdString(),
                   recordValueName(c_.appName).toStdString(), recorded);
    progress(50);
}

void TSetupRun::begin(bool update, const QString& archiveName)
{
    state_ = std::make_unique<RunState>();
    RunState& s = *state_;
    s.folder = c_.installFolder;
    s.createdRoot = outermostMissing(c_.installFolder);
    folderExisted_ = s.createdRoot.isEmpty();
    s.update = update;
    s.appName = c_.appName;
    s.companyName = c_.companyName;
    s.linkName = c_.linkName;
    s.version = c_.version;
    s.programName = c_.programName;
    s.shortcut = c_.shortcut;
    s.menu = c_.menu;
    s.iconName = c_.iconName;
    s.siteUrl = c_.siteUrl;
    s.createdParents = folderExisted_ ? 0 : missingParents(c_.installFolder);
    s.installerFolder = c_.installerFolder;
    s.archive = c_.installerFolder + archiveName;
    RunJournal(c_.installFolder).save(s);
    step("begun");
}

void TSetupRun::CreateSetupDirectory()
{
    status(QStringLiteral("Creating setup directory"));
    const QString folder = c_.installFolder;
    // A link to a folder counts as the folder. Missing parents are made too; the journal counts
    // them for the list, so that the uninstall removes them again.
    if (!QFileInfo(folder).isDir()) {
        if (QDir().mkpath(folder)) {
            status(QStringLiteral("Directory created successfully."));
        } else {
            status(QStringLiteral("Cannot create directory. setup failed."));
            return;
        }
    }
    step("folder");
    progress(60);
}

// Files of the user's at the archive's names are set aside before the unpacking replaces them:
// a file changed since the install stays as it is when the keep list names it, and is kept as
// "<name>.bak" otherwise; a file no install of ours put there is kept aside and put back by the
// uninstall. Each move is in the journal before it happens.
void TSetupRun::setAside()
{
    using Aside = RunState::SetAside;
    const QString folder = c_.installFolder;
    const std::unique_ptr<safefolder::Folder> root = safefolder::Folder::open(folder);
    if (!root)
        return; // a new folder holds nothing of the user's
    std::map<QString, manifest::Entry> installed;
    if (manifest::exists(folder)) {
        for (const manifest::Entry& e : manifest::read(folder).entries) {
            if (!e.folder && !e.saved)
                installed[e.path] = e;
        }
    }
    const QStringList paths = replacedPaths();
    const auto freeName = [&root](const QString& path) {
        QString candidate = path + QStringLiteral(".bak");
        for (int n = 1; root->kind(candidate) != safefolder::Kind::Missing; ++n)
            candidate = path + QStringLiteral(".bak%1").arg(n);
        return candidate;
    };
    for (const QString& path : paths) {
        std::unique_ptr<safefolder::OpenedFile> file = root->openFile(path);
        if (!file)
            continue; // nothing there, or a folder or link the unpacker deals with
        const auto known = installed.find(path);
        Aside aside;
        aside.path = path;
        QString told;
        if (known != installed.end()) {
            if (file->size() == known->second.size && hashOf(*file) == known->second.sha256)
                continue; // as installed: simply replaced
            if (matchesKeep(path, c_.keep)) {
                aside.kind = Aside::Keep;
                aside.backup =
                    inFolder(path, QStringLiteral(".kvunzip-keep-") + path.section(u'/', -1));
                told = QStringLiteral("Kept as you changed it: %1").arg(path);
            } else {
                aside.kind = Aside::Changed;
                aside.backup = freeName(path);
                told = QStringLiteral("You changed %1: your version is kept as %2")
                           .arg(path, aside.backup);
            }
        } else {
            aside.kind = Aside::Foreign;
            aside.backup = freeName(path);
            told = QStringLiteral("Your file %1 is kept as %2; the uninstall puts it back")
                       .arg(path, aside.backup);
        }
        file.reset();
        state_->setAside.push_back(aside);
        RunJournal(folder).save(*state_);
        step("aside");
        if (!ownfiles::rename(folder, path, aside.backup))
            throw std::runtime_error(
                QStringLiteral("Unable to create file \"%1\"")
                    .arg(QDir::toNativeSeparators(QDir(folder).filePath(aside.backup)))
                    .toStdString());
        note(told);
    }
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
        if (report_.step)
            unzipper.setStepHook(
                [this](const char* name) { report_.step((std::string("unzip:") + name).c_str()); });
        try {
            unzipper.Examine();
            unzipper.UnZipAllFiles();
            // The names as the unpacker read and placed them: a second reader of the archive
            // could disagree with it.
            unpacked_.clear();
            known_.clear();
            const std::size_t count = unzipper.unpackedCount();
            unpacked_.reserve(static_cast<qsizetype>(count));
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

void TSetupRun::RecordInstalledFiles(bool)
{
    listed_ = listFiles(*state_, unpacked_, known_, report_.step);
    unpacked_.clear();
    known_.clear();
}

manifest::Manifest TSetupRun::listFiles(const RunState& s, const QStringList& unpacked,
                                        const std::vector<manifest::Known>& known,
                                        const std::function<void(const char*)>& step)
{
    using Aside = RunState::SetAside;
    const auto at = [&step](const char* name) {
        if (step)
            step(name);
    };
    const auto fail = [&s](const QString& path) {
        throw std::runtime_error(QStringLiteral("Unable to create file \"%1\"")
                                     .arg(QDir::toNativeSeparators(QDir(s.folder).filePath(path)))
                                     .toStdString());
    };
    // Files of the keep list go back over what the archive brought.
    QStringList kept;
    for (const Aside& aside : s.setAside) {
        if (aside.kind != Aside::Keep)
            continue;
        kept << aside.path;
        if (ownfiles::isFile(s.folder, aside.backup) &&
            !ownfiles::rename(s.folder, aside.backup, aside.path))
            fail(aside.path);
    }

    QStringList own;
    if (!s.programName.isEmpty()) {
        for (const QString& name : {s.programName, QStringLiteral("Setup.info")}) {
            const QFileInfo source(s.installerFolder + name);
            if (!source.isFile())
                continue;
            // Nothing is copied onto itself (setup run from its install folder).
            const QFileInfo target(QDir(s.folder).filePath(name));
            if (!(target.exists() && !target.isSymLink() &&
                  target.canonicalFilePath() == source.canonicalFilePath()))
                ownfiles::copy(source.filePath(), s.folder, name, name == s.programName,
                               [&at] { at("self-copy"); });
            own << name;
        }
    }
    at("copied");

    // What the unpacking wrote keeps the size and hash it computed; the kept files are the
    // user's and not listed.
    QStringList placed;
    std::vector<manifest::Known> placedKnown;
    placed.reserve(unpacked.size() + own.size());
    placedKnown.reserve(static_cast<std::size_t>(unpacked.size()));
    for (qsizetype i = 0; i < unpacked.size(); ++i) {
        if (kept.contains(unpacked[i]))
            continue;
        placed << unpacked[i];
        const std::size_t at = static_cast<std::size_t>(i);
        placedKnown.push_back(at < known.size() ? known[at] : manifest::Known{});
    }
    for (const QString& path : own) {
        if (!kept.contains(path))
            placed << path;
    }
    manifest::Manifest listed = manifest::describe(s.folder, placed, placedKnown);
    if (!s.createdRoot.isEmpty()) {
        listed.entries.insert(listed.entries.begin(), manifest::Entry{true, 0, {}, ".", false, {}});
        listed.createdParents = std::min(s.createdParents, manifest::kMaxCreatedParents);
    }
    for (const Aside& aside : s.setAside) {
        if (aside.kind != Aside::Foreign)
            continue;
        manifest::Entry e;
        e.saved = true;
        e.path = aside.path;
        e.backup = aside.backup;
        const QString file = QDir(s.folder).filePath(aside.backup);
        e.size = QFileInfo(file).size();
        e.sha256 = manifest::fileHash(file);
        if (e.sha256.size() == 64)
            listed.entries.push_back(e);
    }
    // An earlier install's list is kept, with what this run brought added or replaced.
    if (manifest::exists(s.folder)) {
        manifest::Manifest previous = manifest::read(s.folder);
        manifest::merge(previous, listed);
        listed = std::move(previous);
    }
    manifest::write(s.folder, listed);
    RunState done = s;
    done.phase = RunState::Listed;
    RunJournal(s.folder).save(done);
    at("listed");
    return listed;
}

// The record, the shortcut, the menu entry and the system's entry, once the files are in place.
// Run again in full when a killed run is finished.
void TSetupRun::writeEntries(platform::Platform& os, const RunState& s,
                             const manifest::Manifest& listed,
                             const std::function<void(const char*)>& step)
{
    const auto at = [&step](const char* name) {
        if (step)
            step(name);
    };
    if (!s.update) {
        at("record");
        const std::string key = recordKey(s.companyName, s.appName).toStdString();
        const std::string valueName = recordValueName(s.appName).toStdString();
        const std::string folder = s.folder.toStdString();
        std::string recorded;
        const bool opened = os.readRecord(key, valueName, recorded);
        // Written only when it differs, letter case included; a key that can be neither opened
        // nor created leaves the run without a record, unreported.
        if (!opened || recorded != folder)
            os.writeRecord(key, valueName, folder);
    }

    // Only a copied installer can be offered: the distribution's may be gone by then.
    const QString program = copiedInstaller(s.folder, s.programName);
    at("shortcut");
    if (s.shortcut)
        os.createDesktopShortcutWithUninstall((s.folder + s.linkName).toStdString(),
                                              s.appName.toStdString(), s.appName.toStdString(),
                                              program.toStdString());

    // The applications-menu entry, made as the shortcut is, filed under the company, with the
    // icon that Setup.info names below the install folder.
    at("menu");
    if (s.menu)
        os.createMenuEntry(
            menuEntry(s.folder, s.linkName, s.appName, s.companyName, s.iconName, program));

    // The system's list offers to uninstall only through a copy that is there to run.
    at("entry");
    if (program.isEmpty())
        return;
    SetupChoices c;
    c.installFolder = s.folder;
    c.appName = s.appName;
    c.companyName = s.companyName;
    c.version = s.version;
    c.siteUrl = s.siteUrl;
    const QFileInfo installed(s.folder + s.linkName);
    const QString icon =
        installed.isFile() ? QDir::toNativeSeparators(installed.absoluteFilePath()) : program;
    os.writeProgramEntry(appsEntry(c, program, icon, listed, QDate::currentDate()));
}

platform::MenuEntry TSetupRun::menuEntry(const QString& folder, const QString& linkName,
                                         const QString& appName, const QString& companyName,
                                         const QString& iconName, const QString& program)
{
    platform::MenuEntry entry;
    entry.targetPath = (folder + linkName).toStdString();
    entry.name = entry.description = appName.toStdString();
    entry.folderName = companyName.toStdString();
    entry.uninstallProgram = program.toStdString();
    if (!iconName.isEmpty())
        entry.iconPath = (folder + iconName).toStdString();
    return entry;
}

QString TSetupRun::copiedInstaller(const QString& folder, const QString& programName)
{
    if (programName.isEmpty() || !ownfiles::isFile(folder, programName))
        return QString();
    return QDir::toNativeSeparators(
        QFileInfo(QDir(folder).filePath(programName)).absoluteFilePath());
}

// Both runs end alike: the shortcut to the install folder joined with the link target, named and
// described by the application name, when wanted; it offers the copied installer's uninstall.
void TSetupRun::CreateShortcutWhenWanted()
{
    if (!c_.shortcut)
        return;
    os_.createDesktopShortcutWithUninstall(
        (c_.installFolder + c_.linkName).toStdString(), c_.appName.toStdString(),
        c_.appName.toStdString(), copiedInstaller(c_.installFolder, c_.programName).toStdString());
}

void TSetupRun::CreateMenuEntryWhenWanted()
{
    if (!c_.menu)
        return;
    os_.createMenuEntry(menuEntry(c_.installFolder, c_.linkName, c_.appName, c_.companyName,
                                  c_.iconName, copiedInstaller(c_.installFolder, c_.programName)));
}

// Puts the folder back as the run found it: the unpacker's part was undone by the unpacker; here
// the files set aside go back, setup's half-written own files go, and a folder the run created
// goes with everything in it.
void TSetupRun::undo(const RunState& s)
{
    if (const auto root = safefolder::Folder::open(s.folder)) {
        for (auto it = s.setAside.rbegin(); it != s.setAside.rend(); ++it) {
            if (root->kind(it->backup) == safefolder::Kind::File)
                ownfiles::rename(s.folder, it->backup, it->path);
        }
        for (const QString& name : root->list(QString())) {
            if (name.startsWith(QLatin1String(".kvunzip-own-")))
                ownfiles::remove(s.folder, name);
        }
    }
    if (!s.createdRoot.isEmpty()) {
        const QFileInfo created(s.createdRoot);
        if (created.isDir() && !created.isSymLink() && !created.isJunction())
            QDir(s.createdRoot).removeRecursively();
    }
}

namespace {

// Whether every file of the archive is in the folder as the archive holds it: the unpacking of
// a killed run was complete (or finished by the unpacker's own recovery).
bool archiveInPlace(const RunState& s, QStringList& files)
{
    unpack::ZipDirectory directory;
    const std::unique_ptr<safefolder::Folder> root = safefolder::Folder::open(s.folder);
    if (!root || !directory.read(QDir::toNativeSeparators(s.archive).toStdString()))
        return false;
    QStringList kept;
    for (const RunState::SetAside& aside : s.setAside) {
        if (aside.kind == RunState::SetAside::Keep &&
            root->kind(aside.backup) == safefolder::Kind::Missing)
            kept << aside.path; // already back over the new file
    }
    for (const unpack::ZipEntry& e : directory.entries()) {
        const QString name = QString::fromStdString(directory.name(e));
        const QString path = name.endsWith(u'/') ? name.chopped(1) : name;
        if (!manifest::isSafePath(path))
            return false;
        files << path;
        if (name.endsWith(u'/')) {
            if (root->kind(path) != safefolder::Kind::Folder)
                return false;
            continue;
        }
        if (kept.contains(path))
            continue;
        const std::unique_ptr<safefolder::OpenedFile> file = root->openFile(path);
        if (!file || file->size() != static_cast<qint64>(e.size))
            return false;
        uLong crc = crc32(0L, Z_NULL, 0);
        char buffer[64 * 1024];
        for (qint64 n; (n = file->read(buffer, sizeof buffer)) != 0;) {
            if (n < 0)
                return false;
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(n));
        }
        if (crc != e.crc)
            return false;
    }
    return true;
}

} // namespace

QString TSetupRun::recover(platform::Platform& os, const QString& folder,
                           const std::function<void(const char*)>& step)
{
    QString done;
    // The unpacker's own journal first: its run is finished or undone before ours is judged.
    const QFileInfo info(folder);
    if (info.isDir() &&
        QFileInfo(QDir(folder).filePath(QString::fromLatin1(unpack::Journal::kName))).exists()) {
        auto sink = unpack::makeOutputSink();
        QString output = QDir::toNativeSeparators(folder);
        if (!output.endsWith(QDir::separator()))
            output += QDir::separator();
        if (sink->openRoot(output.toStdString()))
            unpack::Journal::recover(*sink, output.toStdString());
        done = QStringLiteral("Finished or undid the unpacking of an interrupted run in %1.")
                   .arg(folder);
    }
    const RunJournal journal(folder);
    RunState s;
    if (!journal.load(s))
        return done;
    // Half-written own files (the self-copy killed midway) go whichever way the run goes.
    if (const auto root = safefolder::Folder::open(folder)) {
        for (const QString& name : root->list(QString())) {
            if (name.startsWith(QLatin1String(".kvunzip-own-")))
                ownfiles::remove(folder, name);
        }
    }
    QStringList files;
    manifest::Manifest listed;
    bool haveList = false;
    if (s.phase == RunState::Begun && archiveInPlace(s, files)) {
        try {
            listed = listFiles(s, files, {}, step);
            haveList = true;
            s.phase = RunState::Listed;
        } catch (const std::exception&) {
            // Cannot be finished: undone below.
        }
    }
    if (s.phase == RunState::Listed) {
        if (!haveList) {
            try {
                listed = manifest::read(folder);
            } catch (const std::exception&) {
                // The entry's size is all that needs it: left at nothing.
            }
        }
        writeEntries(os, s, listed, step);
        journal.remove();
        return QStringLiteral("Finished an interrupted run in %1.").arg(folder);
    }
    undo(s);
    journal.remove();
    return QStringLiteral("Undid an interrupted run in %1.").arg(folder);
}
