#pragma once

#include <QString>
#include <QStringList>

// The commands run in this session (and, loaded, those of earlier ones), recalled with Up and Down
// as a shell recalls them: Up steps to older commands, Down back to newer ones and at last to the
// line that was being typed.
class CommandHistory
{
public:
    // A command that was run; ends any stepping. The same command twice in a row is kept once.
    void add(const QString& command);

    // One step older / newer. current: the line as it stands, kept as the draft when the
    // stepping starts. False when there is no step to take (out stays unchanged).
    bool older(const QString& current, QString& out);
    bool newer(QString& out);

    qsizetype size() const { return m_entries.size(); }
    // Oldest first; what an earlier run kept goes before this run's commands.
    const QStringList& entries() const { return m_entries; }
    void load(const QStringList& earlier);

private:
    QStringList m_entries;
    qsizetype m_pos = -1; // the entry shown; -1: not stepping (the draft is the line)
    QString m_draft;
};
