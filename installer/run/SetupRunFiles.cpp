// The files of a run: the user's set aside, the archive unpacked, the install list made.
#include "run/SetupRun.h"

#include "manifest/Manifest.h"
#include "manifest/NameKey.h"
#include "run/EarlierFiles.h"
#include "run/OwnFileWriter.h"
#include "run/RunJournal.h"
#include "setupinfo/SetupDefaults.h"
#include "uninstall/SafeFolder.h"
#include "unzip/Unzipper.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <stdexcept>

namespace {

QString inFolder(const QString& path, const QString& leaf)
{
    const int slash = path.lastIndexOf(u'/');
    return slash < 0 ? leaf : path.left(slash + 1) + leaf;
}

} // namespace

// Files of the user's at the archive's names are set aside before the unpacking replaces them:
// a file changed since the install stays as it is when the keep list names it, and is kept as
// "<name>.bak" otherwise; a file no install of ours put there is kept aside and put back by the
// uninstall. Links and FIFOs of the user's count as files: set aside, never replaced. Each move
// is in the journal before it happens. Names are compared by the one name rule.
void TSetupRun::setAside()
{
    // The unpacker's own list takes over once this step is through: one list of the paths at a
    // time. Meanwhile they are the names a backup must not take.
    m_checked = std::move(m_replaced);
    m_replaced.clear();
    const PathList& paths = m_checked;
    const std::vector<std::uint32_t> entries = std::move(m_replacedEntries);
    m_replacedEntries = {};
    const QString folder = m_choices.installFolder;
    const std::unique_ptr<safefolder::Folder> root =
        m_folderExisted ? safefolder::Folder::open(folder) : nullptr;
    if (!root) {
        m_checked.clear(); // a folder the run created holds nothing of the user's
        return;
    }
    m_ignoresCase = namekey::ignoresCase(folder);
    // What the earlier install listed at these paths: a file as installed is simply replaced (or
    // left alone by the unpacking when the archive brings it unchanged: it learns their content
    // here), a changed one kept. The identity seen is checked again before the unpacking.
    m_present.assign(m_archiveEntries, {});
    m_presentKnown.assign(m_archiveEntries, false);
    m_seen.clear();
    m_seen.reserve(paths.size()); // 16 bytes a file, never doubled by growing
    m_seenOwn.clear();
    const std::vector<earlierfiles::State> earlier = earlierfiles::check(
        folder, paths, m_ignoresCase,
        [&](std::size_t i, const manifest::Digest& digest, const safefolder::Identity& identity) {
            const std::uint32_t entry = i < entries.size() ? entries[i] : UINT32_MAX;
            if (entry == UINT32_MAX) {
                m_seenOwn.emplace_back(paths.text(i), identity); // setup's own, not in the archive
                return;
            }
            m_seen.push_back({entry, identity.fingerprint()});
            std::copy(digest.begin(), digest.end(), m_present[entry].begin());
            m_presentKnown[entry] = true;
        });
    step("checked");
    // A backup's name is free on the disk and is none of the archive's names, nor another
    // backup's: the message names the file that really holds the user's version.
    m_taken.clear();
    m_foldedPaths.clear();
    if (m_ignoresCase) {
        m_foldedPaths.reserve(paths.size(), 0);
        for (std::size_t i = 0; i < paths.size(); ++i)
            m_foldedPaths.append(namekey::key(paths.text(i), true));
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (earlier[i] == earlierfiles::AsInstalled)
            continue;
        setAsideOne(*root, paths.text(i), earlier[i] == earlierfiles::Changed, false);
    }
    // The unpacker's own list takes over while it runs.
    takeArchiveNames(PathList());
}

// The archive's names a backup's name must not take: the paths as they stand where the disk
// keeps case, their keys in a compact list where it ignores it.
void TSetupRun::takeArchiveNames(PathList names)
{
    m_foldedPaths.clear();
    if (m_ignoresCase && !names.empty()) {
        m_foldedPaths.reserve(names.size(), 0);
        for (std::size_t i = 0; i < names.size(); ++i)
            m_foldedPaths.append(namekey::key(names.text(i), true));
        names.clear();
    }
    m_checked = std::move(names);
}

