/*
 * Turns folders of .desktop files into Program records. The walk in readFolder goes depth first,
 * reads each candidate through entryfile and hands its keys to toProgram, which filters the entry
 * and fills the record with the help of parseExec. One Context runs through the whole walk, so IDs
 * and folders seen under an earlier root still count under a later one, and the order of the
 * folder list is the order of precedence. That list has the form applicationFolders builds, and
 * the locale list the form localesFrom builds.
 */
#include "catalog/DesktopEntries.h"

#include "catalog/EntryFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace desktopentries {

namespace {

// Deeper trees are no menu a system installs; the limit also ends any loop the visited set
// could miss.
constexpr int maxDepth = 10;

// These paths follow the Linux rules on every system, so a drive letter is not absolute here.
bool isAbsolute(const QString& path)
{
    return path.startsWith(u'/');
}

// A missing key reads as an empty string and so as false. The comparison is exact: "True" or "1"
// is false too.
bool isTrue(const entryfile::Keys& keys, const QString& key)
{
    return keys.value(key) == u"true";
}

bool intersects(const QStringList& a, const QStringList& b)
{
    for (const QString& s : a) {
        if (b.contains(s))
            return true;
    }
    return false;
}

// The characters a backslash escapes inside double quotes; before others it is kept.
bool isQuotedEscape(QChar c)
{
    return c == u'"' || c == u'`' || c == u'$' || c == u'\\';
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

// The first three members refer to the arguments of read, so a Context must not outlive that call.
// The containers below them gather results over every root folder.
struct Context
{
    const QStringList& desktops;
    const QStringList& locales;
    const std::function<bool(const QString&)>& found;
    std::vector<Program> programs;
    QSet<QString> ids;
    QSet<QString> visited;
};

// Expects p.file to be set, because %k in Exec expands to it. On false p may be half filled and
// has to be thrown away, as readFolder does.
bool toProgram(const entryfile::Keys& keys, const Context& context, Program& p)
{
    using namespace entryfile;
    if (keys.value(QStringLiteral("Type")) != u"Application" ||
        isTrue(keys, QStringLiteral("Hidden")) || isTrue(keys, QStringLiteral("NoDisplay")))
        return false;
    const QString tryExec = unescape(keys.value(QStringLiteral("TryExec")));
    if (!tryExec.isEmpty() && !context.found(tryExec))
        return false;
    // With no current desktop, an entry that has OnlyShowIn is dropped, while one with NotShowIn
    // stays, since nothing intersects an empty list.
    const QStringList onlyShowIn = splitList(keys.value(QStringLiteral("OnlyShowIn")));
    if (!onlyShowIn.isEmpty() && !intersects(context.desktops, onlyShowIn))
        return false;
    if (intersects(context.desktops, splitList(keys.value(QStringLiteral("NotShowIn")))))
        return false;
    // Name and icon have to be filled before Exec is parsed: %c and %i insert them.
    p.name = unescape(localized(keys, QStringLiteral("Name"), context.locales));
    if (p.name.isEmpty())
        return false;
    p.icon = unescape(keys.value(QStringLiteral("Icon")));
    p.dbusActivatable = isTrue(keys, QStringLiteral("DBusActivatable"));
    // Exec is escaped twice, and the string layer must go first. Written "\\$5" with its quotes,
    // it becomes "\$5" here, and parseExec then reads the argument $5.
    const QString exec = unescape(keys.value(QStringLiteral("Exec")));
    if (!parseExec(exec, p.name, p.icon, p.file, p.program, p.arguments)) {
        // Activated over D-Bus, the entry needs no command line.
        if (!p.dbusActivatable)
            return false;
        p.program.clear();
        p.arguments.clear();
    }
    p.genericName = unescape(localized(keys, QStringLiteral("GenericName"), context.locales));
    p.keywords = splitList(localized(keys, QStringLiteral("Keywords"), context.locales));
    p.workingFolder = unescape(keys.value(QStringLiteral("Path")));
    p.terminal = isTrue(keys, QStringLiteral("Terminal"));
    return true;
}

// Subfolder names build up the ID: kde/foo.desktop under a root gets the prefix "kde-" and becomes
// kde-foo.desktop. Roots start at depth 0 with no prefix.
void readFolder(const QString& folder, const QString& idPrefix, int depth, Context& context)
{
    // A symlinked folder may lead back up the tree, or to a folder read already.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // The canonical path is empty when the folder does not exist, so a missing root is passed over
    // without an error.
    if (canonical.isEmpty() || context.visited.contains(canonical))
        return;
    context.visited.insert(canonical);
    // Sorting by name gives a stable result and settles clashes inside one root: folder a comes
    // before file a-b.desktop, so a/b.desktop takes the ID a-b.desktop first.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (entry.isDir()) {
            if (depth < maxDepth)
                readFolder(entry.filePath(), idPrefix + name + u'-', depth + 1, context);
            continue;
        }
        if (!name.endsWith(QLatin1String(".desktop")))
            continue;
        // The first file of an ID hides the later ones, whatever it holds.
        const QString id = idPrefix + name;
        if (context.ids.contains(id))
            continue;
        // Recorded before the size, read and filter checks. If it came after them, a user's copy
        // with Hidden=true would no longer suppress the system entry of the same ID.
        context.ids.insert(id);
        // Spares opening an oversized file; readGroup checks again, as the size may have changed
        // since the listing.
        if (entry.size() > entryfile::maxFileSize)
            continue;
        entryfile::Keys keys;
        if (!entryfile::readGroup(entry.filePath(), keys))
            continue;
        Program p;
        p.id = id;
        p.file = entry.filePath();
        if (toProgram(keys, context, p))
            context.programs.push_back(std::move(p));
    }
}

} // namespace

