// The files of a run: the user's set aside, the archive unpacked, the install list made.
#include "run/SetupRun.h"

#include "manifest/Manifest.h"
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
#include <stdexcept>

namespace {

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
    // The unpacker's own list takes over: one list of the paths at a time.
    const PathList paths = std::move(m_replaced);
    m_replaced.clear();
    const std::vector<std::uint32_t> entries = std::move(m_replacedEntries);
    m_replacedEntries = {};
    const QString folder = m_choices.installFolder;
    if (!m_folderExisted)
        return; // a folder the run created holds nothing of the user's
    const std::unique_ptr<safefolder::Folder> root = safefolder::Folder::open(folder);
    if (!root)
        return;
    // What the earlier install listed at these paths: a file as installed is simply replaced (or
    // left alone by the unpacking when the archive brings it unchanged: it learns their content
    // here), a changed one kept.
    m_present.assign(m_archiveEntries, {});
    m_presentKnown.assign(m_archiveEntries, false);
    const std::vector<earlierfiles::State> earlier =
        earlierfiles::check(folder, paths, [&](std::size_t i, const manifest::Digest& digest) {
            if (i >= entries.size())
                return; // setup's own files, not in the archive
            std::copy(digest.begin(), digest.end(), m_present[entries[i]].begin());
            m_presentKnown[entries[i]] = true;
        });
    const auto freeName = [&root](const QString& path) {
        QString candidate = path + QStringLiteral(".bak");
        for (int n = 1; root->kind(candidate) != safefolder::Kind::Missing; ++n)
            candidate = path + QStringLiteral(".bak%1").arg(n);
        return candidate;
    };
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (earlier[i] == earlierfiles::AsInstalled)
            continue;
        const QString path = paths.text(i);
        std::unique_ptr<safefolder::OpenedFile> file = root->openFile(path);
        if (!file)
            continue; // nothing there, or a folder or link the unpacker deals with
        Aside aside;
        aside.path = path;
        QString told;
        if (earlier[i] == earlierfiles::Changed) {
            if (matchesKeep(path, m_choices.keep)) {
                aside.kind = Aside::Keep;
                aside.backup =
                    inFolder(path, QStringLiteral(".kvunzip-keep-") + path.section(u'/', -1));
                told = QStringLiteral("Kept as you changed it: %1")
                           .arg(QDir::toNativeSeparators(path));
            } else {
                aside.kind = Aside::Changed;
                aside.backup = freeName(path);
                told = QStringLiteral("You changed %1: your version is kept as %2")
                           .arg(QDir::toNativeSeparators(path),
                                QDir::toNativeSeparators(aside.backup));
            }
        } else {
            aside.kind = Aside::Foreign;
            aside.backup = freeName(path);
            told = QStringLiteral("Your file %1 is kept as %2; the uninstall puts it back")
                       .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(aside.backup));
        }
        file.reset();
        m_state->setAside.push_back(aside);
        RunJournal(folder).save(*m_state);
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
        const long long start = m_report.position ? m_report.position() : 0;
        // Held committed: a failure before the list is written undoes the unpacking too.
        m_unzipper = std::make_unique<TUnZipper>();
        TUnZipper& unzipper = *m_unzipper;
        unzipper.setHoldCommitted(true);
        unzipper.setFileName((m_choices.installerFolder + archiveName).toStdString());
        unzipper.setOutputPath(m_choices.installFolder.toStdString());
        unzipper.setHashing(true); // the manifest's hashes, computed while writing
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
    const std::size_t count = m_unpacked.size();
    const auto known = [this, count](std::size_t i, manifest::Known& k) {
        if (i >= count || i >= m_sizes.size() || m_sizes[i] == UINT64_MAX)
            return;
        k.size = static_cast<qint64>(m_sizes[i]);
        std::copy(m_digests[i].begin(), m_digests[i].end(), k.sha256.begin());
    };
    m_listedBytes = listFiles(*m_state, std::move(m_unpacked), known, m_report.step);
    m_unpacked.clear();
    m_digests = {};
    m_sizes = {};
}

qint64 TSetupRun::listFiles(const RunState& s, PathList placed, const manifest::KnownAt& known,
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

    // Setup goes in under one name whatever the file that ran is called, so that every run
    // replaces the one uninstaller.
    QStringList own;
    if (!s.programName.isEmpty()) {
        const QString program = setupdefaults::installedSetupName();
        const std::pair<QString, QString> copies[] = {
            {s.programName, program}, {QStringLiteral("Setup.info"), QStringLiteral("Setup.info")}};
        for (const auto& [from, name] : copies) {
            const QFileInfo source(s.installerFolder + from);
            if (!source.isFile())
                continue;
            // Nothing is copied onto itself (setup run from its install folder).
            const QFileInfo target(QDir(s.folder).filePath(name));
            if (!(target.exists() && !target.isSymLink() &&
                  target.canonicalFilePath() == source.canonicalFilePath()))
                ownfiles::copy(source.filePath(), s.folder, name, name == program,
                               [&at] { at("self-copy"); });
            own << name;
        }
    }
    at("copied");

    // What the unpacking wrote keeps the size and hash it computed; the kept files are the
    // user's and not listed.
    const std::size_t unpackedCount = placed.size();
    for (const QString& path : own) {
        if (!kept.contains(path))
            placed.append(path);
    }
    const auto leaveOut = [&](std::size_t i) {
        return !kept.isEmpty() && i < unpackedCount && kept.contains(placed.text(i));
    };
    manifest::Listing listed =
        manifest::describe(s.folder, placed, !s.createdRoot.isEmpty(), known, leaveOut);
    placed.clear();
    if (!s.createdRoot.isEmpty())
        listed.createdParents = std::min(s.createdParents, manifest::kMaxCreatedParents);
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
            listed.saved.push_back(e);
    }
    // An earlier install's list is kept, with what this run brought added or replaced: read
    // line by line while the new one is written.
    const qint64 bytes = manifest::writeMerged(s.folder, listed, manifest::exists(s.folder));
    RunState done = s;
    done.phase = RunState::Listed;
    RunJournal(s.folder).save(done);
    at("listed");
    return bytes;
}
