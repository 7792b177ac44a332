/*
 * Keeps the commands oldest first and steps through them with m_pos: older counts it down, newer
 * counts it up, and going past the newest entry hands back the saved draft.
 */
#include "console/CommandHistory.h"

void CommandHistory::add(const QString& command)
{
    if (!command.isEmpty() && (m_entries.isEmpty() || m_entries.last() != command))
        m_entries.append(command);
    m_pos = -1;
    m_draft.clear();
}

bool CommandHistory::older(const QString& current, QString& out)
{
    if (m_entries.isEmpty() || m_pos == 0)
        return false;
    if (m_pos < 0) {
        m_draft = current;
        // One past the last entry, so the decrement below lands on the newest: with 3 entries,
        // index 2.
        m_pos = m_entries.size();
    }
    out = m_entries.at(--m_pos);
    return true;
}

bool CommandHistory::newer(QString& out)
{
    if (m_pos < 0)
        return false;
    if (++m_pos >= m_entries.size()) {
        m_pos = -1;
        out = m_draft;
        m_draft.clear();
        return true;
    }
    out = m_entries.at(m_pos);
    return true;
}

void CommandHistory::load(const QStringList& earlier)
{
    m_entries = earlier + m_entries;
    m_pos = -1;
    m_draft.clear();
}
