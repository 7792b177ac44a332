// The run's own list, and the list of installed files written in pieces.
#include "manifest/ManifestList.h"

#include "manifest/NameKey.h"
#include "uninstall/SafeFolder.h"
#include "unzip/OwnFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace manifest {

namespace {

const char kHeading[] = "; Installed by setup: kind, size, SHA-256, path (relative to this folder) "
                        "and the file's identity as placed, separated by tabs. Uninstall removes "
                        "these files when unchanged.";

// Pieces of about this size go to the file: the text of 200,000 entries is never whole.
constexpr std::size_t kPiece = 1u << 20;

void appendLine(std::string& text, std::string_view path, bool folder, bool saved, qint64 size,
                const Digest& sha256, const QString& backup, quint64 identity)
{
    if (folder) {
        text += "folder\t-\t-\t";
    } else {
        text += saved ? "saved\t" : "file\t";
        text += std::to_string(size);
        text += '\t';
        static const char digits[] = "0123456789abcdef";
        for (const char byte : sha256) {
            const auto b = static_cast<unsigned char>(byte);
            text += digits[b >> 4];
            text += digits[b & 15];
        }
        text += '\t';
    }
    text.append(path);
    if (saved) {
        // Where the user's file is kept until the uninstall puts it back.
        const QByteArray kept = backup.toUtf8();
        text += '\t';
        text.append(kept.constData(), static_cast<std::size_t>(kept.size()));
    } else if (!folder && identity != 0) {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(identity));
        text += '\t';
        text.append(hex, 16);
    }
    text += "\r\n";
}

void appendEntry(std::string& text, const Entry& e)
{
    const QByteArray path = e.path.toUtf8();
    appendLine(text, std::string_view(path.constData(), static_cast<std::size_t>(path.size())),
               e.folder, e.saved, e.size, e.sha256, e.backup, e.identity);
}

// The list's lines, given in pieces by `lines` (which returns false when done), written as the
// folder's list; an error thrown while making them is thrown again as it was.
void writeLines(const QString& folder,
                const std::function<bool(std::string& text, int& parents)>& lines)
{
    std::exception_ptr failure;
    const auto fill = [&](const unpack::OwnFileOut& out) {
        try {
            std::string text = std::string(kHeading) + "\r\n";
            int parents = 0;
            bool more = true;
            while (more) {
                text.reserve(kPiece + 4096);
                while (more && text.size() < kPiece)
                    more = lines(text, parents);
                // The folders above the install folder that the install made, for the uninstall.
                if (!more && parents > 0)
                    text += "parents\t" + std::to_string(parents) + "\t-\t.\r\n";
                if (!text.empty() && !out(text.data(), text.size()))
                    return false;
                text.clear();
            }
            return true;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    };
    try {
        unpack::writeOwnFileFrom(QDir::toNativeSeparators(folder).toStdString(), kFileName, fill);
    } catch (...) {
        if (failure)
            std::rethrow_exception(failure);
        throw;
    }
}

} // namespace

void Listing::reserve(std::size_t count, std::size_t bytes)
{
    m_paths.reserve(count, bytes);
    m_items.reserve(count);
}

void Listing::add(std::string_view path, const Item& item)
{
    m_paths.append(path);
    m_items.push_back(item);
}

Listing describe(const QString& folder, const PathList& paths, bool root, const KnownAt& known,
                 const std::function<bool(std::size_t)>& leaveOut)
{
    const QDir dir(folder);
    Listing listing;
    // Room for every path and every folder that leads to one, so that the list never grows by
    // copying (at 200,000 entries a copy would be the run's largest use of memory).
    {
        PathList leading;
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const std::string_view path = paths.at(i);
            bytes += path.size();
            for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
                 slash = path.find('/', slash + 1)) {
                if (!leading.contains(path.substr(0, slash))) {
                    leading.append(path.substr(0, slash));
                    bytes += slash;
                }
            }
        }
        // One more for the install folder itself, which a first install puts in front.
        listing.reserve(paths.size() + leading.size() + 1, bytes + 1);
    }
    if (root)
        listing.add(".", Listing::Item::ofFolder());
    const std::unique_ptr<safefolder::Folder> placed = safefolder::Folder::open(folder);
    const auto add = [&](std::string_view path, bool last, const Known* k) {
        const std::size_t listed = listing.find(path);
        if (listed != PathList::npos && listing.item(listed).folder())
            return; // a folder listed already
        if (k && last) {
            // The writer just placed it and computed its size and hash: listed as placed, with
            // its identity when the file has the size and time its writer gave it (a change
            // since then moves the time: such a file is read again by the next run).
            if (listed == PathList::npos) {
                Listing::Item item = Listing::Item::ofFile(k->size, k->sha256);
                const QString text =
                    QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
                const safefolder::Identity id = placed && k->mtime != INT64_MIN
                                                    ? placed->identity(text)
                                                    : safefolder::Identity();
                if (id.known() && id.size == k->size &&
                    id.modified == safefolder::identityTime(k->mtime))
                    item.identity = id.fingerprint();
                listing.add(path, item);
            }
            return;
        }
        const QString text = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
        const QFileInfo info(dir.filePath(text));
        if (info.isSymbolicLink() || info.isJunction() || !info.exists())
            return;
        Listing::Item item = info.isDir() ? Listing::Item::ofFolder() : Listing::Item{};
        if (!item.folder()) {
            if (!last || listed != PathList::npos)
                return; // a file where a folder of the path should be, or listed already
            item.size = info.size();
            if (!fileHash(info.filePath(), item.sha256))
                return;
        }
        listing.add(path, item);
    };
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string_view path = paths.at(i);
        // The list never lists itself: it is rewritten by every run and removed last.
        const QString text = paths.text(i);
        if ((leaveOut && leaveOut(i)) || !isSafePath(text) || text == QLatin1String(".") ||
            text.compare(QLatin1String(kFileName), Qt::CaseInsensitive) == 0)
            continue;
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
             slash = path.find('/', slash + 1))
            add(path.substr(0, slash), false, nullptr);
        Known k;
        if (known)
            known(i, k);
        add(path, true, k.size >= 0 ? &k : nullptr);
    }
    return listing;
}

