#include "manifest/Manifest.h"

#include "run/OwnFileWriter.h"
#include "uninstall/SafeFolder.h"
#include "unzip/Sha256.h"

#include <QFile>
#include <QHash>
#include <algorithm>

namespace manifest {

const char kFileName[] = "setup-manifest.txt";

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

bool isAsPlaced(const Entry& entry, const safefolder::Identity& now)
{
    return entry.identity != 0 && now.known() && now.size == entry.size &&
           now.fingerprint() == entry.identity;
}

bool hashStream(const std::function<qint64(char*, qint64)>& read, Digest& digest)
{
    // The unpacker's hash (the processor's SHA instructions where it has them): checking a file
    // again costs no more than hashing it while it was written.
    unpack::Sha256 hash;
    // On the stack: an update hashes 200,000 files, most of them small.
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = read(buffer, static_cast<qint64>(sizeof buffer));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        hash.add(buffer, static_cast<std::size_t>(n));
    }
    const std::string result = hash.finish();
    if (result.size() != digest.size())
        return false;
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

} // namespace manifest
