#pragma once

#include "TextFile.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <cstddef>

namespace ranking {

// How often and how lately items ran, and what typed text ran which item; one small INI file
// ("Kestrovane.use") that the launcher keeps beside its settings. At most kItems items (the
// weakest go first when more); written atomically; a missing or unreadable file reads as empty.
//
// [items] "<key>=<count>;<last use, seconds since epoch>;<score at last use>"
// [typed] "<typed, case-folded>=<key>": the last item that typed text ran.
// Names and keys are %XX-escaped where they could break a line ('=', ';', '[', '%', control
// characters, blanks at either end).
class UseCounts
{
public:
    static constexpr std::size_t kItems = 1000;

    void load(const QString& path, textfile::Links links = textfile::Links::Followed);
    // Throws std::runtime_error as textfile::writeBytes does.
    void save(const QString& path, textfile::Links links = textfile::Links::Followed) const;

    void record(const QString& typed, const QString& key, const QDateTime& now);
    bool ranAfter(const QString& typed, const QString& key) const; // typed case-insensitively
    // The key that typed text ran last, null when none.
    QString lastRan(const QString& typed) const;
    // The sum over the uses of 0.5^(age / 30 days).
    double weight(const QString& key, const QDateTime& now) const;
    std::size_t size() const { return std::size_t(m_items.size()); }

private:
    struct Item
    {
        qint64 count = 0;
        qint64 time = 0;    // last use, seconds since epoch
        double score = 0.0; // the weight at that time
    };
    static double decayed(const Item& item, qint64 now);
    static double strength(const Item& item);
    void keepStrongest(const QString& spared);

    QHash<QString, Item> m_items;
    QHash<QString, QString> m_typed; // case-folded typed text -> key
};

} // namespace ranking
