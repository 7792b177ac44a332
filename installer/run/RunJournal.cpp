/*
 * Keeps the state of an install run in a text file outside the install folder, where a later run
 * can load it, and holds a lock file beside it while a run works. Both files are named after a
 * hash of the resolved folder, so different spellings of one folder lead to the same files. Saving
 * writes a header and one line per field; loading reads them back and refuses a journal whose
 * paths do not fit the folder it was asked for. The store's folders are checked before they are
 * used, and the end of a lock removes them when they are empty.
 */
#include "run/RunJournal.h"

#include "WriterLeftovers.h"
#include "manifest/Manifest.h"
#include "run/RunPlace.h"
#include "unzip/OutputSink.h"
#include "unzip/OwnFiles.h"
#include "unzip/archive/NamePolicy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>

namespace {

// Loading accepts only a file that starts with exactly this line, so changing it makes the
// journals already written count as damaged.
const char kHeader[] = "kvsetup-run 1";

// The folder as the system finds it: the part that exists with every link resolved, then the
// rest as given. Letter case set aside: at worst two folders of one spelling share a lock, and a
// journal names its folder exactly.
QString resolved(const QString& folder)
{
    QString existing =
        QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(folder).absoluteFilePath()));
    QString rest;
    // With /data a link to /mnt/d and /data/app/x not there yet, existing climbs to /data while
    // rest grows to /app/x, and the result is /mnt/d/app/x.
    for (;;) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty())
            return QDir::cleanPath(canonical + rest).toLower();
        const QString parent = QFileInfo(existing).absolutePath();
        // The root is its own parent. Without this stop the loop would not end where even the root
        // is missing, such as a drive that is not there.
        if (parent == existing)
            return QDir::cleanPath(existing + rest).toLower();
        rest = u'/' + QFileInfo(existing).fileName() + rest;
        existing = parent;
    }
}

