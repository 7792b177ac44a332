/*
 * Keeps install records in a per-user INI file, writes desktop shortcuts, and starts programs or
 * opens documents on POSIX systems. For a record, the key path becomes a section, the value name
 * an entry name and the value a quoted string; readRecord repeats the first two conversions and
 * undoes the third, so writer and reader must change together. Shortcuts go through desktopEntry,
 * whose text the applications menu uses too. Opening is split into a decision, which may wait for
 * another process, and the act itself, so that the variants ending in Later can move just the
 * decision to a pool thread.
 */
#include "PosixPlatform.h"

#include "IniFile.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Takes an unsigned char because the bytes of UTF-8 letters, 0x80 and up, would be negative in a
// signed char and count as control characters.
bool isControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// Always two upper-case digits: '=' is 0x3D and becomes "%3D".
void appendEscaped(std::string& out, unsigned char c)
{
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 0x0F];
}

// Percent escapes for what the INI text cannot hold as it stands.
std::string percentEncode(const std::string& s, bool (*needs)(const std::string&, std::size_t))
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The percent sign is escaped whatever needs says; otherwise a literal "%41" would come
        // back as "A". The callback gets the whole text and the position because some characters
        // matter only at the ends.
        if (c == '%' || isControl(c) || (needs && needs(s, i)))
            appendEscaped(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentDecode(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A percent sign without two hex digits after it stays as it is, so decoding cannot fail.
        // In "a%0Ab" the digits give 0 * 16 + 10, a line feed.
        if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Only s is folded, and only its ASCII letters, so prefix must be given in lower case.
bool startsWithNoCase(const std::string& s, const char* prefix)
{
    std::size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= s.size())
            return false;
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The type tags of exported registry files; a value that starts with one holds another type.
bool hasOtherTypeTag(const std::string& s)
{
    if (startsWithNoCase(s, "dword:") || startsWithNoCase(s, "qword:") ||
        startsWithNoCase(s, "hex:"))
        return true;
    if (!startsWithNoCase(s, "hex("))
        return false;
    // Starts behind the four characters of "hex(". In "hex(7):" the scan stops at 5 and finds
    // "):", so it is a tag; "hex():" has no digit and stays an ordinary string.
    std::size_t i = 4;
    while (i < s.size() && hexDigit(s[i]) >= 0)
        ++i;
    return i > 4 && s.compare(i, 2, "):") == 0;
}

// Texts the string-value escape is needed for: line breaks and other control characters (a tab
// is kept as it is), and texts that would read as the escape or as another type.
bool needsEscapedForm(const std::string& s)
{
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c != '\t' && isControl(c))
            return true;
    }
    // Any text starting with "hex(" is escaped, complete tag or not, which covers everything
    // hasOtherTypeTag would refuse on reading.
    return startsWithNoCase(s, "sz:") || startsWithNoCase(s, "dword:") ||
           startsWithNoCase(s, "qword:") || startsWithNoCase(s, "hex:") ||
           startsWithNoCase(s, "hex(");
}

// The store's text for an INI file: a comment heading that says what the file is.
const char storeHeading[] =
    "; Install records of the setup program, one section per key and one entry per value.\r\n";

// Creates the store file readable by the user alone before the first write; the atomic rewrite
// keeps the mode of the file it replaces.
void prepareStoreFile(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    // O_EXCL makes the call fail when the file exists, so the heading is written just once, into a
    // new file; an existing one goes on to the mode check below.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const ssize_t n = ::write(fd, storeHeading, sizeof storeHeading - 1);
        (void)n;
        ::close(fd);
        return;
    }
    struct stat st = {};
    // The mask 077 tests the rights of group and others. A file with mode 0644 is cut to 0600
    // before new records go into it.
    if (::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::chmod(path.constData(), st.st_mode & 0700);
}

bool nameNeedsEscape(const std::string& s, std::size_t i)
{
    const char c = s[i];
    // In INI text '=' ends the name, and a leading ';' or '[' would start a comment or a section.
    // Blanks count just at the ends, so " a=b c" becomes "%20a%3Db c".
    if (c == '=')
        return true;
    if (i == 0 && (c == ';' || c == '['))
        return true;
    return c == ' ' && (i == 0 || i + 1 == s.size());
}