// Sets aside what is at `path`, if anything: a file, a link or a FIFO; folders are the
// unpacker's to refuse. `changed`: an installed file the user changed, else one no install put
// there. `late`: found changed only when checked again just before the unpacking.
void TSetupRun::setAsideOne(safefolder::Folder& root, const QString& path, bool changed, bool late)
{
    using Aside = RunState::SetAside;
    const safefolder::Kind kind = root.kind(path);
    if (kind == safefolder::Kind::Missing || kind == safefolder::Kind::Folder)
        return;
    const QString folder = m_choices.installFolder;
    const auto freeName = [&](const QString& name) {
        QString candidate = name + QStringLiteral(".bak");
        const auto taken = [&](const QString& name) {
            const QString key = namekey::key(name, m_ignoresCase);
            return m_taken.contains(key) ||
                   (m_ignoresCase ? m_foldedPaths : m_checked).find(key) != PathList::npos;
        };
        for (int n = 1; taken(candidate) || root.kind(candidate) != safefolder::Kind::Missing; ++n)
            candidate = name + QStringLiteral(".bak%1").arg(n);
        m_taken.insert(namekey::key(candidate, m_ignoresCase));
        return candidate;
    };
    Aside aside;
    // Under the name as the user's file spells it: where the disk ignores case the archive's
    // "KESTROVANE.CLIP" is the user's "Kestrovane.clip", which keeps its own name.
    aside.path = spelledOnDisk(root, path);
    QString told;
    if (changed) {
        if (namekey::matchesKeep(aside.path, m_choices.keep, m_ignoresCase)) {
            aside.kind = Aside::Keep;
            aside.backup = inFolder(aside.path, QStringLiteral(".kvunzip-keep-") +
                                                    aside.path.section(u'/', -1));
            told = QStringLiteral("Kept as you changed it: %1")
                       .arg(QDir::toNativeSeparators(aside.path));
        } else {
            aside.kind = Aside::Changed;
            aside.backup = freeName(aside.path);
            told = late ? QStringLiteral("You changed %1 during the update: your version is "
                                         "kept as %2")
                              .arg(QDir::toNativeSeparators(aside.path),
                                   QDir::toNativeSeparators(aside.backup))
                        : QStringLiteral("You changed %1: your version is kept as %2")
                              .arg(QDir::toNativeSeparators(aside.path),
                                   QDir::toNativeSeparators(aside.backup));
        }
    } else {
        aside.kind = Aside::Foreign;
        aside.backup = freeName(aside.path);
        told =
            QStringLiteral("Your file %1 is kept as %2; the uninstall puts it back")
                .arg(QDir::toNativeSeparators(aside.path), QDir::toNativeSeparators(aside.backup));
    }
    m_state->setAside.push_back(aside);
    RunJournal(folder).save(*m_state);
    step("aside");
    if (!ownfiles::rename(folder, aside.path, aside.backup))
        throw std::runtime_error(
            QStringLiteral("Unable to create file \"%1\"")
                .arg(QDir::toNativeSeparators(QDir(folder).filePath(aside.backup)))
                .toStdString());
    note(told);
}

// The path with its last part as the folder holds it, where the disk ignores case; else as it
// stands.
QString TSetupRun::spelledOnDisk(safefolder::Folder& root, const QString& path) const
{
    if (!m_ignoresCase)
        return path;
    const int slash = path.lastIndexOf(u'/');
    const QString parent = slash < 0 ? QString() : path.left(slash);
    const QString leaf = namekey::key(path.mid(slash + 1), true);
    for (QString name : root.list(parent)) {
        if (name.endsWith(u'/'))
            name.chop(1);
        if (namekey::key(name, true) == leaf)
            return slash < 0 ? name : parent + u'/' + name;
    }
    return path;
}

