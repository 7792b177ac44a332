#include "OpenDecision.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace platform::posix {

namespace {

constexpr int kSchemeQueryMs = 3000;

bool isSchemeChar(QChar c, bool first)
{
    const char16_t u = c.unicode();
    const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    if (first)
        return letter;
    return letter || (u >= '0' && u <= '9') || u == '+' || u == '-' || u == '.';
}

QUrl localFileUrl(const QFileInfo& info)
{
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

// An address with an explicit scheme, as the handler may get it; invalid when refused.
QUrl schemeAddress(const QString& text, const SchemeCheck& handled)
{
    const QString scheme = explicitScheme(text);
    if (scheme.isEmpty())
        return {};
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return {};
    if (scheme == QLatin1String("file")) {
        // Only a local file that is there: the handler would answer a missing one with an error
        // of its own, long after the console said "Opening".
        const QString local = url.toLocalFile();
        if (local.isEmpty() || !QFileInfo::exists(local))
            return {};
        return url;
    }
    return handled && handled(scheme) ? url : QUrl();
}

} // namespace

bool desktopHandlesScheme(const QString& scheme)
{
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto"))
        return true;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty())
        return false;
    QProcess query;
    query.setProgram(tool);
    query.setArguments({QStringLiteral("query"), QStringLiteral("default"),
                        QStringLiteral("x-scheme-handler/") + scheme});
    query.setStandardInputFile(QProcess::nullDevice());
    query.setStandardErrorFile(QProcess::nullDevice());
    // A group of its own, so that a tool that hangs is ended with everything it started.
    query.setChildProcessModifier([] { ::setpgid(0, 0); });
    query.start();
    // The registry answers at once; one that does not is given up.
    if (!query.waitForFinished(kSchemeQueryMs)) {
        const qint64 pid = query.processId();
        if (pid > 0)
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

QString explicitScheme(const QString& text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 1)
        return {};
    for (qsizetype i = 0; i < colon; ++i)
        if (!isSchemeChar(text.at(i), i == 0))
            return {};
    return text.left(colon).toLower();
}

bool isProgramFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    static const QByteArray elfMagic = QByteArray::fromHex("7f454c46");
    return head == elfMagic || head.startsWith("#!");
}

OpenAction decideShellOpen(const QString& command, const SchemeCheck& handled)
{
    OpenAction action;
    if (command.isEmpty())
        return action;
    const bool isPath = command.contains(u'/');
    if (!isPath) {
        const QString found = QStandardPaths::findExecutable(command);
        if (!found.isEmpty()) {
            action.kind = OpenAction::Start;
            action.program = found;
            return action;
        }
    }
    const QFileInfo info(command);
    if (info.exists()) {
        const bool program = info.isFile() && isProgramFile(info.absoluteFilePath());
        if (program && info.isExecutable() && isPath) {
            action.kind = OpenAction::Start;
            action.program = info.absoluteFilePath();
            return action;
        }
        // A program named without a path runs only from PATH, as in a shell; handing it to the
        // default handler instead could run it all the same.
        if (program && !isPath)
            return action;
        action.kind = OpenAction::Open;
        action.url = localFileUrl(info);
        return action;
    }
    action.url = schemeAddress(command, handled);
    if (action.url.isValid())
        action.kind = OpenAction::Open;
    return action;
}

QUrl documentUrl(const QString& text, const SchemeCheck& handled)
{
    if (text.isEmpty())
        return {};
    const QFileInfo info(text);
    if (info.exists())
        return localFileUrl(info);
    if (!explicitScheme(text).isEmpty())
        return schemeAddress(text, handled);
    // The one guess the Windows shell makes as well.
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) {
        const QUrl url = QUrl::fromUserInput(text);
        if (url.isValid() && !url.host().isEmpty())
            return url;
    }
    return {};
}

} // namespace platform::posix
