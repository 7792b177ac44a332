#include "cli/SlashSwitches.h"

namespace slashswitches {

namespace {

// A value that still carries its quotes (a tool passed them through) loses them.
QString unquoted(const QString& value)
{
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

bool hasPrefix(const QString& word, const char* prefix)
{
    return word.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

} // namespace

QStringList expand(const QStringList& arguments, const QString& defaultLog)
{
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments.at(i);
        if (i == 0 || !word.startsWith(QLatin1Char('/'))) {
            out << word;
            // The value of --dir is a folder, whatever it looks like.
            if (i > 0 && word == QLatin1String("--dir") && i + 1 < arguments.size())
                out << arguments.at(++i);
            continue;
        }
        const QString name = word.toUpper();
        if (name == QLatin1String("/S") || name == QLatin1String("/SILENT") ||
            name == QLatin1String("/VERYSILENT")) {
            out << QStringLiteral("--silent");
        } else if (name == QLatin1String("/?")) {
            out << QStringLiteral("--help");
        } else if (name == QLatin1String("/UNINSTALL")) {
            out << QStringLiteral("--uninstall");
        } else if (name == QLatin1String("/SUPPRESSMSGBOXES") ||
                   name == QLatin1String("/NORESTART") || name == QLatin1String("/CURRENTUSER")) {
            continue; // what this setup does anyway
        } else if (name == QLatin1String("/ALLUSERS")) {
            out << QStringLiteral("--all-users");
        } else if (name == QLatin1String("/LOG")) {
            out << QStringLiteral("--log") << defaultLog;
        } else if (hasPrefix(word, "/LOG=")) {
            out << QStringLiteral("--log") << unquoted(word.mid(5));
        } else if (hasPrefix(word, "/DIR=")) {
            out << QStringLiteral("--dir") << unquoted(word.mid(5));
        } else if (hasPrefix(word, "/D=")) {
            const QStringList rest = arguments.mid(i + 1);
            QString folder = word.mid(3);
            if (!rest.isEmpty())
                folder += QLatin1Char(' ') + rest.join(QLatin1Char(' '));
            out << QStringLiteral("--dir") << unquoted(folder);
            break;
        } else {
            out << word;
        }
    }
    return out;
}

} // namespace slashswitches
