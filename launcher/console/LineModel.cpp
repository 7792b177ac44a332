#include "console/LineModel.h"

#include <algorithm>

namespace linemodel {

namespace {

bool isBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Start of the last line: just after the last break, ignoring a break that ends the text.
// CR, LF and CR LF all count as one break, as a string list reads them.
qsizetype lastLineStart(const QString& text, qsizetype end)
{
    qsizetype i = end;
    while (i > 0 && !isBreak(text.at(i - 1)))
        --i;
    return i;
}

// Length of the text without the single break that may end it.
qsizetype withoutFinalBreak(const QString& text)
{
    qsizetype n = text.size();
    if (n > 0 && text.at(n - 1) == u'\n') {
        --n;
        if (n > 0 && text.at(n - 1) == u'\r')
            --n;
    } else if (n > 0 && text.at(n - 1) == u'\r') {
        --n;
    }
    return n;
}

} // namespace

int count(const QString& text)
{
    if (text.isEmpty())
        return 0;
    int lines = 1;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        if (isBreak(c) && i + 1 < n)
            ++lines;
    }
    return lines;
}

QString lastLine(const QString& text)
{
    const qsizetype end = withoutFinalBreak(text);
    const qsizetype start = lastLineStart(text, end);
    return text.mid(start, end - start);
}

QString addition(const QString& text, const QString& s)
{
    // A lone CR at the end would swallow the LF of an empty line into one CR LF break.
    if (s.isEmpty() && text.endsWith(u'\r'))
        return QStringLiteral("\n\n");
    if (text.isEmpty() || isBreak(text.back()))
        return s + u'\n';
    return u'\n' + s + u'\n';
}

QString trimCommand(const QString& line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && line.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && line.at(end - 1).unicode() <= 0x20)
        --end;
    return line.mid(begin, end - begin);
}

QStringList pieces(const QString& line, qsizetype size)
{
    QStringList out;
    qsizetype start = 0;
    const qsizetype n = line.size();
    while (n - start > size) {
        qsizetype cut = start + size;
        // A cut after a blank falls where the wrapping may break the line anyway.
        qsizetype blank = cut;
        while (blank > cut - size / 4 && line.at(blank - 1) != u' ' && line.at(blank - 1) != u'\t')
            --blank;
        if (blank > cut - size / 4) {
            cut = blank;
        } else {
            // A run of marks longer than any character has is cut all the same.
            const qsizetype limit = std::max(start, cut - 32);
            while (cut > limit && (line.at(cut).isLowSurrogate() || line.at(cut).isMark()))
                --cut;
            if (cut == limit)
                cut = start + size;
        }
        out.append(line.mid(start, cut - start));
        start = cut;
    }
    out.append(line.mid(start));
    return out;
}

} // namespace linemodel
