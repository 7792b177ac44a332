#pragma once

#include "manifest/ManifestList.h"
#include "manifest/PathList.h"
#include "run/RunJournal.h"
#include "setupinfo/Product.h"
#include "uninstall/SafeFolder.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "system/InstallTargets.h"
#include "unzip/Unzipper.h"

namespace platform {
struct AutostartEntry;
struct MenuEntry;
} // namespace platform
class TUnZipper;

// What an install or update run works with: the wizard takes it from its controls, the command
// line from its options and Setup.info.
struct SetupChoices
{
    QString installFolder;   // taken as it stands: no separator added or removed
    QString installerFolder; // the installer's own folder, ending in a separator
    Product product;
    // The installer's file name in its folder; it is copied into the install folder (as
    // setupdefaults::installedSetupName()) so that the copy can uninstall after the distribution
    // folder is gone.
    QString programName;
    bool shortcut = true;
    bool menu = true;       // the applications-menu entry (Start menu)
    bool autostart = false; // the program starts at login
    // Files of a folder without an earlier install may be replaced (they are kept and put back
    // by the uninstall); without it such a folder is refused.
    bool force = false;
    // Setup.info's [Files] Keep=: patterns of files that a user's change keeps as they are.
    QStringList keep;
};

// Where a run shows its steps: the wizard's status line and bar, or the console.
struct RunReport
{
    std::function<void(const QString& text)> status;
    std::function<void(int position)> progress;
    std::function<int()> position; // the bar's current position
    // What the user must know of afterwards: files kept, set aside or put back.
    std::function<void(const QString& text)> note;
    // Called as each step of the run begins ("begun", "folder", "checked", "aside", "unzip:<step>",
    // "self-copy", "copied", "listed", "record", "shortcut", "menu", "autostart", "entry", "done"):
    // tests stop a run there.
    std::function<void(const char* step)> step;
};

// The install and update runs, free of any window. A run is one transaction with its journal
// (RunJournal.h): the files first, then setup's own files and the list of installed files, and
// only then the install record, the shortcut, the menu entry and the system's entry. A failure
// undoes what the run did; a run killed on the way is undone or finished by the next run on the
// folder (recover). Each step reports its status texts and positions through the report; every
// error is a std::exception with the text for the user.
class TSetupRun
{
public:
    TSetupRun(const InstallTargets& os, SetupChoices choices, RunReport report);
    TSetupRun(TSetupRun&&) noexcept;
    ~TSetupRun();

    void RunSetup();
    void RunUpdate();

    // The steps, in the order the runs take them.
    void RegistryCheck();
    void CreateSetupDirectory();
    void UnzipToSetupDirectory(const QString& archiveName);
    // Copies the installer beside the installed program and lists what this run's unpacking
    // placed in the manifest.
    void RecordInstalledFiles(bool update);
    void CreateShortcutWhenWanted();
    void CreateMenuEntryWhenWanted();

    // Finishes or undoes a run on the folder that was killed; returns what was done ("" when
    // there was nothing to do).
    static QString recover(const InstallTargets& os, const QString& folder,
                           const std::function<void(const char*)>& step = {});

    // The start-at-login entry of an install: the program in the folder, named after the product.
    // The uninstall removes it through the same entry.
    static platform::AutostartEntry autostartEntry(const QString& folder, const Product& product);

