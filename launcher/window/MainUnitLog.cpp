// The activity log: one file beside the program, mirrored by the log view.
#include "ui_MainUnit.h"
#include "window/MainUnit.h"

#include "TextFile.h"
#include "console/MemoLines.h"
#include "files/PrivateFile.h"

#include <QFileInfo>
#include <QStringListModel>
#include <algorithm>

namespace {

const char* const kLogFile = "Kestrovane.log";

// The log view shows a line up to this many characters, far wider than any screen. The list lays
// out the whole text of every item it paints: a line that carries a 1 MB text clip would take
// about a second each time.
constexpr qsizetype kViewChars = 4096;

QString viewText(const std::string& line)
{
    // At most 4 bytes a character: what is decoded holds the characters shown.
    const qsizetype bytes = std::min<qsizetype>(qsizetype(line.size()), 4 * kViewChars);
    QString text = QString::fromUtf8(line.data(), bytes);
    text.truncate(kViewChars);
    return text;
}

// The log is bounded in bytes as well as in lines: a line longer than this is written cut, and
// a file larger than kLogBytes is started afresh (as one of more than 1,000 lines is), so that
// neither a long text clip nor a planted file makes each entry read and write megabytes.
constexpr qsizetype kLineChars = 4096;
constexpr qint64 kLogBytes = 8 * 1024 * 1024;

QString boundedLine(QString line)
{
    if (line.size() <= kLineChars)
        return line;
    line.truncate(kLineChars - 1);
    if (line.back().isHighSurrogate())
        line.chop(1); // never half a character
    return line + QChar(0x2026);
}

std::size_t byteCount(const std::vector<std::string>& lines)
{
    std::size_t bytes = 0;
    for (const std::string& line : lines)
        bytes += line.size() + 2;
    return bytes;
}

} // namespace

QString TMainForm::withoutTimeZone(const QString& timeFormat)
{
    QString out;
    bool quoted = false;
    for (QChar c : timeFormat) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    out = out.trimmed();
    while (out.contains(QLatin1String("  ")))
        out.replace(QLatin1String("  "), QLatin1String(" "));
    return out;
}

QString TMainForm::shortDate(const QDateTime& dt) const
{
    return m_locale.toString(dt.date(), m_shortDateFormat);
}

QString TMainForm::longTime(const QDateTime& dt) const
{
    return m_locale.toString(dt.time(), m_longTimeFormat);
}

QString TMainForm::timestamp() const
{
    const QDateTime now = m_services.now();
    const QTime t = now.time();
    // The first second after midnight carries the date alone.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return shortDate(now);
    return shortDate(now) + QLatin1Char(' ') + longTime(now);
}

void TMainForm::log(const QString& message, int level)
{
    const QString folder = m_services.logPath.isEmpty() ? AppPath : m_services.logPath;
    const std::string path = (folder + QLatin1String(kLogFile)).toStdString();
    // While the file cannot be written the list is the log's only copy: reading the file back
    // would drop the lines it could not take.
    if (!m_logWriteFailed && QFileInfo(folder + QLatin1String(kLogFile)).size() > kLogBytes) {
        m_logLines.clear(); // too large to read: started afresh without reading it
        m_logBom = false;
    } else if (!m_logWriteFailed) {
        try {
            textfile::Lines file = textfile::readLines(path, links());
            m_logLines = std::move(file.lines);
            m_logBom = file.bom;
        } catch (const std::exception&) {
            // The list keeps what it had; the file is started again from it.
            m_logLines.push_back((timestamp() + QStringLiteral("  :  ") + message).toStdString());
            writeLog(path);
            m_logLines.push_back(
                (timestamp() + QStringLiteral("  :  Error loading log file")).toStdString());
        }
    }
    if (m_logLines.size() > 1000 || byteCount(m_logLines) > std::size_t(kLogBytes))
        m_logLines.clear();
    const char* word = nullptr;
    switch (level) {
    case 1:
        word = " - Info: ";
        break;
    case 2:
        word = " - Error: ";
        break;
    case 3:
        word = " - System: ";
        break;
    default:
        break;
    }
    if (word)
        m_logLines.push_back(
            boundedLine(timestamp() + QLatin1String(word) + message).toStdString());
    writeLog(path);
    refreshLogView();
}

void TMainForm::writeLog(const std::string& path)
{
    try {
        privatefile::makeIfMissing(QString::fromStdString(path), links());
        textfile::writeLines(path, m_logLines, m_logBom, textfile::Flush::Atomic, links());
        m_logWriteFailed = false;
    } catch (const std::exception& e) {
        // The launcher goes on: the lines stay in the log view, and the console says once why
        // the file does not get them.
        if (!m_logWriteFailed) {
            m_logWriteFailed = true;
            reportWriteError(QString::fromUtf8(e.what()), false);
        }
    }
}

void TMainForm::reportWriteError(const QString& message, bool toLog)
{
    if (toLog)
        log(message, 2);
    consoleError(message);
}

void TMainForm::consoleError(const QString& message)
{
    if (!m_greeted) {
        m_pendingErrors.append(message);
        return;
    }
    MemoLines(m_ui->CommandMemo).addAboveInput(QStringLiteral("Error: ") + message);
}

void TMainForm::refreshLogView()
{
    // Usually the file holds what the last call showed, and only the new line is added: append
    // it instead of converting and laying out the whole list again.
    const bool grown =
        m_shownLogLines.size() <= m_logLines.size() &&
        std::equal(m_shownLogLines.begin(), m_shownLogLines.end(), m_logLines.begin());
    if (grown) {
        const int first = static_cast<int>(m_shownLogLines.size());
        const int added = static_cast<int>(m_logLines.size()) - first;
        if (added == 0)
            return;
        m_logModel->insertRows(first, added);
        for (int i = 0; i < added; ++i) {
            const std::string& line = m_logLines[static_cast<std::size_t>(first + i)];
            m_logModel->setData(m_logModel->index(first + i), viewText(line));
            m_shownLogLines.push_back(line);
        }
        return;
    }
    QStringList items;
    items.reserve(static_cast<qsizetype>(m_logLines.size()));
    for (const std::string& line : m_logLines)
        items.append(viewText(line));
    m_logModel->setStringList(items);
    m_shownLogLines = m_logLines;
}

void TMainForm::selectLastLogLine()
{
    const int n = m_logModel->rowCount();
    if (n == 0) {
        m_ui->LBlog->setCurrentIndex(QModelIndex());
        return;
    }
    const QModelIndex last = m_logModel->index(n - 1);
    m_ui->LBlog->setCurrentIndex(last);
    m_ui->LBlog->scrollTo(last);
}
