#pragma once

#include "setupinfo/Product.h"

#include <QLockFile>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The journal of one install or update run, kept in the user's data folder (one file per install
// folder, so that it exists before the folder does and nothing found in the folder is trusted).
// It is written durably before each step that changes the machine; a run killed on the way is
// undone (before "listed") or finished (from "listed") by the next run on that folder.
struct RunState
{
    // The steps in order; a run's phase is the last one begun.
    enum Phase { Begun, Listed };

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
    int createdParents = 0; // folders above `folder` that the run creates (within createdRoot)
    std::vector<SetAside> setAside;
};

class RunJournal
{
public:
    explicit RunJournal(const QString& folder);

    // Where the journals and locks live.
    static QString store();

    bool exists() const;
    // False for a missing or unreadable journal.
    bool load(RunState& state) const;
    // Durable; throws std::runtime_error "Unable to create file ...".
    void save(const RunState& state) const;
    void remove() const;

private:
    QString m_file;
};

// One run at a time per install folder: held while a run works on it, released on exit (also
// when the process is killed: a lock whose process is gone is taken over).
// The store goes with the last lock when it holds nothing else.
class RunLock
{
public:
    explicit RunLock(const QString& folder);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    bool acquired() const { return m_acquired; }

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_acquired = false;
};
