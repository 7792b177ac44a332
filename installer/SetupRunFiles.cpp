// The files of a run: the user's set aside, the archive unpacked, the install list made.
#include "SetupRun.h"

#include "Manifest.h"
#include "OwnFileWriter.h"
#include "RunJournal.h"
#include "SafeFolder.h"
#include "Unzipper.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <stdexcept>

namespace {

bool sameHash(safefolder::OpenedFile& file, const manifest::Digest& expected)
{
    manifest::Digest digest{};
    return manifest::hashStream(
               [&file](char* data, qint64 count) { return file.read(data, count); }, digest) &&
           digest == expected;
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

QString inFolder(const QString& path, const QString& leaf)
{
    const int slash = path.lastIndexOf(u'/');
    return slash < 0 ? leaf : path.left(slash + 1) + leaf;
}

} // namespace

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
    // The earlier install's files by path: views into the list as read, no copies of it.
    manifest::Manifest earlier;
    if (manifest::exists(folder))
        earlier = manifest::read(folder);
    QHash<QStringView, const manifest::Entry*> installed;
    installed.reserve(static_cast<qsizetype>(earlier.entries.size()));
    for (const manifest::Entry& e : earlier.entries) {
        if (!e.folder && !e.saved)
            installed.insert(e.path, &e);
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
        const auto known = installed.constFind(path);
        Aside aside;
        aside.path = path;
        QString told;
        if (known != installed.constEnd()) {
            if (file->size() == (*known)->size && sameHash(*file, (*known)->sha256))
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
    archived_ = {}; // the unpacker's own list takes over: one list of the paths at a time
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
            // Room for setup's own two files too, which join the list later: a full list that
            // grows takes twice its size for a moment.
            unpacked_.reserve(static_cast<qsizetype>(count) + 2);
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
    listed_ = listFiles(*state_, std::move(unpacked_), std::move(known_), report_.step);
    unpacked_ = {};
    known_ = {};
}

manifest::Manifest TSetupRun::listFiles(const RunState& s, QStringList placed,
                                        std::vector<manifest::Known> placedKnown,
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
    // user's and not listed. Filtered in place: at 200,000 entries a second list would be a
    // good part of the run's memory.
    placedKnown.resize(static_cast<std::size_t>(placed.size()));
    if (!kept.isEmpty()) {
        std::size_t to = 0;
        for (qsizetype i = 0; i < placed.size(); ++i) {
            if (kept.contains(placed[i]))
                continue;
            placed[static_cast<qsizetype>(to)] = placed[i];
            placedKnown[to++] = placedKnown[static_cast<std::size_t>(i)];
        }
        placed.resize(static_cast<qsizetype>(to));
        placedKnown.resize(to);
    }
    for (const QString& path : own) {
        if (!kept.contains(path))
            placed << path;
    }
    // An earlier install's list is read first, while the run's own list is not yet made.
    manifest::Manifest previous;
    const bool earlier = manifest::exists(s.folder);
    if (earlier)
        previous = manifest::read(s.folder);
    manifest::Manifest listed = manifest::describe(s.folder, placed, placedKnown);
    placed = {};
    placedKnown = {};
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
        if (manifest::fileHash(file, e.sha256))
            listed.entries.push_back(e);
    }
    // An earlier install's list is kept, with what this run brought added or replaced.
    if (earlier) {
        manifest::merge(previous, std::move(listed));
        listed = std::move(previous);
    }
    manifest::write(s.folder, listed);
    RunState done = s;
    done.phase = RunState::Listed;
    RunJournal(s.folder).save(done);
    at("listed");
    return listed;
}
