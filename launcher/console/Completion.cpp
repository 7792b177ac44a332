#include "console/Completion.h"

#include <QSet>

namespace completion {

namespace {

char16_t fold(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
}

bool beginsWith(const QString& word, const QString& prefix)
{
    if (word.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (fold(word.at(i)) != fold(prefix.at(i)))
            return false;
    }
    return true;
}

// The word as the lookup compares it, so that one set tells the duplicates in one pass.
QString folded(const QString& word)
{
    QString key(word.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < word.size(); ++i)
        key[i] = QChar(fold(word.at(i)));
    return key;
}

} // namespace

Step complete(const QString& typed, const QStringList& words, bool again)
{
    Step step;
    if (typed.isEmpty())
        return step;
    QSet<QString> seen;
    for (const QString& w : words) {
        if (!beginsWith(w, typed))
            continue;
        const QString key = folded(w);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        step.matches.append(w);
    }
    if (step.matches.isEmpty())
        return step;
    if (step.matches.size() == 1) {
        step.kind = Step::Replace;
        step.word = step.matches.first();
        return step;
    }
    // The longest beginning all matches share, spelt as the first one.
    const QString& first = step.matches.first();
    qsizetype common = first.size();
    for (const QString& m : step.matches) {
        qsizetype n = 0;
        while (n < common && n < m.size() && fold(m.at(n)) == fold(first.at(n)))
            ++n;
        common = n;
    }
    if (common > 0 && first.at(common - 1).isHighSurrogate())
        --common; // never half a character
    if (common > typed.size()) {
        step.kind = Step::Replace;
        step.word = first.left(common);
    } else if (again) {
        step.kind = Step::List;
    }
    return step;
}

} // namespace completion