QString folderKey(const QString& folder)
{
    // 24 hex digits are the first 12 bytes of the hash. Another length, or a change in resolved,
    // would look for existing journals and locks under new names and miss them.
    return QString::fromLatin1(
        QCryptographicHash::hash(resolved(folder).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(24));
}

// Why the store's folders cannot be trusted, naming the one at fault; empty when they can (or
// are not there yet).
QString storeProblem()
{
    const QString runs = RunJournal::store();
    for (const QString& folder : {QFileInfo(runs).absolutePath(), runs}) {
        // exists follows a link and so reports one without a target as missing; isSymLink keeps
        // such a link in the check.
        if (!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink())
            continue;
        const QString why = runplace::folderProblem(folder);
        if (!why.isEmpty())
            return QStringLiteral("The folder \"%1\" of setup's journals cannot be used: %2.")
                .arg(QDir::toNativeSeparators(folder), why);
    }
    return QString();
}

std::unique_ptr<unpack::OutputSink> openStore()
{
    auto sink = unpack::makeOutputSink();
    QString root = QDir::toNativeSeparators(RunJournal::store());
    if (!sink->openRoot(root.toStdString()))
        return nullptr;
    return sink;
}

// A path below the install folder as setup itself writes it: relative, '/'-separated, no empty,
// "." or ".." part.
bool isInside(const QString& path)
{
    // A backslash separates folders on Windows but is part of a name elsewhere, so a path with one
    // is refused everywhere.
    return !path.contains(u'\\') && path != QLatin1String(".") && manifest::isSafePath(path);
}

// A name joined to the install folder ("/bin/prog", on Windows also "\\prog.exe"): empty, or a
// separator and a path inside.
bool isJoinedInside(const QString& name)
{
    // The joining separator is cut off first: "/bin/prog" is tested as "bin/prog". Only Windows
    // turns backslashes into slashes here, so elsewhere "\a\b" keeps its second one and is
    // refused.
    return name.isEmpty() || ((name.startsWith(u'/') || name.startsWith(u'\\')) &&
                              isInside(QDir::fromNativeSeparators(name.mid(1))));
}

QString parentOf(const QString& path)
{
    // A file directly in the install folder has no slash and gets an empty parent, so two such
    // files count as lying side by side.
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

// Why a journal read from the store cannot be followed for `folder`, or nothing.
QString untrusted(const RunState& s, const QString& folder)
{
    if (s.folder.isEmpty() || !QDir::isAbsolutePath(s.folder))
        return QStringLiteral("it is damaged");
    // Compared by key, so the same folder spelled differently or reached through a link is
    // accepted.
    if (folderKey(s.folder) != folderKey(folder))
        return QStringLiteral("it names another install folder, \"%1\"").arg(s.folder);
    if (!s.createdRoot.isEmpty()) {
        const QString own = QDir::cleanPath(QDir::fromNativeSeparators(s.folder));
        const QString created = QDir::cleanPath(QDir::fromNativeSeparators(s.createdRoot));
        // The slash added to created keeps "/opt/app" from counting as a folder above "/opt/app2".
        // A root such as "/" already ends in a slash and needs the last test.
        const bool above = created == own || own.startsWith(created + u'/') ||
                           (created.endsWith(u'/') && own.startsWith(created));
        // The slashes left after the created part must match the recorded number: "/opt/a/b" with
        // "/opt/a" created leaves "/b", so 1 is expected, and 0 when both are the same folder.
        if (!above || s.createdParents < 0 ||
            QStringView(own).mid(created.size()).count(u'/') != s.createdParents)
            return QStringLiteral("it names \"%1\" as a folder the run created, which is not the "
                                  "install folder or one above it")
                .arg(s.createdRoot);
    } else if (s.createdParents != 0) {
        return QStringLiteral("it is damaged");
    }
    for (const RunState::SetAside& a : s.setAside) {
        for (const QString& path : {a.path, a.backup}) {
            if (!isInside(path))
                return QStringLiteral("it names \"%1\", outside the install folder").arg(path);
        }
        // The backup has to be another name in the same folder. The kind was cast from a number in
        // the file, so its range is checked here; Changed and Foreign must therefore stay the
        // first and last values of the enum.
        if (parentOf(a.path) != parentOf(a.backup) || a.path == a.backup ||
            a.kind < RunState::SetAside::Changed || a.kind > RunState::SetAside::Foreign)
            return QStringLiteral("it names \"%1\" as kept elsewhere than beside it").arg(a.path);
    }
    for (const QString& name : {s.product.linkName, s.product.iconName}) {
        if (!isJoinedInside(name))
            return QStringLiteral("it names \"%1\", outside the install folder").arg(name);
    }
    if (!s.programName.isEmpty() && !isInside(s.programName))
        return QStringLiteral("it names \"%1\", outside the install folder").arg(s.programName);
    if (!s.programName.isEmpty() && s.programName.contains(u'/'))
        return QStringLiteral("it names \"%1\" as setup's copy").arg(s.programName);
    return QString();
}

QString escaped(QString text)
{
    // Backslashes are doubled first, or those added for line breaks and tabs would be doubled too
    // and come back as a backslash and a letter. A bare tab or line break in a value would split
    // its line on loading.
    return text.replace(u'\\', QLatin1String("\\\\"))
        .replace(u'\n', QLatin1String("\\n"))
        .replace(u'\t', QLatin1String("\\t"));
}

QString unescaped(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // After a backslash, n and t stand for line break and tab and another character for
        // itself, so a doubled backslash gives one. A single backslash at the very end has nothing
        // to escape and is kept.
        if (text[i] == u'\\' && i + 1 < text.size()) {
            const QChar c = text[++i];
            out += c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

QString RunJournal::store()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kestrovane-setup/runs");
}

void RunJournal::makeStore()
{
    // Checked before mkpath, so that nothing is made below a folder that cannot be used.
    QString problem = storeProblem();
    if (problem.isEmpty() && !QDir().mkpath(store()))
        problem =
            QStringLiteral("Unable to create folder \"%1\"").arg(QDir::toNativeSeparators(store()));
    if (problem.isEmpty())
        problem = storeProblem(); // made just now: by us, unless someone was quicker
    if (!problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
}

QString RunJournal::fileName(const QString& folder, const char* suffix)
{
    return folderKey(folder) + QString::fromLatin1(suffix);
}

RunJournal::RunJournal(const QString& folder) : m_folder(folder), m_name(fileName(folder, ".run"))
{
}

QString RunJournal::file() const
{
    return store() + u'/' + m_name;
}

bool RunJournal::exists() const
{
    const QFileInfo info(file());
    // A link without a target counts as well. Nothing is read, so load may still refuse what is
    // reported here.
    return info.exists() || info.isSymLink();
}

// False means that there is no store or no journal; one that cannot be followed is an error.
// Fields are filled in before they are judged, so s may hold part of a refused journal. It should
// come in fresh: set-aside files are added to those already in it, and a field without a line
// keeps its value.
bool RunJournal::load(RunState& s) const
{
    const QString shown = QDir::toNativeSeparators(file());
    const QString problem = storeProblem();
    if (!problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    // Opening the store would create it, and merely looking for a journal should not.
    if (!QFileInfo(store()).isDir())
        return false;
    const std::unique_ptr<unpack::OutputSink> sink = openStore();
    std::string bytes;
    // A store that cannot be opened counts as Foreign, since Missing would report that there is no
    // journal.
    const unpack::TextRead read =
        sink ? sink->readText(m_name.toStdString(), bytes) : unpack::TextRead::Foreign;
    if (read == unpack::TextRead::Missing)
        return false;
    if (read == unpack::TextRead::Foreign)
        unpack::failJournal(shown.toStdString(), "it is not a plain file of this user's");
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty() || lines.first() != QLatin1String(kHeader))
        unpack::failJournal(shown.toStdString(), "it is damaged");
    for (const QString& line : lines.mid(1)) {
        // Split before unescaping, while the only bare tabs are the separators. A missing column
        // reads as empty through value(), so a short line does not reach past the end.
        const QStringList f = line.split(u'\t');
        const QString k = f.value(0);
        const QString v = unescaped(f.value(1));
        // A key that matches none of these is skipped without an error, and an unknown phase reads
        // as Begun.
        if (k == QLatin1String("folder"))
            s.folder = v;
        else if (k == QLatin1String("created"))
            s.createdRoot = v;
        else if (k == QLatin1String("update"))
            s.update = v == QLatin1String("1");
        else if (k == QLatin1String("phase"))
            s.phase = v == QLatin1String("listed")     ? RunState::Listed
                      : v == QLatin1String("removing") ? RunState::Removing
                                                       : RunState::Begun;
        else if (k == QLatin1String("app"))
            s.product.appName = v;
        else if (k == QLatin1String("company"))
            s.product.companyName = v;
        else if (k == QLatin1String("link"))
            s.product.linkName = v;
        else if (k == QLatin1String("version"))
            s.product.version = v;
        else if (k == QLatin1String("program"))
            s.programName = v;
        else if (k == QLatin1String("shortcut"))
            s.shortcut = v == QLatin1String("1");
        else if (k == QLatin1String("menu"))
            s.menu = v == QLatin1String("1");
        else if (k == QLatin1String("autostart"))
            s.autostart = v == QLatin1String("1");
        else if (k == QLatin1String("icon"))
            s.product.iconName = v;
        else if (k == QLatin1String("site"))
            s.product.siteUrl = v;
        else if (k == QLatin1String("parents"))
            s.createdParents = v.toInt();
        else if (k == QLatin1String("installer"))
            s.installerFolder = v;
        else if (k == QLatin1String("archive"))
            s.archive = v;
        else if (k == QLatin1String("aside") && f.size() == 4)
            s.setAside.push_back({v, unescaped(f.value(2)),
                                  static_cast<RunState::SetAside::Kind>(f.value(3).toInt())});
        else if (k == QLatin1String("aside"))
            unpack::failJournal(shown.toStdString(), "it is damaged");
    }
    // Done after the last line because the checks compare fields with each other, such as the
    // created folder with the install folder, in whatever order they were read.
    const QString why = untrusted(s, m_folder);
    if (!why.isEmpty())
        unpack::failJournal(shown.toStdString(), why.toStdString());
    return true;
}

void RunJournal::save(const RunState& s) const
{
    // The keys below must match those in load: a key renamed on one side only would be skipped
    // there, and its field would keep its default.
    QStringList lines{QString::fromLatin1(kHeader)};
    const auto add = [&lines](const char* k, const QString& v) {
        lines << QString::fromLatin1(k) + u'\t' + escaped(v);
    };
    add("folder", s.folder);
    add("created", s.createdRoot);
    add("update", s.update ? QStringLiteral("1") : QStringLiteral("0"));
    add("phase", s.phase == RunState::Listed     ? QStringLiteral("listed")
                 : s.phase == RunState::Removing ? QStringLiteral("removing")
                                                 : QStringLiteral("begun"));
    add("app", s.product.appName);
    add("company", s.product.companyName);
    add("link", s.product.linkName);
    add("version", s.product.version);
    add("program", s.programName);
    add("shortcut", s.shortcut ? QStringLiteral("1") : QStringLiteral("0"));
    add("menu", s.menu ? QStringLiteral("1") : QStringLiteral("0"));
    add("autostart", s.autostart ? QStringLiteral("1") : QStringLiteral("0"));
    add("icon", s.product.iconName);
    add("site", s.product.siteUrl);
    add("parents", QString::number(s.createdParents));
    add("installer", s.installerFolder);
    add("archive", s.archive);
    // The tabs between the four columns stay unescaped because load splits at them. The kind is
    // stored as its number, so the order of the enum is part of the file format.
    for (const RunState::SetAside& a : s.setAside)
        lines << QStringLiteral("aside\t") + escaped(a.path) + u'\t' + escaped(a.backup) + u'\t' +
                     QString::number(static_cast<int>(a.kind));
    makeStore();
    // Written as the unpacker writes its journal: "<name>.new", made durable, renamed over the
    // name; a link found at either name is replaced, never written through.
    const std::unique_ptr<unpack::OutputSink> sink = openStore();
    if (!sink ||
        !sink->writeTextDurably(m_name.toStdString(), (lines.join(u'\n') + u'\n').toStdString()))
        throw std::runtime_error(QStringLiteral("Unable to create file \"%1\"")
                                     .arg(QDir::toNativeSeparators(file()))
                                     .toStdString());
}

void RunJournal::remove() const
{
    // Without a usable store there is nothing to remove, and opening a missing one would create
    // it. Problems are not reported here.
    if (!storeProblem().isEmpty() || !QFileInfo(store()).isDir())
        return;
    if (const std::unique_ptr<unpack::OutputSink> sink = openStore()) {
        // The journal goes first: a run killed between these steps leaves stray files without a
        // journal, not a journal whose copy of the list is gone.
        sink->remove(m_name.toStdString());
        sink->remove(m_name.toStdString() + ".new");
        const std::string list = companion(".list").toStdString();
        sink->remove(list);
        sink->remove(unpack::ownTemporary(list));
    }
    // The writer of earlier versions left "<name>.XXXXXX" when killed; this folder's are ours.
    writerleftovers::remove(file(), 0);
}

RunLock::RunLock(const QString& folder)
{
    const QString file = RunJournal::store() + u'/' + RunJournal::fileName(folder, ".lock");
    // A second try when the store went between making it and locking: another run's end
    // removes it when it is empty.
    for (int attempt = 0; attempt < 2 && !m_lock; ++attempt) {
        try {
            RunJournal::makeStore();
        } catch (const std::exception& e) {
            m_problem = QString::fromUtf8(e.what());
            return;
        }
        // Held returns without a problem text, unlike a lock that cannot be used.
        switch (runplace::takeLock(file, m_lock)) {
        case runplace::Take::Taken:
        case runplace::Take::Held:
            return;
        case runplace::Take::Refused:
            // With the store still there, the lock file itself was refused and another try would
            // not help. With the store gone, the loop makes it again and tries once more.
            if (QFileInfo(RunJournal::store()).isDir()) {
                m_problem = QStringLiteral("The lock \"%1\" cannot be used: it is not a plain file "
                                           "of this user's. Nothing was changed.")
                                .arg(QDir::toNativeSeparators(file));
                return;
            }
        }
    }
}

RunLock::~RunLock()
{
    // A run that did not get the lock leaves the store alone.
    if (!m_lock)
        return;
    // Released before the folders are removed, because this run's own lock file would keep the
    // store from being empty.
    m_lock.reset();
    // Only empty folders go: another run's lock or journal keeps them.
    const QString store = RunJournal::store();
    // rmdir fails on a folder that is not empty, so the outer folder is tried only once the store
    // is gone.
    if (QDir().rmdir(store))
        QDir().rmdir(QFileInfo(store).absolutePath());
}
