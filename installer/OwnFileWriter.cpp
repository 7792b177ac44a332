/*
 * Reads, writes, renames and removes setup's own files through the unpacker's output side. No
 * state is shared between calls: a sink is opened on the folder for each. write and copy fill a
 * temporary file and rename it over the target, so that a half-written file does not stand under
 * the real name, and they throw on failure; the other functions return false.
 */
#include "OwnFileWriter.h"

#include "unzip/OutputSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <memory>
#include <random>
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

// TSetupRun's undo and recover find the leftovers of a killed run by this prefix, so it must stay
// the same in both places. Prefix, eight hex digits and closing zero take 13 + 8 + 1 = 22 of the
// 24 bytes.
std::string temporaryName()
{
    std::random_device random;
    char id[24];
    std::snprintf(id, sizeof id, ".kvunzip-own-%08x", random());
    return id;
}

// Writes what `fill` produces under a temporary name and renames it over the name.
template <class Fill>
void writeWith(const QString& folder, const QString& name, bool executable, Fill fill)
{
    auto sink = open(folder, true);
    if (!sink)
        fail(folder, name);
    const std::string target = name.toStdString();
    const std::string temp = temporaryName();
    std::unique_ptr<unpack::OutputFile> file = sink->createFile(temp, executable ? 0755 : 0644);
    if (!file)
        fail(folder, name);
    const bool written = fill(*file) && file->finish(unpack::kNoTime);
    // The file is let go before the rename or the removal, because Windows can refuse both while
    // it is open.
    file.reset();
    if (!written || !sink->replace(temp, target, std::string())) {
        sink->remove(temp);
        fail(folder, name);
    }
}

} // namespace

void write(const QString& folder, const QString& name, const QByteArray& bytes, bool executable)
{
    writeWith(folder, name, executable, [&bytes](unpack::OutputFile& out) {
        return out.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    });
}

// The written callback comes after the last byte is handed over but before finish and the rename,
// so at that moment the target name does not hold the new content yet.
void copy(const QString& source, const QString& folder, const QString& name, bool executable,
          const std::function<void()>& written)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        fail(folder, name);
    writeWith(folder, name, executable, [&in, &written](unpack::OutputFile& out) {
        char buffer[64 * 1024];
        for (;;) {
            const qint64 n = in.read(buffer, sizeof buffer);
            if (n < 0)
                return false;
            if (n == 0) {
                if (written)
                    written();
                return true;
            }
            if (!out.write(buffer, static_cast<std::size_t>(n)))
                return false;
        }
    });
}

// A folder that is not there and a name that is not of kind File both give false; the kind is
// checked before any text is read.
bool read(const QString& folder, const QString& name, std::string& text)
{
    auto sink = open(folder);
    return sink && sink->kind(name.toStdString()) == unpack::NodeKind::File &&
           sink->readText(name.toStdString(), text);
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