// The user's folder goes first so that its entries override those of the system.
QStringList applicationFolders(const QString& home, const QString& xdgDataHome,
                               const QString& xdgDataDirs)
{
    QStringList roots;
    if (isAbsolute(xdgDataHome))
        roots.append(xdgDataHome);
    else if (isAbsolute(home))
        roots.append(home + QLatin1String("/.local/share"));
    QStringList dirs = xdgDataDirs.split(u':', Qt::SkipEmptyParts);
    // The defaults replace only a value without any parts. A value of relative parts alone, such
    // as "share", adds no system folder.
    if (dirs.isEmpty())
        dirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    for (const QString& dir : std::as_const(dirs)) {
        if (isAbsolute(dir))
            roots.append(dir);
    }
    QStringList folders;
    for (const QString& root : std::as_const(roots)) {
        // Cleaning makes "/usr/share" and "/usr/share/" yield the same text, which the duplicate
        // test relies on.
        const QString folder = QDir::cleanPath(root + QLatin1String("/applications"));
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

QStringList localesFrom(const QString& lcMessages, const QString& lang)
{
    const QString value = lcMessages.isEmpty() ? lang : lcMessages;
    // The modifier is cut off first because it follows the codeset. In "de_DE.UTF-8@euro" the '@'
    // is at 11, leaving "de_DE.UTF-8"; the dot at 5 then leaves "de_DE". Truncating at the dot
    // first would lose "euro".
    const qsizetype at = value.indexOf(u'@');
    const QString modifier = at < 0 ? QString() : value.mid(at + 1);
    QString rest = at < 0 ? value : value.left(at);
    const qsizetype dot = rest.indexOf(u'.');
    if (dot >= 0)
        rest.truncate(dot);
    const qsizetype underscore = rest.indexOf(u'_');
    const QString language = underscore < 0 ? rest : rest.left(underscore);
    const QString country = underscore < 0 ? QString() : rest.mid(underscore + 1);
    // Tested after the codeset is gone, so "C.UTF-8" counts as C. An empty list makes localized
    // use the plain keys.
    if (language.isEmpty() || language == u"C" || language == u"POSIX")
        return {};
    QStringList locales;
    if (!country.isEmpty() && !modifier.isEmpty())
        locales.append(language + u'_' + country + u'@' + modifier);
    if (!country.isEmpty())
        locales.append(language + u'_' + country);
    if (!modifier.isEmpty())
        locales.append(language + u'@' + modifier);
    locales.append(language);
    return locales;
}

// Scans once, collecting characters in word and closed words in words. For foo --x="a b" %U it
// yields the program foo and one argument, --x=a b. The outputs are written only on success.
bool parseExec(const QString& exec, const QString& name, const QString& icon, const QString& file,
               QString& program, QStringList& arguments)
{
    QStringList words;
    QString word;
    bool inWord = false; // a character or a pair of quotes makes a word, even an empty one
    QChar quote;         // the open quote, null outside quotes
    const qsizetype n = exec.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = exec[i];
        // Handled ahead of the quote states, so field codes expand inside quotes too. The inserted
        // text is not scanned again: a name with blanks stays within one argument.
        if (c == u'%') {
            if (i + 1 == n)
                return false;
            const QChar code = exec[++i];
            switch (code.unicode()) {
            case '%':
                word += u'%';
                inWord = true;
                break;
            case 'c':
                word += name;
                inWord = true;
                break;
            case 'k':
                word += file;
                inWord = true;
                break;
            // An open quote has already set inWord, so a quoted %i is dropped as well.
            case 'i':
                // Only a word of its own becomes the two arguments; inside a word it is dropped.
                if (!inWord && (i + 1 == n || isBlank(exec[i + 1])) && !icon.isEmpty())
                    words << QStringLiteral("--icon") << icon;
                break;
            // These leave inWord alone: a bare %U makes no argument, but a quoted "%f" makes an
            // empty one.
            case 'f':
            case 'F':
            case 'u':
            case 'U':
            case 'd':
            case 'D':
            case 'n':
            case 'N':
            case 'v':
            case 'm':
                // The launcher starts programs without files; these expand to nothing.
                break;
            default:
                return false;
            }
            continue;
        }
        if (quote == u'"') {
            if (c == u'"')
                quote = QChar();
            else if (c == u'\\' && i + 1 < n && isQuotedEscape(exec[i + 1]))
                word += exec[++i];
            else
                word += c;
            continue;
        }
        // Single quotes know no escapes; a backslash between them is an ordinary character.
        if (quote == u'\'') {
            if (c == u'\'')
                quote = QChar();
            else
                word += c;
            continue;
        }
        if (isBlank(c)) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            inWord = true;
        } else if (c == u'\\' && i + 1 < n) {
            word += exec[++i];
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (!quote.isNull())
        return false;
    if (inWord)
        words.append(word);
    // An empty first word, as from "" at the start, names no program.
    if (words.isEmpty() || words.front().isEmpty())
        return false;
    program = words.takeFirst();
    arguments = words;
    return true;
}

std::vector<Program> read(const QStringList& folders, const QStringList& desktops,
                          const QStringList& locales,
                          const std::function<bool(const QString&)>& found)
{
    // The initializers go by position, and desktops and locales share a type: swapping them would
    // still compile.
    Context context{desktops, locales, found, {}, {}, {}};
    for (const QString& folder : folders)
        readFolder(folder, QString(), 0, context);
    // A member is not moved implicitly on return, so without std::move the vector would be copied.
    return std::move(context.programs);
}

bool executableFound(const QString& program)
{
    if (program.isEmpty())
        return false;
    // This asks the system it runs on, so its own idea of an absolute path counts.
    const QFileInfo info(program);
    // A folder can carry the execute permission too, hence the isFile test.
    if (info.isAbsolute())
        return info.isFile() && info.isExecutable();
    // A relative path is no name to look up on PATH.
    if (program.contains(u'/'))
        return false;
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace desktopentries