// Escapes of the desktop-entry string type; false for a character the format cannot carry.
bool appendEntryString(QString& out, const QString& s, bool blanksAtEnds)
{
    // On a refusal out keeps what was appended so far, so callers must drop it. The blank test
    // looks at the ends of s, not of out, which may already hold earlier lines.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
        else if (blanksAtEnds && c == u' ' && (i == 0 || i + 1 == s.size()))
            out += QLatin1String("\\s");
        else
            out += c;
    }
    return true;
}

} // namespace

namespace posix {

QString recordStoreFile()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Relative values are to be ignored by the XDG rules.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QLatin1String("/.config");
    return base + QLatin1String("/kestrovane-setup/install-records.ini");
}

QString storeSection(const std::string& keyPath)
{
    // The key path starts at the root of the user's hive: a leading separator changes nothing.
    std::size_t start = 0;
    while (start < keyPath.size() && keyPath[start] == '\\')
        ++start;
    // A path of nothing but separators means the root itself and gets a section named by one
    // backslash instead of an empty name.
    if (start == keyPath.size())
        return QStringLiteral("\\");
    return fromUtf8(percentEncode(keyPath.substr(start), nullptr));
}

std::string storeName(const std::string& name)
{
    // The default (unnamed) value: a lone "%" is nothing that the escapes can produce.
    if (name.empty())
        return "%";
    return percentEncode(name, nameNeedsEscape);
}

// A plain value is stored as it is between quotes, while a line feed in "a\nb" gives "sz:a%0Ab". A
// value that itself starts with "sz:" is escaped as well, or reading would take its first three
// characters for the tag.
std::string storeString(const std::string& value)
{
    // Quotes keep blanks at the ends; reading removes them again.
    if (needsEscapedForm(value))
        return "\"sz:" + percentEncode(value, nullptr) + '"';
    return '"' + value + '"';
}

// Expects the text with its quotes already removed. An untagged text is taken literally, percent
// signs included, because storeString encodes only behind "sz:". On false the caller's value is
// left untouched.
bool parseStoredString(const std::string& stored, std::string& value)
{
    if (startsWithNoCase(stored, "sz:")) {
        value = percentDecode(stored.substr(3));
        return true;
    }
    if (hasOtherTypeTag(stored))
        return false;
    value = stored;
    return true;
}

QString desktopLocation()
{
    const QString home = QDir::homePath();
    // Qt also answers <home>/Desktop when nothing is configured, so that answer cannot be told
    // from a missing setting and the variable may replace it. A different configured folder wins
    // over the variable.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Qt reads user-dirs.dirs; when that names no desktop, the variable of the same name may.
    if (folder.isEmpty() || folder == home + QLatin1String("/Desktop")) {
        const QString env = qEnvironmentVariable("XDG_DESKTOP_DIR");
        if (!env.isEmpty() && QDir::isAbsolutePath(env))
            folder = env;
    }
    return folder;
}

// Quotes one argument for an Exec line; even an empty argument gives two quotes, so an empty
// result means that it was refused.
QString quoteExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    // Field codes are expanded in the whole value: a literal percent sign is doubled.
    quoted.replace(u'%', QLatin1String("%%"));
    // The entry's own escaping comes last and doubles the backslashes just added: a$b becomes
    // "a\$b" and then "a\\$b". A reader undoes the two layers in the opposite order. Blanks need
    // no escape, as the quotes stand at both ends.
    QString value;
    if (!appendEntryString(value, quoted, false))
        return {};
    return value;
}

