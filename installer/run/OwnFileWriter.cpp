/*
 * Handles single files of the install folder through the unpacker's output side. Writing and
 * copying pass their bytes to its writer for own files, while the other operations open the folder
 * for one call and ask about a name in it. Those give false when the folder is missing or cannot
 * be opened, so asking about a file does not create its folder.
 */
#include "run/OwnFileWriter.h"

#include "unzip/OutputSink.h"
#include "unzip/OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <stdexcept>

namespace ownfiles {

namespace {

[[noreturn]] void fail(const QString& folder, const QString& name)
{
    throw std::runtime_error(
        ("Unable to create file \"" + QDir(folder).filePath(name) + "\"").toStdString());
}

// Opening the output side creates the folder: only writing may do that.
std::unique_ptr<unpack::OutputSink> open(const QString& folder, bool create = false)
{
    if (!create && !QFileInfo(folder).isDir())
        return nullptr;
    auto sink = unpack::makeOutputSink();
    if (!sink->openRoot(QDir::toNativeSeparators(folder).toStdString()))
        return nullptr;
    return sink;
}

std::string nativeFolder(const QString& folder)
{
    return QDir::toNativeSeparators(folder).toStdString();
}

} // namespace

void write(const QString& folder, const QString& name, const QByteArray& bytes, bool executable)
{
    // Both modes let everyone read and only the owner write; 0755 also lets everyone run the file.
    unpack::writeOwnFile(nativeFolder(folder), name.toStdString(), bytes.toStdString(),
                         executable ? 0755 : 0644);
}

void copy(const QString& source, const QString& folder, const QString& name, bool executable,
          const std::function<void()>& written)
{
    QFile in(source);
    // The error for a source that cannot be opened names the file to be made, not the source.
    if (!in.open(QIODevice::ReadOnly))
        fail(folder, name);
    const auto fill = [&in, &written](const unpack::OwnFileOut& out) {
        std::unique_ptr<char[]> buffer(new char[64 * 1024]);
        for (;;) {
            const qint64 n = in.read(buffer.get(), 64 * 1024);
            if (n < 0)
                return false;
            // Only here has the whole source gone out, so written is called once and not after a
            // failed read or write.
            if (n == 0) {
                if (written)
                    written();
                return true;
            }
            if (!out(buffer.get(), static_cast<std::size_t>(n)))
                return false;
        }
    };
    unpack::writeOwnFileFrom(nativeFolder(folder), name.toStdString(), fill,
                             executable ? 0755 : 0644);
}

bool read(const QString& folder, const QString& name, std::string& text)
{
    auto sink = open(folder);
    // Stops at the first test that fails: no folder, no plain file at the name, or text that
    // cannot be read.
    return sink && sink->kind(name.toStdString()) == unpack::NodeKind::File &&
           sink->readText(name.toStdString(), text) == unpack::TextRead::Read;
}

bool remove(const QString& folder, const QString& name)
{
    auto sink = open(folder);
    return sink && sink->remove(name.toStdString());
}

bool rename(const QString& folder, const QString& from, const QString& to)
{
    auto sink = open(folder);
    return sink && sink->rename(from.toStdString(), to.toStdString());
}

bool isFile(const QString& folder, const QString& name)
{
    auto sink = open(folder);
    return sink && sink->kind(name.toStdString()) == unpack::NodeKind::File;
}

} // namespace ownfiles
