#include "Manifest.h"

#include "OwnFileWriter.h"
#include "TextFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <stdexcept>

namespace manifest {

const char kFileName[] = "setup-manifest.txt";

namespace {

const char kHeading[] = "; Installed by setup: kind, size, SHA-256 and path (relative to this "
                        "folder), separated by tabs. Uninstall removes these files when unchanged.";

QString manifestFile(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(kFileName));
}

std::runtime_error refused(const QString& file, const QString& why)
{
    return std::runtime_error(QStringLiteral("The list of installed files \"%1\" is damaged: %2")
                                  .arg(file, why)
                                  .toStdString());
}

} // namespace

bool isSafePath(const QString& path)
{
    if (path == QLatin1String("."))
        return true;
    if (path.isEmpty() || path.startsWith(u'/') || path.startsWith(u'\\'))
        return false;
    if (path.size() >= 2 && path.at(1) == u':')
        return false; // a drive letter
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    QString slashed = path;
    slashed.replace(u'\\', u'/');
    const QStringList parts = slashed.split(u'/');
    return std::none_of(parts.begin(), parts.end(), [](const QString& part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

QByteArray fileHash(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&in))
        return {};
    return hash.result().toHex();
}

Manifest describe(const QString& folder, const QStringList& paths)
{
    const QDir dir(folder);
    Manifest m;
    QSet<QString> seen;
    const auto add = [&](const QString& path, bool last) {
        if (seen.contains(path))
            return;
        const QFileInfo info(dir.filePath(path));
        if (info.isSymbolicLink() || info.isJunction() || !info.exists())
            return;
        Entry e;
        e.path = path;
        e.folder = info.isDir();
        if (!e.folder) {
            if (!last)
                return; // a file where a folder of the path should be
            e.size = info.size();
            e.sha256 = fileHash(info.filePath());
            if (e.sha256.isEmpty())
                return;
        }
        seen.insert(path);
        m.entries.push_back(e);
    };
    for (const QString& path : paths) {
        // The list never lists itself: it is rewritten by every run and removed last.
        if (!isSafePath(path) || path == QLatin1String(".") ||
            path.compare(QLatin1String(kFileName), Qt::CaseInsensitive) == 0)
            continue;
        const QStringList parts = path.split(u'/');
        for (int i = 1; i < parts.size(); ++i)
            add(parts.mid(0, i).join(u'/'), false);
        add(path, true);
    }
    return m;
}

bool exists(const QString& folder)
{
    return ownfiles::isFile(folder, QString::fromLatin1(kFileName));
}

void merge(Manifest& base, const Manifest& update)
{
    for (const Entry& e : update.entries) {
        auto same = std::find_if(base.entries.begin(), base.entries.end(), [&e](const Entry& b) {
            return b.path == e.path && b.saved == e.saved;
        });
        if (same != base.entries.end())
            *same = e;
        else
            base.entries.push_back(e);
    }
}

Manifest read(const QString& folder)
{
    const QString file = manifestFile(folder);
    std::string text;
    if (!ownfiles::read(folder, QString::fromLatin1(kFileName), text))
        throw std::runtime_error(
            QStringLiteral("Unable to open file \"%1\"").arg(file).toStdString());
    Manifest m;
    int number = 0;
    for (const std::string& raw : textfile::splitLines(text)) {
        ++number;
        if (raw.empty() || raw[0] == ';')
            continue;
        const QStringList fields = QString::fromStdString(raw).split(u'\t');
        const QString where = QStringLiteral("line %1").arg(number);
        const bool saved = fields[0] == QLatin1String("saved");
        if (fields.size() != (saved ? 5 : 4))
            throw refused(file, where + QStringLiteral(" is not an entry"));
        Entry e;
        e.path = fields[3];
        e.saved = saved;
        if (saved) {
            e.backup = fields[4];
            if (!isSafePath(e.backup) || e.backup == QLatin1String("."))
                throw refused(
                    file,
                    where +
                        QStringLiteral(" names \"%1\", outside the install folder").arg(e.backup));
        }
        if (!isSafePath(e.path))
            throw refused(
                file,
                where + QStringLiteral(" names \"%1\", outside the install folder").arg(e.path));
        if (fields[0] == QLatin1String("folder")) {
            e.folder = true;
        } else if ((fields[0] == QLatin1String("file") || saved) && e.path != QLatin1String(".")) {
            bool ok = false;
            e.size = fields[1].toLongLong(&ok);
            e.sha256 = fields[2].toLatin1().toLower();
            if (!ok || e.size < 0 || e.sha256.size() != 64)
                throw refused(file, where + QStringLiteral(" is not an entry"));
        } else {
            throw refused(file, where + QStringLiteral(" is not an entry"));
        }
        m.entries.push_back(e);
    }
    return m;
}

void write(const QString& folder, const Manifest& manifest)
{
    std::vector<std::string> lines{kHeading};
    for (const Entry& e : manifest.entries) {
        QString line = e.folder
                           ? QStringLiteral("folder\t-\t-\t") + e.path
                           : QStringLiteral("%1\t%2\t%3\t%4")
                                 .arg(e.saved ? QStringLiteral("saved") : QStringLiteral("file"))
                                 .arg(e.size)
                                 .arg(QString::fromLatin1(e.sha256), e.path);
        if (e.saved)
            line += u'\t' + e.backup;
        lines.push_back(line.toStdString());
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    ownfiles::write(folder, QString::fromLatin1(kFileName), QByteArray::fromStdString(text));
}

} // namespace manifest
