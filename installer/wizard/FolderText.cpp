#include "wizard/FolderText.h"

#include <QRect>

namespace {

const QChar kBreak(0x200B); // zero-width space: a line may break there

QString breakable(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 4);
    for (const QChar c : text) {
        out += c;
        if (c == u'/' || c == u'\\')
            out += kBreak;
    }
    return out;
}

bool fits(const QString& text, const QFontMetrics& metrics, int width, int lines)
{
    const QRect box =
        metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, text);
    return box.width() <= width && box.height() <= lines * metrics.lineSpacing();
}

} // namespace

QString folderForLabel(const QString& folder, const QFontMetrics& metrics, int width, int lines)
{
    const QString whole = breakable(folder);
    if (fits(whole, metrics, width, lines))
        return whole;
    // Cut from the middle outwards until it fits; the end keeps a little more than the start.
    for (qsizetype cut = 1; cut < folder.size(); ++cut) {
        const qsizetype keep = folder.size() - cut;
        const qsizetype head = keep * 2 / 5;
        const QString text =
            breakable(folder.left(head)) + QChar(0x2026) + breakable(folder.right(keep - head));
        if (fits(text, metrics, width, lines))
            return text;
    }
    return QString(QChar(0x2026));
}

QString folderFromLabel(const QString& text)
{
    QString out = text;
    return out.remove(kBreak);
}
