/*
 * Keeps many paths in one string, with the offset where each of them ends, so that a path runs
 * from the end of the one before it to its own. Lookup goes through a table of hashed slots, which
 * the first find builds and append then extends or has rebuilt. The table is filled from const
 * methods, so even a find may write to it and must not run beside other calls on the same list.
 */
#include "manifest/PathList.h"

#include <QByteArray>
#include <functional>

PathList::PathList(std::string text, std::vector<std::uint32_t> ends)
    : m_text(std::move(text)), m_ends(std::move(ends))
{
}

void PathList::reserve(std::size_t count, std::size_t bytes)
{
    m_ends.reserve(count);
    m_text.reserve(bytes);
}

void PathList::clear()
{
    // Assigning an empty text would keep the room of the old one.
    std::string().swap(m_text);
    m_ends = {};
    m_slots = {};
}

void PathList::append(std::string_view path)
{
    m_text.append(path);
    m_ends.push_back(static_cast<std::uint32_t>(m_text.size()));
    if (m_slots.empty())
        return;
    if (m_ends.size() * 2 > m_slots.size())
        index(); // larger, so that it stays at most half full
    else
        insert(m_ends.size() - 1);
}

void PathList::append(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    append(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::string_view PathList::at(std::size_t i) const
{
    // Ends 1 and 3 for "a" and "bc": path 1 begins at 1 and is 2 bytes long.
    const std::uint32_t begin = i == 0 ? 0 : m_ends[i - 1];
    return std::string_view(m_text).substr(begin, m_ends[i] - begin);
}

QString PathList::text(std::size_t i) const
{
    const std::string_view path = at(i);
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

void PathList::index() const
{
    // A power of two, so that the mask count - 1 reaches every slot: 9 paths need 18 slots and get
    // 32.
    std::size_t count = 16;
    while (count < m_ends.size() * 2)
        count *= 2;
    m_slots.assign(count, 0);
    for (std::size_t i = 0; i < m_ends.size(); ++i)
        insert(i);
}

void PathList::insert(std::size_t i) const
{
    const std::string_view path = at(i);
    const std::size_t mask = m_slots.size() - 1;
    // Ends because at least half of the slots are empty.
    for (std::size_t s = std::hash<std::string_view>()(path) & mask;; s = (s + 1) & mask) {
        if (m_slots[s] == 0) {
            m_slots[s] = static_cast<std::uint32_t>(i + 1);
            return;
        }
        if (at(m_slots[s] - 1) == path)
            return; // the first of equal paths is the one found
    }
}

std::size_t PathList::find(std::string_view path) const
{
    if (m_ends.empty())
        return npos;
    if (m_slots.empty())
        index();
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t s = std::hash<std::string_view>()(path) & mask; m_slots[s] != 0;
         s = (s + 1) & mask) {
        if (at(m_slots[s] - 1) == path)
            return m_slots[s] - 1;
    }
    return npos;
}

std::size_t PathList::find(const QString& path) const
{
    const QByteArray utf8 = path.toUtf8();
    return find(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}
