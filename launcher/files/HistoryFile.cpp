/*
 * Loads and saves the typed commands, one per line. Both directions pass each command through the
 * same filter and then drop the oldest beyond the limit, so a file edited by hand meets the same
 * rules as a saved one. Loading turns a failed read into an empty list, while saving lets
 * exceptions reach the caller.
 */
#include "files/HistoryFile.h"

#include "TextFile.h"
#include "files/PrivateFile.h"

#include <QFile>
#include <QFileInfo>
#include <exception>
#include <string>
#include <vector>

namespace historyfile {

namespace {

// Far above what kCommands commands of kCommandChars characters take.
constexpr qint64 kLargestFile = kCommands * (kCommandChars * 4 + 2);

// Length counts UTF-16 units: 4096 pass, 4097 do not.
bool kept(const QString& command)
{
    return !command.isEmpty() && command.size() <= kCommandChars;
}

} // namespace

QStringList read(const QString& path, textfile::Links links)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kLargestFile)
        return {};
    textfile::Lines file;
    try {
        file = textfile::readLines(path.toStdString(), links);
    } catch (const std::exception&) {
        return {};
    }
    QStringList commands;
    for (const std::string& line : file.lines) {
        const QString command = QString::fromStdString(line);
        if (kept(command))
            commands.append(command);
    }
    // Trimmed after filtering, so rejected lines use up no places: of 503 kept, mid(3) leaves the
    // newest 500.
    if (commands.size() > kCommands)
        commands = commands.mid(commands.size() - kCommands);
    return commands;
}

void write(const QString& path, const QStringList& commands, textfile::Links links)
{
    std::vector<std::string> lines;
    for (const QString& command : commands)
        if (kept(command))
            lines.push_back(command.toStdString());
    if (lines.size() > std::size_t(kCommands))
        lines.erase(lines.begin(), lines.end() - kCommands);
    // Must come before the write, which keeps the mode of a file it finds.
    privatefile::makeIfMissing(path, links);
    // Written on every Enter: the rename alone, as the log is.
    textfile::writeLines(path.toStdString(), lines, false, textfile::Flush::Atomic, links);
}

} // namespace historyfile