// The files found as installed are checked again by their identity just before they are
// replaced: a file written, renamed over or replaced since it was read is the user's change,
// kept as any other. setup's own files are looked at before the unpacking (they are copied after
// it).
void TSetupRun::checkOwnFilesAgain()
{
    const auto seen = std::move(m_seenOwn);
    m_seenOwn.clear();
    const std::unique_ptr<safefolder::Folder> root =
        seen.empty() ? nullptr : safefolder::Folder::open(m_choices.installFolder);
    for (const auto& [path, identity] : seen) {
        if (root && root->identity(path) != identity)
            setAsideOne(*root, path, true, true);
    }
}

// The archive's files, at the unpacking's last look: one it would replace is set aside (it
// replaces nothing then), one it leaves alone stays as the user made it, unlisted.
void TSetupRun::checkBeforeCommit(const TUnZipper::Placing& placing)
{
    const std::vector<Seen> seen = std::move(m_seen);
    m_seen = {};
    const std::unique_ptr<safefolder::Folder> root =
        seen.empty() ? nullptr : safefolder::Folder::open(m_choices.installFolder);
    if (!root)
        return;
    for (const Seen& s : seen) {
        const QString path = QString::fromStdString(placing.path(s.entry));
        if (root->identity(path).fingerprint() == s.identity)
            continue;
        if (placing.leftAlone(s.entry)) {
            m_leftAsChanged << path;
            note(QStringLiteral("You changed %1 during the update: it is left as you changed it")
                     .arg(QDir::toNativeSeparators(path)));
            continue;
        }
        if (m_checked.empty() && m_foldedPaths.empty()) {
            PathList names;
            for (std::size_t i = 0; i < placing.count; ++i)
                names.append(placing.path(i));
            takeArchiveNames(std::move(names));
        }
        setAsideOne(*root, path, true, true);
    }
    takeArchiveNames(PathList());
}

void TSetupRun::UnzipToSetupDirectory(const QString& archiveName)
{
    status(QStringLiteral("Copying files."));
    {
        // The bar moves on towards 80 entry by entry, so a large archive never looks frozen.
        const long long start = m_report.position ? m_report.position() : 0;
        // Held committed: a failure before the list is written undoes the unpacking too.
        m_unzipper = std::make_unique<TUnZipper>();
        TUnZipper& unzipper = *m_unzipper;
        unzipper.setHoldCommitted(true);
        unzipper.setFileName((m_choices.installerFolder + archiveName).toStdString());
        unzipper.setOutputPath(m_choices.installFolder.toStdString());
        unzipper.setHashing(true); // the manifest's hashes, computed while writing
        checkOwnFilesAgain();
        unzipper.setBeforeCommit(
            [this](const TUnZipper::Placing& placing) { checkBeforeCommit(placing); });
        unzipper.setPresentContent(std::move(m_present), std::move(m_presentKnown));
        m_present = {};
        m_presentKnown = {};
        unzipper.setProgress([this, start](std::size_t done, std::size_t count) {
            if (count > 0 && done <= count)
                progress(static_cast<int>(start + (80 - start) * static_cast<long long>(done) /
                                                      static_cast<long long>(count)));
        });
        if (m_report.step)
            unzipper.setStepHook([this](const char* name) {
                m_report.step((std::string("unzip:") + name).c_str());
            });
        try {
            unzipper.Examine();
            unzipper.UnZipAllFiles();
            // The names as the unpacker read and placed them (a second reader of the archive
            // could disagree with it), taken over: never a second copy of them.
            TUnZipper::Unpacked unpacked = unzipper.takeUnpacked();
            m_unpacked = PathList(std::move(unpacked.paths), std::move(unpacked.ends));
            m_digests = std::move(unpacked.digests);
            m_sizes = std::move(unpacked.sizes);
            m_mtimes = std::move(unpacked.mtimes);
        } catch (...) {
            progress(static_cast<int>(start)); // the run was undone: the bar goes back too
            throw;
        }
    }
    status(QStringLiteral("Copying files completed."));
    progress(80);
}
