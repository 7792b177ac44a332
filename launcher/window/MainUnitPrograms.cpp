// Installed programs: the catalog read off the window's thread and kept in step with its
// folders, the suggestion shown while typing, and Enter on a program's name or a strong
// suggestion.
#include "ui_MainUnit.h"
#include "window/MainUnit.h"

#include "IniFile.h"
#include "catalog/ProgramStarter.h"
#include "catalog/Ranking.h"
#include "console/BuiltinWords.h"
#include "console/MemoLines.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <memory>

namespace {

const char* const kUseFile = "Kestrovane.use";

// The nearest folder that exists: a folder made later shows up as a change of its parent.
QString existingFolderOf(QString folder)
{
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return QString();
        folder = parent;
    }
    return folder;
}

} // namespace

void TMainForm::startCatalog()
{
    m_uses.load(filePath(kUseFile), links());
    if (!m_services.catalog.read)
        return;
    m_catalogCheck = new QTimer(this);
    m_catalogCheck->setSingleShot(true);
    m_catalogCheck->setInterval(1000); // a burst of changes (a package install) read once
    connect(m_catalogCheck, &QTimer::timeout, this, [this] { readCatalog(); });
    m_catalogWatcher = new QFileSystemWatcher(this);
    const auto later = [this] {
        if (!m_catalogCheck->isActive())
            m_catalogCheck->start();
    };
    connect(m_catalogWatcher, &QFileSystemWatcher::directoryChanged, this, later);
    readCatalog();
}

void TMainForm::readCatalog()
{
    // Watched again each time: a folder made since is watched itself from now on.
    if (!m_catalogWatcher->directories().isEmpty())
        m_catalogWatcher->removePaths(m_catalogWatcher->directories());
    QStringList watched;
    for (const QString& folder : m_services.catalog.folders) {
        const QString existing = existingFolderOf(folder);
        if (!existing.isEmpty() && !watched.contains(existing))
            watched.append(existing);
    }
    if (!watched.isEmpty())
        m_catalogWatcher->addPaths(watched);
    const QPointer<TMainForm> self(this);
    const auto read = m_services.catalog.read;
    QThreadPool::globalInstance()->start([self, read] {
        auto programs = std::make_shared<std::vector<Program>>(read());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, programs] {
                if (self)
                    self->catalogRead(std::move(*programs));
            },
            Qt::QueuedConnection);
    });
}

void TMainForm::catalogRead(std::vector<Program> programs)
{
    m_programs = std::move(programs);
    rebuildCandidates();
}

void TMainForm::rebuildCandidates()
{
    m_candidates.clear();
    for (const QString& word : builtinwords::names())
        m_candidates.push_back({word, {}, ranking::Kind::Builtin, QStringLiteral("word:") + word});
    for (const QString& key : completionClipKeys())
        m_candidates.push_back({key, {}, ranking::Kind::Clip, QStringLiteral("clip:") + key});
    for (const Program& program : m_programs) {
        QStringList aliases = program.keywords;
        if (!program.genericName.isEmpty())
            aliases.prepend(program.genericName);
        m_candidates.push_back({program.name, aliases, ranking::Kind::Program,
                                QStringLiteral("program:") + program.id});
    }
    updateSuggestion();
}

std::optional<ranking::Match> TMainForm::bestMatch(const QString& typed) const
{
    if (typed.isEmpty() || m_candidates.empty())
        return std::nullopt;
    const std::vector<ranking::Match> matches =
        ranking::rank(typed, m_candidates, m_uses, m_services.now(), 1);
    if (matches.empty())
        return std::nullopt;
    return matches.front();
}

void TMainForm::updateSuggestion()
{
    auto* memo = m_ui->CommandMemo;
    const QString typed = MemoLines(memo).input();
    const std::optional<ranking::Match> best = bestMatch(typed.trimmed());
    QString shown;
    QString line;
    if (best && !typed.isEmpty() && typed.back() != QLatin1Char(' ')) {
        const QString& name = m_candidates[best->index].name;
        const QString word = typed.trimmed();
        // The rest of the name after what is typed; a match elsewhere in the name shows it
        // whole, after an arrow.
        if (name.size() > word.size() && name.startsWith(word, Qt::CaseInsensitive))
            shown = name.mid(word.size());
        else if (name.compare(word, Qt::CaseInsensitive) != 0)
            shown = QStringLiteral("  \u2192 ") + name;
        line = name;
    }
    memo->setSuggestion(shown, line);
}

bool TMainForm::runProgramOrSuggestion(const QString& typed)
{
    const std::optional<ranking::Match> best = bestMatch(typed);
    if (!best)
        return false;
    const ranking::Candidate& candidate = m_candidates[best->index];
    const bool exact = best->band == ranking::Band::Exact;
    if (!exact && !ranking::runsOnEnter(best->band))
        return false; // shown, but a weak match runs only when taken in with Right arrow
    // A suggestion runs from two letters on, and never one that ends the launcher: "b" and Enter
    // must not close it.
    if (!exact && (typed.size() < 2 || (candidate.kind == ranking::Kind::Builtin &&
                                        (candidate.name == QLatin1String("exit") ||
                                         candidate.name == QLatin1String("bye")))))
        return false;
    if (!exact) {
        // The full word on the line first, so that the console shows what ran.
        MemoLines(m_ui->CommandMemo).setInput(candidate.name);
    }
    recordUse(typed, candidate.key);
    if (candidate.kind != ranking::Kind::Program) {
        if (exact)
            return false; // a word or clip typed whole ran already
        ExecuteCommand(candidate.name);
        return true;
    }
    for (const Program& program : m_programs) {
        if (QStringLiteral("program:") + program.id != candidate.key)
            continue;
        startProgram(program);
        return true;
    }
    return false;
}

void TMainForm::startProgram(const Program& program)
{
    MemoLines console(m_ui->CommandMemo);
    const QString failure =
        m_services.startProgram ? m_services.startProgram(program) : catalog::start(program);
    if (!failure.isEmpty()) {
        const QString line = QStringLiteral("Failed to start: ") + program.name +
                             QStringLiteral(" (") + failure + QLatin1Char(')');
        log(line, 2);
        console.add(line);
        return;
    }
    const QString line = QStringLiteral("Starting: ") + program.name;
    log(line, 1);
    console.add(line);
    stepAsideAfterRun();
}

void TMainForm::recordUse(const QString& typed, const QString& key)
{
    m_uses.record(typed, key, m_services.now());
    try {
        m_uses.save(filePath(kUseFile), links());
        m_useWriteFailed = false;
    } catch (const std::exception& e) {
        if (!m_useWriteFailed)
            reportWriteError(QString::fromUtf8(e.what()));
        m_useWriteFailed = true;
    }
}