QByteArray desktopEntry(const QString& targetPath, const QString& name, const QString& description,
                        const QString& uninstallProgram)
{
    // The last slash is kept, so /opt/app/run gives /opt/app/ and a program in the root folder
    // gives / rather than nothing.
    const qsizetype cut = targetPath.lastIndexOf(u'/');
    const QString workingFolder = cut < 0 ? QString() : targetPath.left(cut + 1);

    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=");
    if (!appendEntryString(text, name, true))
        return {};
    text += QLatin1String("\nComment=");
    if (!appendEntryString(text, description, true))
        return {};
    const QString exec = quoteExecArgument(targetPath);
    if (exec.isEmpty())
        return {};
    text += QLatin1String("\nExec=") + exec;
    if (!workingFolder.isEmpty()) {
        text += QLatin1String("\nPath=");
        if (!appendEntryString(text, workingFolder, true))
            return {};
    }
    // createMenuEntry looks for exactly this line to put the Icon line behind it; changing it here
    // alone would lose the icon. Line feeds in the fields above are escaped, so none of them can
    // imitate it.
    text += QLatin1String("\nTerminal=false\n");
    if (!uninstallProgram.isEmpty()) {
        const QString uninstall = quoteExecArgument(uninstallProgram);
        if (uninstall.isEmpty())
            return {};
        // The Actions key belongs to the main group and so stands before the new group's heading.
        // The option follows the closing quote, which makes it an argument of its own.
        text += QLatin1String("Actions=uninstall;\n\n[Desktop Action uninstall]\nName=Uninstall\n"
                              "Exec=") +
                uninstall + QLatin1String(" --uninstall\n");
    }
    return text.toUtf8();
}

QString shortcutFile(const QString& desktop, const QString& name)
{
    // A name with a separator would put the file into another folder; a NUL would cut it short.
    if (desktop.isEmpty() || name.contains(u'/') || name.contains(QChar(0)))
        return {};
    QString file = desktop;
    if (!file.endsWith(u'/'))
        file += u'/';
    return file + name + QLatin1String(".desktop");
}

} // namespace posix

bool PosixPlatform::userName(std::string& name)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit; 16384 bytes are then the first try.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry = {};
    struct passwd* result = nullptr;
    int rc;
    // ERANGE means that the buffer was too small for the user's entry. It doubles until the call
    // succeeds or the buffer has reached 1 MiB, which bounds the loop.
    while ((rc = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result)) ==
               ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // A return code of 0 with a null result means that the user id has no entry, which is no error
    // to getpwuid_r.
    if (rc != 0 || !result || !entry.pw_name || !*entry.pw_name)
        return false;
    // pw_name points into buffer, so the text is copied before the buffer goes.
    name = entry.pw_name;
    return true;
}

namespace {

void carryOut(const posix::OpenAction& action)
{
    switch (action.kind) {
    case posix::OpenAction::Start:
        // The program gets an empty argument list and no shell sees its path, so blanks or special
        // characters in it have no effect.
        QProcess::startDetached(action.program, {});
        break;
    case posix::OpenAction::Open:
        QDesktopServices::openUrl(action.url);
        break;
    case posix::OpenAction::Nothing:
        break;
    }
}

// Runs decide off the calling thread, then then(result) on the application's thread.
template <typename T> void decideLater(std::function<T()> decide, std::function<void(T)> then)
{
    // The application waits for the pool's threads before it goes.
    QObject* app = QCoreApplication::instance();
    // The task owns both callables, since the caller has returned by the time they run. The
    // application pointer is taken here, on the calling thread.
    QThreadPool::globalInstance()->start(
        [decide = std::move(decide), then = std::move(then), app]() mutable {
            // Without an application object there is no event loop to return to, and the result is
            // dropped without calling then. The queued call runs when the application's thread
            // next handles its events.
            T result = decide();
            if (app)
                QMetaObject::invokeMethod(
                    app, [then = std::move(then), result = std::move(result)] { then(result); },
                    Qt::QueuedConnection);
        });
}

} // namespace

void PosixPlatform::shellOpen(const std::string& command)
{
    // The decision runs on the caller's thread and can hold it for some seconds while
    // desktopHandlesScheme waits for xdg-mime; shellOpenLater avoids that.
    carryOut(posix::decideShellOpen(fromUtf8(command)));
}

bool PosixPlatform::openDocument(const std::string& text)
{
    if (text.empty())
        return false;
    const QUrl url = posix::documentUrl(fromUtf8(text));
    return url.isValid() && QDesktopServices::openUrl(url);
}

void PosixPlatform::shellOpenLater(const std::string& command)
{
    // Captured by value below, because the caller's string may be gone before the pool thread
    // reads it.
    const QString text = fromUtf8(command);
    decideLater<posix::OpenAction>([text] { return posix::decideShellOpen(text); }, &carryOut);
}

