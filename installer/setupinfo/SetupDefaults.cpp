/*
 * Expands %NAME% references in one pass from left to right, asking the caller's lookup for each
 * value; inserted values are not scanned again.
 */
#include "setupinfo/SetupDefaults.h"

namespace setupdefaults {

QString expandPercentVariables(const QString& text, const VariableLookup& lookup)
{
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), pos);
        if (open < 0) {
            out += QStringView(text).mid(pos);
            break;
        }
        out += QStringView(text).mid(pos, open - pos);
        const qsizetype close = text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) {
            out += QStringView(text).mid(open);
            break;
        }
        const QString name = text.mid(open + 1, close - open - 1);
        QString value;
        if (!name.isEmpty() && lookup(name, value)) {
            out += value;
            pos = close + 1;
        } else {
            // Not a variable: the first '%' stays, and the second may open the next name.
            out += QLatin1Char('%');
            out += name;
            // Resuming at the second '%' lets it open a name: in "a%b%TEMP%" with b unset, "%b" is
            // copied, then TEMP is looked up.
            pos = close;
        }
    }
    return out;
}

} // namespace setupdefaults
