#pragma once

#include "setupinfo/Product.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The journal of one install or update run, kept in the user's data folder (one file per install
// folder, so that it exists before the folder does and nothing found in the folder is trusted).
// It is written durably before each step that changes the machine; a run killed on the way is
// undone (before "listed") or finished (from "listed", and an uninstall's end) by the next run on
// that folder.
struct RunState
{
    // The steps in order; a run's phase is the last one begun. Removing: an uninstall whose
    // listed files are gone, ending (the entries outside, the list, the folders).
    enum Phase { Begun, Listed, Removing };

    struct SetAside
    {
        enum Kind { Changed, Keep, Foreign };
        QString path;   // where the file was
        QString backup; // where it is kept now
        // Changed: the user's version of an installed file, left as "<name>.bak"; Keep: a file
        // of the keep list, put back over the new one after unpacking; Foreign: a file no
        // install put there, put back by the uninstall.
        Kind kind = Changed;
    };

    QString folder;
    QString createdRoot; // the outermost folder the run creates (empty: none), removed by undo
    bool update = false;
    Phase phase = Begun;
    Product product;
    QString programName;
    QString installerFolder, archive; // where setup and the archive of the run are
    bool shortcut = true;
    bool menu = true;
    bool autostart = false;
    int createdParents = 0; // folders above `folder` that the run creates (within createdRoot)
    std::vector<SetAside> setAside;
};

namespace runplace {
class HeldLock;
} // namespace runplace

// A journal is found by the folder itself, not by how it is spelled: its name comes from the
// folder with every link of its existing part resolved, so that two spellings of one folder
// (through a link) share one journal and one lock, and the name stays the same when the run
// creates the folder.
class RunJournal
{
public:
    explicit RunJournal(const QString& folder);

    // Where the journals and locks live.
    static QString store();
    // Makes the store; throws std::runtime_error naming a store folder that is a link or
    // another user's.
    static void makeStore();
    // The file name (without folder) of the folder's journal or lock, ".run" or ".lock".
    static QString fileName(const QString& folder, const char* suffix);

    // The journal's full path.
    QString file() const;
    bool exists() const;
    // Reads the journal of the folder this journal was made for. False when there is none.
    // Throws std::runtime_error naming the journal, before anything is changed, when it cannot
    // be trusted: its folders or the file are a link or another user's, it is damaged, it names
    // another install folder, a created folder that is not the folder or one above it, or a
    // path outside the folder.
    bool load(RunState& state) const;
    // Durable; throws std::runtime_error "Unable to create file ...".
    void save(const RunState& state) const;
    // The journal and the temporary files its writers left, and its companions.
    void remove() const;
    // The name (without folder) of a file kept beside the journal, gone with it ("<journal>.list":
    // run/ListCopy.h).
    QString companion(const char* suffix) const { return m_name + QLatin1String(suffix); }

private:
    QString m_folder;
    QString m_name;
};

// One run at a time per install folder: held while a run works on it, released on exit. The
// system releases the lock when its process ends in any way, so a lock file left by a killed
// run (empty or not) is simply taken over. The lock file goes with the run that held it,
// and the store with the last lock when it holds nothing else.
class RunLock
{
public:
    explicit RunLock(const QString& folder);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    bool acquired() const { return m_lock != nullptr; }
    // Why the lock cannot be had at all, naming its file (a link or another user's file there,
    // or a store folder that is not the user's own); empty when it is taken or merely held by
    // another run.
    QString problem() const { return m_problem; }

private:
    std::unique_ptr<runplace::HeldLock> m_lock;
    QString m_problem;
};