qint64 installedBytes(const Manifest& manifest)
{
    qint64 bytes = 0;
    for (const Entry& e : manifest.entries) {
        if (!e.folder && !e.saved)
            bytes += e.size;
    }
    return bytes;
}

void write(const QString& folder, const Manifest& manifest)
{
    std::size_t next = 0;
    writeLines(folder, [&](std::string& text, int& parents) {
        if (next < manifest.entries.size())
            appendEntry(text, manifest.entries[next++]);
        parents = manifest.createdParents;
        return next < manifest.entries.size();
    });
}

qint64 writeMerged(const QString& folder, const Listing& run, bool earlier, bool ignoresCase)
{
    // Where the disk ignores case an earlier "Readme.txt" is the run's "README.txt": the run's
    // paths by their keys.
    PathList keys;
    if (ignoresCase && earlier) {
        keys.reserve(run.size(), 0);
        for (std::size_t i = 0; i < run.size(); ++i)
            keys.append(namekey::key(
                QString::fromUtf8(run.path(i).data(), static_cast<qsizetype>(run.path(i).size())),
                true));
    }
    const auto findRun = [&](const QString& path) {
        return ignoresCase ? keys.find(namekey::key(path, true)) : run.find(path);
    };
    const auto savedKey = [ignoresCase](const QString& path) {
        return ignoresCase ? namekey::key(path, true) : path;
    };
    // The earlier list is opened first: a missing one fails before anything is written.
    std::optional<Reader> reader;
    if (earlier)
        reader.emplace(folder);
    std::vector<bool> written(run.size());
    std::vector<bool> savedWritten(run.saved.size());
    qint64 bytes = 0;
    const auto putRun = [&](std::string& text, std::size_t i) {
        const Listing::Item& item = run.item(i);
        appendLine(text, run.path(i), item.folder(), false, item.size, item.sha256, QString(),
                   item.identity);
        written[i] = true;
        if (!item.folder())
            bytes += item.size;
    };
    const auto putSaved = [&](std::string& text, std::size_t j) {
        appendEntry(text, run.saved[j]);
        savedWritten[j] = true;
    };
    // A saved file of the earlier list stays saved: saved files are matched among themselves.
    QHash<QString, std::size_t> savedAt;
    for (std::size_t j = run.saved.size(); j-- > 0;)
        savedAt.insert(savedKey(run.saved[j].path), j); // the first of a path counts
    const auto findSaved = [&](const QString& path) {
        const auto at = savedAt.constFind(savedKey(path));
        return at == savedAt.constEnd() || savedWritten[*at] ? PathList::npos : *at;
    };
    Entry e;
    int parentsEarlier = 0;
    std::size_t next = 0;      // the run's next entry not yet written
    std::size_t nextSaved = 0; // and saved file
    writeLines(folder, [&](std::string& text, int& parents) {
        if (reader) {
            if (reader->next(e)) {
                const std::size_t same = e.saved ? findSaved(e.path) : findRun(e.path);
                if (same == PathList::npos || (!e.saved && written[same])) {
                    appendEntry(text, e);
                    if (!e.folder && !e.saved)
                        bytes += e.size;
                } else if (e.saved) {
                    putSaved(text, same);
                } else {
                    putRun(text, same);
                }
                return true;
            }
            // Closed before the new list replaces it: Windows replaces no file held open.
            parentsEarlier = reader->createdParents();
            reader.reset();
        }
        // An update creates no folder above the install folder; the install's count stays.
        parents = earlier ? parentsEarlier : run.createdParents;
        while (next < run.size() && written[next])
            ++next;
        if (next < run.size()) {
            putRun(text, next);
            return true;
        }
        while (nextSaved < run.saved.size() && savedWritten[nextSaved])
            ++nextSaved;
        if (nextSaved < run.saved.size()) {
            putSaved(text, nextSaved);
            return true;
        }
        return false;
    });
    return bytes;
}

} // namespace manifest
