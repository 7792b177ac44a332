#include "Manifest.h"

#include "OwnFileWriter.h"
#include "TextFile.h"
#include "unzip/OwnFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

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

bool hashStream(const std::function<qint64(char*, qint64)>& read, Digest& digest)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const qint64 n = read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.data(), n));
    }
    const QByteArrayView result = hash.resultView();
    std::copy(result.begin(), result.end(), digest.begin());
    return true;
}

bool fileHash(const QString& file, Digest& digest)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    return hashStream([&in](char* data, qint64 count) { return in.read(data, count); }, digest);
}

QByteArray toHex(const Digest& digest)
{
    return QByteArray::fromRawData(digest.data(), static_cast<qsizetype>(digest.size())).toHex();
}

Manifest describe(const QString& folder, const QStringList& paths, const std::vector<Known>& known)
{
    const QDir dir(folder);
    Manifest m;
    // Room for every path and every folder that leads to one, so that the list never grows by
    // copying (at 200,000 entries a copy would be the run's largest use of memory).
    {
        QSet<QStringView> leading;
        for (const QString& path : paths) {
            for (int slash = path.indexOf(u'/'); slash >= 0; slash = path.indexOf(u'/', slash + 1))
                leading.insert(QStringView(path).left(slash));
        }
        // One more for the install folder itself, which a first install puts in front.
        m.entries.reserve(static_cast<std::size_t>(paths.size() + leading.size()) + 1);
    }
    QSet<QString> folders; // those listed already
    const auto add = [&](const QString& path, bool last, const Known* k) {
        if (!last && folders.contains(path))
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
            if (k && k->size == e.size)
                e.sha256 = k->sha256;
            else if (!fileHash(info.filePath(), e.sha256))
                return;
        } else if (!folders.contains(path)) {
            folders.insert(path);
        } else {
            return;
        }
        m.entries.push_back(std::move(e));
    };
    for (int i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        // The list never lists itself: it is rewritten by every run and removed last.
        if (!isSafePath(path) || path == QLatin1String(".") ||
            path.compare(QLatin1String(kFileName), Qt::CaseInsensitive) == 0)
            continue;
        for (int slash = path.indexOf(u'/'); slash >= 0; slash = path.indexOf(u'/', slash + 1))
            add(path.left(slash), false, nullptr);
        const std::size_t at = static_cast<std::size_t>(i);
        add(path, true, at < known.size() && known[at].size >= 0 ? &known[at] : nullptr);
    }
    return m;
}

bool exists(const QString& folder)
{
    return ownfiles::isFile(folder, QString::fromLatin1(kFileName));
}

void merge(Manifest& base, Manifest&& update)
{
    // An update creates no folder above the install folder; the install's count stays.
    // Keyed by path and kind: a saved file of the user's and the installed file at its path are
    // two entries. The keys view the base's own path texts, which every entry keeps (a QString
    // moved with its vector keeps its text where it is).
    QHash<QStringView, std::size_t> where[2];
    where[0].reserve(static_cast<qsizetype>(base.entries.size()));
    for (std::size_t i = 0; i < base.entries.size(); ++i)
        where[base.entries[i].saved ? 1 : 0].insert(base.entries[i].path, i);
    // Room for exactly what is added, so that the list never grows by doubling.
    std::size_t added = 0;
    for (const Entry& e : update.entries)
        added += where[e.saved ? 1 : 0].contains(e.path) ? 0 : 1;
    base.entries.reserve(base.entries.size() + added);
    for (Entry& e : update.entries) {
        QHash<QStringView, std::size_t>& keys = where[e.saved ? 1 : 0];
        const auto same = keys.constFind(e.path);
        if (same != keys.constEnd()) {
            Entry& replaced = base.entries[*same];
            e.path = replaced.path; // the same text: the key that views it stays valid
            replaced = std::move(e);
        } else {
            base.entries.push_back(std::move(e));
            keys.insert(base.entries.back().path, base.entries.size() - 1);
        }
    }
    update.entries = {};
}