void PosixPlatform::openDocumentLater(const std::string& text, std::function<void(bool)> done)
{
    if (text.empty()) {
        // An empty text is answered before this function returns, while other answers come later
        // through the event loop, so done must cope with both.
        done(false);
        return;
    }
    const QString document = fromUtf8(text);
    decideLater<QUrl>([document] { return posix::documentUrl(document); },
                      [done = std::move(done)](const QUrl& url) {
                          // Runs on the application's thread, and a refused address still reports
                          // false through done.
                          done(url.isValid() && QDesktopServices::openUrl(url));
                      });
}

bool PosixPlatform::readRecord(const std::string& keyPath, const std::string& valueName,
                               std::string& value)
{
    std::unique_ptr<TIniFile> store;
    try {
        store = std::make_unique<TIniFile>(posix::recordStoreFile().toStdString());
    } catch (const std::exception&) {
        return false; // a store that cannot be read holds no key we could open
    }
    const std::string section = posix::storeSection(keyPath).toStdString();
    // A missing section and a missing value differ: the first returns false, the second reads as
    // the empty default and returns true with an empty value.
    if (!store->SectionExists(section))
        return false;
    const std::string stored = store->ReadString(section, posix::storeName(valueName), "");
    if (!posix::parseStoredString(stored, value))
        throw std::runtime_error("Invalid registry data type: \"" + valueName + "\"");
    return true;
}

bool PosixPlatform::writeRecord(const std::string& keyPath, const std::string& valueName,
                                const std::string& value)
{
    const QString file = posix::recordStoreFile();
    const QString folder = QFileInfo(file).absolutePath();
    // An existing folder keeps its mode; the owner-only rights are set just when the folder is
    // made here.
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return false;
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }
    // Has to come before the store is opened and rewritten, because the rewrite takes over the
    // mode of the file it finds.
    prepareStoreFile(file);

    std::unique_ptr<TIniFile> store;
    try {
        store = std::make_unique<TIniFile>(file.toStdString());
    } catch (const std::exception&) {
        return false; // rewriting a store we cannot read would lose its other records
    }
    // From here on a failure throws instead of returning false, which lets the caller tell a
    // refused write from a store that could not be opened.
    try {
        store->WriteString(posix::storeSection(keyPath).toStdString(), posix::storeName(valueName),
                           posix::storeString(value));
    } catch (const std::exception&) {
        throw std::runtime_error("Failed to set data for value \"" + valueName + "\"");
    }
    return true;
}

std::string PosixPlatform::desktopFolder()
{
    return posix::desktopLocation().toStdString();
}

void PosixPlatform::createDesktopShortcut(const std::string& targetPath,
                                          const std::string& shortcutName,
                                          const std::string& description)
{
    writeShortcut(targetPath, shortcutName, description, std::string());
}

// Serves both public shortcut calls; an empty uninstallProgram leaves out the uninstall action.
// Each failure ends in a silent return, as the interface reports none.
void PosixPlatform::writeShortcut(const std::string& targetPath, const std::string& shortcutName,
                                  const std::string& description,
                                  const std::string& uninstallProgram)
{
    const QString file = posix::shortcutFile(posix::desktopLocation(), fromUtf8(shortcutName));
    if (file.isEmpty())
        return;
    const QByteArray text = posix::desktopEntry(fromUtf8(targetPath), fromUtf8(shortcutName),
                                                fromUtf8(description), fromUtf8(uninstallProgram));
    if (text.isEmpty())
        return;
    // Written whole or not at all; an existing shortcut of that name is replaced.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return;
    // Unlike the menu entry, the shortcut gets execute rights, which some file managers require
    // before they start a desktop file from the desktop.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                       QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                       QFileDevice::ExeOther);
    if (out.write(text) != text.size()) {
        out.cancelWriting();
        return;
    }
    out.commit();
}

void PosixPlatform::createDesktopShortcutWithUninstall(const std::string& targetPath,
                                                       const std::string& shortcutName,
                                                       const std::string& description,
                                                       const std::string& uninstallProgram)
{
    writeShortcut(targetPath, shortcutName, description, uninstallProgram);
}

std::unique_ptr<Platform> createPlatform()
{
    return std::make_unique<PosixPlatform>();
}

} // namespace platform
