/*
 * Scores items by uses that lose half their weight every 30 days, and remembers which item each
 * typed text ran last. record first brings the old score down to the present and then adds one, so
 * a score and a time stand for the whole history. load and save carry both tables through an
 * escaped text file. load and record end by trimming the tables, which also drops typed texts that
 * point at no item.
 */
#include "catalog/UseCounts.h"

#include "files/PrivateFile.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

namespace ranking {

namespace {

constexpr double kHalfLife = 30.0 * 24 * 60 * 60; // seconds
// Far above what kItems items and as many typed texts take; a larger file is not ours.
constexpr qint64 kLargestFile = 4 * 1024 * 1024;

// Works on UTF-8 bytes, so letters beyond ASCII pass through unchanged, while "a=b" becomes
// "a%3Db". A blank or '#' is escaped only as the first or last byte.
std::string escape(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    std::string out;
    out.reserve(std::size_t(bytes.size()));
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool edge = (i == 0 || i == bytes.size() - 1) && (b == ' ' || b == '#');
        if (b < 0x20 || b == 0x7F || b == '%' || b == '=' || b == ';' || b == '[' || b == ']' ||
            edge) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += char(b);
        }
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QString unescape(const std::string& text)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits behind it is kept as it stands instead of failing the line.
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
            hexDigit(text[i + 2]) >= 0) {
            bytes += char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return QString::fromUtf8(bytes);
}

QString typedKey(const QString& typed)
{
    return typed.toCaseFolded();
}

} // namespace

// The order of two items' weights is the same at any time, so one number ranks them for good:
// log2 of the weight at the epoch.
double UseCounts::strength(const Item& item)
{
    // Needs a score above 0, which load checks and record ensures by adding 1. A score of 1 at day
    // 60 gives 0 + 2 = 2 and beats a score of 3 at day 0, about 1.58; by day 60 that 3 has decayed
    // to 0.75.
    return std::log2(item.score) + double(item.time) / kHalfLife;
}

double UseCounts::decayed(const Item& item, qint64 now)
{
    // A use time ahead of now, as after the clock was set back, counts as age 0, so decay never
    // raises a score. A score of 4 that is 60 days old gives 1.
    const double age = double(std::max<qint64>(0, now - item.time));
    return item.score * std::pow(0.5, age / kHalfLife);
}

void UseCounts::load(const QString& path, textfile::Links links)
{
    // Emptied before the first return, so that a file that cannot be read leaves no uses of an
    // earlier load behind.
    m_items.clear();
    m_typed.clear();
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kLargestFile)
        return;
    textfile::Lines file;
    try {
        file = textfile::readLines(path.toStdString(), links);
    } catch (const std::exception&) {
        return;
    }
    enum class Section { Other, Items, Typed } section = Section::Other;
    for (const std::string& line : file.lines) {
        if (line == "[items]") {
            section = Section::Items;
            continue;
        }
        if (line == "[typed]") {
            section = Section::Typed;
            continue;
        }
        if (!line.empty() && line.front() == '[') {
            section = Section::Other;
            continue;
        }
        // In a line that save wrote, the first '=' is the separator, since escape turns those
        // inside a name into %3D.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0 || section == Section::Other)
            continue;
        const QString name = unescape(line.substr(0, eq));
        const std::string value = line.substr(eq + 1);
        if (section == Section::Typed) {
            if (!value.empty())
                m_typed.insert(name, unescape(value));
            continue;
        }
        const QStringList parts = QString::fromStdString(value).split(u';');
        if (parts.size() != 3)
            continue;
        bool countOk = false, timeOk = false, scoreOk = false;
        Item item;
        item.count = parts[0].toLongLong(&countOk);
        item.time = parts[1].toLongLong(&timeOk);
        item.score = parts[2].toDouble(&scoreOk);
        // A bad line is dropped alone and the rest still load. The score must be positive and
        // finite because strength takes its logarithm and the trimming sorts by the result.
        if (countOk && timeOk && scoreOk && item.count > 0 && std::isfinite(item.score) &&
            item.score > 0)
            m_items.insert(name, item);
    }
    // Trimming waits for the last line: [typed] may stand before [items], and its texts would be
    // dropped while their items are still unread.
    keepStrongest(QString());
}