    // The install record's key and value name.
    static QString recordKey(const QString& company, const QString& app);
    static QString recordValueName(const QString& app);

private:
    void run(bool update);
    void status(const QString& text);
    void progress(int position);
    void note(const QString& text);
    void step(const char* name);
    void begin(bool update, const QString& archiveName);
    void setAside();
    void setAsideOne(safefolder::Folder& root, const QString& path, bool changed, bool late);
    QString spelledOnDisk(safefolder::Folder& root, const QString& path) const;
    void checkOwnFilesAgain();
    void checkBeforeCommit(const TUnZipper::Placing& placing);
    void takeArchiveNames(PathList names);
    // The steps after the unpacking, shared with the finishing of a killed run: the keep list's
    // files back, setup's own files, the list of installed files ("listed"), then the record,
    // the shortcut, the menu entry and the system's entry.
    // `known` (may be empty) gives what the unpacking computed for each of `unpacked`. Returns
    // the bytes of the installed files listed.
    // `leftAsChanged`: files the user changed during the run that stay as they are, unlisted.
    static qint64 listFiles(const RunState& state, PathList unpacked,
                            const manifest::KnownAt& known,
                            const std::function<void(const char*)>& step,
                            const QStringList& leftAsChanged = {});
    static void writeEntries(const InstallTargets& os, const RunState& state, qint64 installedBytes,
                             const std::function<void(const char*)>& step);
    static platform::MenuEntry menuEntry(const QString& folder, const Product& product,
                                         const QString& program);
    // The copied installer's full path; empty when there is none to offer for uninstalling.
    static QString copiedInstaller(const QString& folder, const QString& programName);
    // Returns what stays of the folders the run created, for the user (empty: nothing).
    static QString undo(const RunState& state);
    // Before setup's own files and the list are written: what is at their names now, so that a
    // failure after the unpacking can put them back.
    void keepOwnFilesBefore();
    // A failure after the unpacking: setup's own files and the list as they were, the keep
    // list's files aside again, and the unpacking undone (the rest is undo's).
    void undoAfterUnpack();

    InstallTargets m_os;
    SetupChoices m_choices;
    RunReport m_report;
    bool m_folderExisted = true;
    // What the run writes into the folder: the archive's file paths, and setup's own files.
    PathList m_replaced;
    // Of each of the archive's paths in m_replaced, its entry in the archive; and how many there
    // are in all.
    std::vector<std::uint32_t> m_replacedEntries;
    std::size_t m_archiveEntries = 0;
    // Per archive entry: the content of an earlier install's file at its name, where it is as
    // installed; the unpacking leaves such a file alone when the entry brings the same.
    std::vector<std::array<std::uint8_t, 32>> m_present;
    std::vector<bool> m_presentKnown;
    // The disk of the folder takes names that differ in letter case only for one.
    bool m_ignoresCase = false;
    // The files found as installed, as they were read, to be checked again just before they are
    // replaced: the archive's by their entry (the unpacker knows their paths then), setup's own
    // by path. The archive's names (m_checked, folded in m_foldedPaths where the disk ignores
    // case) are what backup names must avoid; they go before the unpacking, and come back from
    // the unpacker only when a late change needs a backup name.
    struct Seen
    {
        std::uint32_t entry = 0;
        quint64 identity = 0; // safefolder::Identity::fingerprint
    };
    std::vector<Seen> m_seen;
    std::vector<std::pair<QString, safefolder::Identity>> m_seenOwn;
    PathList m_checked;
    PathList m_foldedPaths;
    QStringList m_leftAsChanged; // changed by the user during the run, left as they are
    QSet<QString> m_taken;       // the keys of the backups chosen
    PathList m_unpacked;         // what this run's unpacking placed, for the manifest
    // Their hashes and sizes as the unpacking wrote them (size UINT64_MAX: a folder).
    std::vector<std::array<std::uint8_t, 32>> m_digests;
    std::vector<std::uint64_t> m_sizes;
    std::vector<std::int64_t> m_mtimes;
    qint64 m_listedBytes = 0; // of the installed files listed, for the system's entry
    std::unique_ptr<RunState> m_state;
    // The unpacking, held committed until the list is written (see TUnZipper::setHoldCommitted).
    std::unique_ptr<TUnZipper> m_unzipper;
    struct OwnFileBefore
    {
        QString name;
        bool existed = false;
        bool read = false; // its bytes are known: another's file at the name is left alone
        bool executable = false;
        std::string bytes; // the list's are in its copy beside the journal (run/ListCopy.h)
    };
    std::vector<OwnFileBefore> m_ownBefore;
};

// The two archives.
extern const char kSetupArchive[];  // "SetupFiles.zip"
extern const char kUpdateArchive[]; // "UpdateFiles.zip"
