/*
 * Copies a folder's list of installed files into the store of the run journals and back, both ways
 * through one streaming copy. The source is opened below its folder and has to belong to this
 * user; the target is written by the unpacker's writer for own files. Exceptions from that writer
 * and from making the store become false. Only keep makes the store, since putBack merely reads
 * from it.
 */
#include "run/ListCopy.h"

#include "manifest/Manifest.h"
#include "run/RunJournal.h"
#include "uninstall/SafeFolder.h"
#include "unzip/OwnFiles.h"

#include <QDir>
#include <exception>

namespace listcopy {

namespace {

// Streams the plain file `name` of `from` into `name` of `to`; false on any failure.
bool copy(const QString& from, const QString& name, const QString& to, const QString& as)
{
    const std::unique_ptr<safefolder::Folder> root = safefolder::Folder::open(from);
    const std::unique_ptr<safefolder::OpenedFile> in = root ? root->openFile(name) : nullptr;
    if (!in || !in->ownedHere())
        return false;
    try {
        unpack::writeOwnFileFrom(
            QDir::toNativeSeparators(to).toStdString(), as.toStdString(),
            [&in](const unpack::OwnFileOut& out) {
                char piece[64 * 1024];
                for (;;) {
                    const qint64 n = in->read(piece, sizeof piece);
                    // 0 is the end of the file and reports the content as complete; a negative
                    // count is a read error and reports it as failed.
                    if (n <= 0)
                        return n == 0;
                    if (!out(piece, static_cast<std::size_t>(n)))
                        return false;
                }
            },
            0600);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace

bool keep(const QString& folder)
{
    try {
        RunJournal::makeStore();
    } catch (const std::exception&) {
        return false;
    }
    return copy(folder, QString::fromLatin1(manifest::kFileName), RunJournal::store(),
                RunJournal(folder).companion(".list"));
}

bool putBack(const QString& folder)
{
    return copy(RunJournal::store(), RunJournal(folder).companion(".list"), folder,
                QString::fromLatin1(manifest::kFileName));
}

} // namespace listcopy
