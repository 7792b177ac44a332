// The list of installed files a run writes: the unpacked files with the sizes, hashes and times
// the unpacking gave them, setup's own copies, and the user's files kept aside.
#include "run/SetupRun.h"

#include "manifest/Manifest.h"
#include "manifest/ManifestList.h"
#include "manifest/NameKey.h"
#include "run/OwnFileWriter.h"
#include "run/RunJournal.h"
#include "setupinfo/SetupDefaults.h"
#include "uninstall/SafeFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <stdexcept>

void TSetupRun::RecordInstalledFiles(bool)
{
    const std::size_t count = m_unpacked.size();
    const auto known = [this, count](std::size_t i, manifest::Known& k) {
        if (i >= count || i >= m_sizes.size() || m_sizes[i] == UINT64_MAX)
            return;
        k.size = static_cast<qint64>(m_sizes[i]);
        if (i < m_mtimes.size())
            k.mtime = m_mtimes[i];
        std::copy(m_digests[i].begin(), m_digests[i].end(), k.sha256.begin());
    };
    m_listedBytes =
        listFiles(*m_state, std::move(m_unpacked), known, m_report.step, m_leftAsChanged);
    m_unpacked.clear();
    m_digests = {};
    m_sizes = {};
    m_mtimes = {};
}

qint64 TSetupRun::listFiles(const RunState& s, PathList placed, const manifest::KnownAt& known,
                            const std::function<void(const char*)>& step,
                            const QStringList& leftAsChanged)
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
    // Files of the keep list go back over what the archive brought, under their own names.
    const bool ignoresCase = namekey::ignoresCase(s.folder);
    QSet<QString> kept; // the user's, not listed: by the one name rule
    for (const QString& path : leftAsChanged)
        kept.insert(namekey::key(path, ignoresCase));
    for (const Aside& aside : s.setAside) {
        if (aside.kind != Aside::Keep)
            continue;
        kept.insert(namekey::key(aside.path, ignoresCase));
        // A link or FIFO of the user's goes back as a file does.
        const std::unique_ptr<safefolder::Folder> root = safefolder::Folder::open(s.folder);
        const safefolder::Kind kind = root ? root->kind(aside.backup) : safefolder::Kind::Missing;
        if (kind != safefolder::Kind::File && kind != safefolder::Kind::Other)
            continue;
        // The archive's file may spell the name otherwise: it goes first, or the rename over it
        // could keep the archive's spelling.
        if (ignoresCase && root->kind(aside.path) == safefolder::Kind::File)
            ownfiles::remove(s.folder, aside.path);
        if (!ownfiles::rename(s.folder, aside.backup, aside.path))
            fail(aside.path);
    }
    const auto isKept = [&](const QString& path) {
        return !kept.isEmpty() && kept.contains(namekey::key(path, ignoresCase));
    };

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
    // Room for the few more exactly: the paths of 200,000 files would otherwise double theirs.
    std::size_t ownBytes = 0;
    for (const QString& path : own)
        ownBytes += static_cast<std::size_t>(path.toUtf8().size());
    placed.reserve(placed.size() + own.size(), placed.bytes() + ownBytes);
    for (const QString& path : own) {
        if (!isKept(path))
            placed.append(path);
    }
    const auto leaveOut = [&](std::size_t i) {
        return !kept.isEmpty() && i < unpackedCount && isKept(placed.text(i));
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
        // Read through the folder's handles: a link is never followed, a FIFO never opened
        // (they are listed with no content, and put back all the same).
        const std::unique_ptr<safefolder::Folder> root = safefolder::Folder::open(s.folder);
        const safefolder::Kind kind = root ? root->kind(aside.backup) : safefolder::Kind::Missing;
        if (kind == safefolder::Kind::Other) {
            e.size = 0;
            listed.saved.push_back(e);
            continue;
        }
        const std::unique_ptr<safefolder::OpenedFile> file =
            root ? root->openFile(aside.backup) : nullptr;
        if (!file)
            continue;
        e.size = file->size();
        if (manifest::hashStream(
                [&file](char* data, qint64 count) { return file->read(data, count); }, e.sha256))
            listed.saved.push_back(e);
    }
    // An earlier install's list is kept, with what this run brought added or replaced: read
    // line by line while the new one is written.
    const qint64 bytes = manifest::writeMerged(s.folder, listed, manifest::exists(s.folder),
                                               namekey::ignoresCase(s.folder));
    RunState done = s;
    done.phase = RunState::Listed;
    RunJournal(s.folder).save(done);
    at("listed");
    return bytes;
}