Manifest read(const QString& folder)
{
    const QString file = manifestFile(folder);
    // Line by line from the bytes: a list of 200,000 files stays one copy in memory. The list is
    // read without following a link at its name.
    std::string bytes;
    if (!ownfiles::read(folder, QString::fromLatin1(kFileName), bytes))
        throw std::runtime_error(
            QStringLiteral("Unable to open file \"%1\"").arg(file).toStdString());
    Manifest m;
    // One entry a line at most: the list is made at its size, never grown by doubling.
    m.entries.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    int number = 0;
    std::size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < bytes.size()) {
        std::size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        const std::string_view raw(bytes.data() + start, end - start);
        start =
            end + (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n' ? 2 : 1);
        ++number;
        if (raw.empty() || raw[0] == ';')
            continue;
        const QStringList fields =
            QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())).split(u'\t');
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
        if (fields[0] == QLatin1String("parents")) {
            bool ok = false;
            const int count = fields[1].toInt(&ok);
            if (!ok || count < 1 || count > kMaxCreatedParents || e.path != QLatin1String("."))
                throw refused(file, where + QStringLiteral(" is not an entry"));
            m.createdParents = count;
            continue;
        }
        if (fields[0] == QLatin1String("folder")) {
            e.folder = true;
        } else if ((fields[0] == QLatin1String("file") || saved) && e.path != QLatin1String(".")) {
            bool ok = false;
            e.size = fields[1].toLongLong(&ok);
            const QByteArray hex = fields[2].toLatin1();
            const QByteArray bytes = QByteArray::fromHex(hex);
            if (!ok || e.size < 0 || hex.size() != 64 || bytes.size() != 32 ||
                bytes.toHex() != hex.toLower())
                throw refused(file, where + QStringLiteral(" is not an entry"));
            std::copy(bytes.begin(), bytes.end(), e.sha256.begin());
        } else {
            throw refused(file, where + QStringLiteral(" is not an entry"));
        }
        m.entries.push_back(std::move(e));
    }
    return m;
}

void write(const QString& folder, const Manifest& manifest)
{
    // Written in pieces: the text of 200,000 entries is never whole in memory.
    std::size_t next = 0;
    const auto fill = [&](const unpack::OwnFileOut& out) {
        std::string piece = std::string(kHeading) + "\r\n";
        for (;;) {
            if (next < manifest.entries.size()) {
                const Entry& e = manifest.entries[next++];
                if (e.folder) {
                    piece += "folder\t-\t-\t";
                } else {
                    piece += e.saved ? "saved\t" : "file\t";
                    piece += std::to_string(e.size) + "\t";
                    static const char digits[] = "0123456789abcdef";
                    for (const char byte : e.sha256) {
                        const auto b = static_cast<unsigned char>(byte);
                        piece += digits[b >> 4];
                        piece += digits[b & 15];
                    }
                    piece += '\t';
                }
                const QByteArray path = e.path.toUtf8();
                piece.append(path.constData(), static_cast<std::size_t>(path.size()));
                if (e.saved) {
                    // Where the user's file is kept until the uninstall puts it back.
                    const QByteArray backup = e.backup.toUtf8();
                    piece += '\t';
                    piece.append(backup.constData(), static_cast<std::size_t>(backup.size()));
                }
                piece += "\r\n";
                if (piece.size() < (1u << 20))
                    continue;
            }
            if (!piece.empty() && !out(piece.data(), piece.size()))
                return false;
            piece.clear();
            if (next >= manifest.entries.size())
                break;
        }
        // The folders above the install folder that the install made, for the uninstall.
        if (manifest.createdParents > 0) {
            const std::string parents =
                "parents\t" + std::to_string(manifest.createdParents) + "\t-\t.\r\n";
            if (!out(parents.data(), parents.size()))
                return false;
        }
        return true;
    };
    unpack::writeOwnFileFrom(QDir::toNativeSeparators(folder).toStdString(), kFileName, fill);
}

} // namespace manifest
