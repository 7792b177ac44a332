// The POSIX side of the uninstall: removing our own desktop shortcut, deleting the install
// record from the per-user store, telling a terminal from a file or pipe, and whether a display
// server answers.
#include "PosixPlatform.h"

#include "TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>
#include <xcb/xcb.h>

namespace platform {

namespace {

QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

namespace posix {

// Two passes: the first finds the bounds of the key's section, the second copies what stays. With
// the section spelled A and the name x, the lines "[A]", "x=1", "; note", "[B]" become just "[B]",
// because a comment alone does not keep a section. A later section of the same name is left as it
// is.
std::vector<std::string> withoutRecord(const std::vector<std::string>& lines,
                                       const std::string& keyPath, const std::string& valueName)
{
    const auto trimmed = [](const std::string& s) {
        const auto first = s.find_first_not_of(" \t");
        if (first == std::string::npos)
            return std::string();
        return s.substr(first, s.find_last_not_of(" \t") - first + 1);
    };
    const auto same = [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) ==
               0;
    };
    // The length check comes first because front() and back() need a non-empty string; it also
    // keeps size() - 2 below from wrapping.
    const auto isHeader = [&](const std::string& line) {
        const std::string t = trimmed(line);
        return t.size() >= 2 && t.front() == '[' && t.back() == ']';
    };
    const std::string section = storeSection(keyPath).toStdString();
    const std::string name = storeName(valueName);

    // The first section of that name is the key, as reading takes it.
    std::size_t begin = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string t = trimmed(lines[i]);
        if (isHeader(lines[i]) && same(trimmed(t.substr(1, t.size() - 2)), section)) {
            begin = i;
            break;
        }
    }
    // Equal lines tell deleteRecord() that there is nothing to write.
    if (begin == lines.size())
        return lines;
    std::size_t end = begin + 1;
    while (end < lines.size() && !isHeader(lines[end]))
        ++end;

    std::vector<std::string> kept;
    bool otherEntries = false;
    for (std::size_t i = begin + 1; i < end; ++i) {
        const std::string t = trimmed(lines[i]);
        const auto eq = t.find('=');
        const bool entry = !t.empty() && t[0] != ';' && eq != std::string::npos;
        // Going on after a match drops duplicates of the name too, so no second value is left in
        // this section.
        if (entry && same(trimmed(t.substr(0, eq)), name))
            continue;
        // Only entries count here. Blank lines and comments are copied to kept, but go with the
        // header when no entry remains.
        otherEntries = otherEntries || entry;
        kept.push_back(lines[i]);
    }
    std::vector<std::string> out(lines.begin(), lines.begin() + static_cast<long>(begin));
    if (otherEntries) {
        out.push_back(lines[begin]);
        out.insert(out.end(), kept.begin(), kept.end());
    }
    out.insert(out.end(), lines.begin() + static_cast<long>(end), lines.end());
    return out;
}

} // namespace posix

bool PosixPlatform::removeDesktopShortcut(const std::string& shortcutName,
                                          const std::string& targetPath)
{
    const QString file = posix::shortcutFile(posix::desktopLocation(), fromUtf8(shortcutName));
    const QFileInfo info(file);
    // isFile() follows links, so links are ruled out separately.
    if (file.isEmpty() || info.isSymbolicLink() || !info.isFile())
        return false;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || in.size() > 1024 * 1024)
        return false;
    // Ours when its program is the target; a shortcut of that name for something else stays.
    const QByteArray exec = "Exec=" + posix::quoteExecArgument(fromUtf8(targetPath)).toUtf8();
    // Whole lines are compared byte for byte, so an Exec line with further arguments does not
    // match.
    const QList<QByteArray> lines = in.readAll().split('\n');
    in.close();
    // Five bytes are just "Exec=": the quoting gave nothing, so there is no program to recognise
    // the shortcut by.
    if (exec.size() == 5 || !lines.contains(exec))
        return false;
    return QFile::remove(file);
}

// A missing store file or value counts as success, since there is nothing to delete; false means
// that reading or writing threw.
bool PosixPlatform::deleteRecord(const std::string& keyPath, const std::string& valueName)
{
    const QString file = posix::recordStoreFile();
    if (!QFileInfo::exists(file))
        return true;
    try {
        const textfile::Lines store = textfile::readLines(file.toStdString());
        const std::vector<std::string> lines =
            posix::withoutRecord(store.lines, keyPath, valueName);
        if (lines != store.lines)
            textfile::writeLines(file.toStdString(), lines, store.bom);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool PosixPlatform::hasDisplay()
{
    const QString qpa = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Plugins that need no display server (offscreen, vnc, ...) always have one.
    if (!qpa.isEmpty() && !qpa.startsWith(QLatin1String("xcb")) &&
        !qpa.startsWith(QLatin1String("wayland")))
        return true;
    // With xcb asked for, a Wayland session does not count, since that plugin needs an X server.
    // For Wayland only the variable is looked at; no connection is tried.
    if (!qpa.startsWith(QLatin1String("xcb")) && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    // A null name takes the display from DISPLAY. xcb_connect() reports failure through the
    // connection's error state, and a failed connection still has to be disconnected.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answered = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return answered;
}

bool PosixPlatform::outputIsTerminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

} // namespace platform