void UseCounts::save(const QString& path, textfile::Links links) const
{
    // Sorted, so that the file changes only where uses changed.
    QStringList keys = m_items.keys();
    keys.sort();
    QStringList typed = m_typed.keys();
    typed.sort();
    std::vector<std::string> lines;
    lines.reserve(std::size_t(keys.size() + typed.size() + 2));
    lines.emplace_back("[items]");
    for (const QString& key : std::as_const(keys)) {
        const Item& item = m_items[key];
        // Seventeen significant digits are enough for a double to read back as exactly the same
        // value.
        lines.push_back(escape(key) + '=' + std::to_string(item.count) + ';' +
                        std::to_string(item.time) + ';' +
                        QString::number(item.score, 'g', 17).toStdString());
    }
    lines.emplace_back("[typed]");
    for (const QString& text : std::as_const(typed))
        lines.push_back(escape(text) + '=' + escape(m_typed[text]));
    privatefile::makeIfMissing(path, links);
    textfile::writeLines(path.toStdString(), lines, false, textfile::Flush::Atomic, links);
}

void UseCounts::record(const QString& typed, const QString& key, const QDateTime& now)
{
    if (key.isEmpty())
        return;
    const qint64 seconds = now.toSecsSinceEpoch();
    // A new key gets a zeroed item here, so its first use stores a score of 1. An item with score
    // 1 last used 30 days ago becomes 0.5 + 1 = 1.5.
    Item& item = m_items[key];
    item.score = decayed(item, seconds) + 1.0;
    // The time never moves back: with the clock set back, the use is added as if it happened at
    // the later time already stored.
    item.time = std::max(item.time, seconds);
    ++item.count;
    if (!typed.isEmpty())
        m_typed.insert(typedKey(typed), key);
    // Has to come last: item refers into m_items, and trimming may remove entries there. The key
    // that just ran is spared, as a first use can be weaker than everything else.
    keepStrongest(key);
}

bool UseCounts::ranAfter(const QString& typed, const QString& key) const
{
    const QString last = lastRan(typed);
    // A null QString equals an empty one, so without the null check an empty key would match a
    // text that never ran anything.
    return !last.isNull() && last == key;
}

QString UseCounts::lastRan(const QString& typed) const
{
    if (typed.isEmpty() || m_typed.isEmpty())
        return QString();
    const auto it = m_typed.constFind(typedKey(typed));
    return it == m_typed.cend() ? QString() : *it;
}

double UseCounts::weight(const QString& key, const QDateTime& now) const
{
    const auto it = m_items.constFind(key);
    return it == m_items.cend() ? 0.0 : decayed(*it, now.toSecsSinceEpoch());
}

// Drops the weakest items beyond kItems (never spared, the one that just ran), and the typed
// texts whose item is gone; typed texts beyond kItems go with their weakest items.
void UseCounts::keepStrongest(const QString& spared)
{
    if (std::size_t(m_items.size()) > kItems) {
        std::vector<std::pair<double, QString>> byWeight;
        byWeight.reserve(std::size_t(m_items.size()));
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
            if (it.key() != spared)
                byWeight.emplace_back(strength(*it), it.key());
        // Weakest first; equal strengths fall back to the key, so the choice does not depend on
        // hash order.
        std::sort(byWeight.begin(), byWeight.end());
        // The list lacks the spared item at most, so excess stays within it: of 1003 items with
        // one spared, 1002 are ranked and the first 3 go.
        const std::size_t excess = std::size_t(m_items.size()) - kItems;
        for (std::size_t i = 0; i < excess; ++i)
            m_items.remove(byWeight[i].second);
    }
    // Must run before typed texts are ranked below, where m_items[*it] would insert an empty item
    // for a key that is gone.
    for (auto it = m_typed.begin(); it != m_typed.end();)
        it = m_items.contains(*it) ? std::next(it) : m_typed.erase(it);
    if (std::size_t(m_typed.size()) > kItems) {
        std::vector<std::pair<double, QString>> byWeight;
        for (auto it = m_typed.cbegin(); it != m_typed.cend(); ++it)
            byWeight.emplace_back(strength(m_items[*it]), it.key());
        std::sort(byWeight.begin(), byWeight.end());
        const std::size_t excess = std::size_t(m_typed.size()) - kItems;
        for (std::size_t i = 0; i < excess; ++i)
            m_typed.remove(byWeight[i].second);
    }
}

} // namespace ranking
