#include "files/ClipText.h"

#include "TextFile.h"

#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

namespace {

// The lines of a text file as byte ranges, breaks at CR, LF or CR LF; in UTF-16 the breaks are
// code units, not bytes.
std::vector<std::string> rawLines(const std::string& body, textfile::Encoding encoding)
{
    if (!textfile::isUtf16(encoding))
        return textfile::splitLines(body);
    const bool le = encoding == textfile::Encoding::Utf16Le;
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(body[i]);
        const auto b = static_cast<unsigned char>(body[i + 1]);
        return le ? (b << 8 | a) : (a << 8 | b);
    };
    std::vector<std::string> lines;
    const std::size_t n = body.size();
    std::size_t start = 0, i = 0;
    while (i + 1 < n) {
        const int u = unit(i);
        if (u != '\n' && u != '\r') {
            i += 2;
            continue;
        }
        lines.emplace_back(body, start, i - start);
        i += 2;
        if (u == '\r' && i + 1 < n && unit(i) == '\n')
            i += 2;
        start = i;
    }
    if (start < n)
        lines.emplace_back(body, start);
    return lines;
}

QString encodingName(textfile::Encoding encoding)
{
    return textfile::isUtf16(encoding) ? QStringLiteral("UTF-16") : QStringLiteral("UTF-8");
}

[[noreturn]] void refuse(const std::string& path, const std::string& reason)
{
    const QString full = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    throw std::runtime_error("Unable to save file \"" + full.toStdString() + "\": " + reason +
                             ". The file was left as it was");
}

} // namespace

QString ClipText::read(const std::string& bytes)
{
    m_encoding = textfile::detectEncoding(bytes);
    m_raw.clear();
    m_readable.clear();
    const std::string_view body =
        std::string_view(bytes).substr(textfile::byteOrderMark(m_encoding).size());
    QString text = textfile::decode(body, m_encoding);
    if (textfile::encode(text, m_encoding) != body) {
        // Some bytes are no text: line by line, keep what cannot be told from what is shown.
        text.clear();
        for (std::string& line : rawLines(std::string(body), m_encoding)) {
            const QString shown = textfile::decode(line, m_encoding);
            if (textfile::encode(shown, m_encoding) != line)
                m_raw[shown].push_back(std::move(line));
            else if (shown.contains(QChar::ReplacementCharacter))
                m_readable.insert(shown); // the file holds that character itself
            text += shown;
            text += u'\n';
        }
        return text;
    }
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += u'\n';
    return text;
}

std::string ClipText::bytesFor(QString memoText, const std::string& path) const
{
    // The editor's own paragraph and line separators are line breaks.
    memoText.replace(QChar::ParagraphSeparator, u'\n');
    memoText.replace(QChar::LineSeparator, u'\n');
    if (memoText.isEmpty())
        return {};
    QStringList lines = memoText.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast(); // a break at the very end opens no line

    std::string bytes(textfile::byteOrderMark(m_encoding));
    if (m_raw.empty()) {
        bytes +=
            textfile::encode(lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n"), m_encoding);
        return bytes;
    }
    const std::string lineEnd = textfile::encode(QStringLiteral("\r\n"), m_encoding);
    std::map<QString, std::size_t> used;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const auto kept = m_raw.find(line);
        if (kept != m_raw.end()) {
            // Lines shown alike come back in their order; a copy of a line repeats its bytes.
            const std::vector<std::string>& alike = kept->second;
            std::size_t& n = used[line];
            bytes += alike[std::min(n, alike.size() - 1)];
            ++n;
        } else if (line.contains(QChar::ReplacementCharacter) && m_readable.count(line) == 0) {
            refuse(path, "line " + std::to_string(i + 1) +
                             " was changed and held bytes that are not valid " +
                             encodingName(m_encoding).toStdString() +
                             ", which a save would replace");
        } else {
            bytes += textfile::encode(line, m_encoding);
        }
        bytes += lineEnd;
    }
    // Lines that were shown alike but held different bytes can only be told apart by their
    // order while none of them was added or removed.
    for (const auto& [shown, alike] : m_raw) {
        bool differ = false;
        for (const std::string& b : alike)
            differ = differ || b != alike.front();
        const auto n = used.find(shown);
        if (differ && (n == used.end() || n->second != alike.size()))
            refuse(path, "lines that held different bytes that are not valid " +
                             encodingName(m_encoding).toStdString() +
                             " but look alike were added or removed, so they cannot be told apart");
    }
    return bytes;
}
