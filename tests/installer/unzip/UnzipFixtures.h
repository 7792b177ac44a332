#pragma once

// What the unpacker tests share: archives made with libzip or by hand, header edits of hostile
// archives, a sandbox that shows any escape, and a disk whose answers a test can change.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include "ChildProcess.h"
#include "unzip/OutputSink.h"
#include "unzip/Unzipper.h"

namespace unzipfixtures {

// Links and POSIX modes are made and read only where the system has them; under Wine a Windows
// program cannot make a link (tests/windows/wine_unzip_links.sh makes them from the Linux side).
inline bool posixFileSystem()
{
    return QSysInfo::productType() != QLatin1String("windows");
}

enum class Kind { Stored, Deflated, Folder };

struct Item
{
    std::string name;
    std::string data;
    Kind kind = Kind::Deflated;
    int mode = -1; // unix mode stored in the external attributes, -1: libzip's default
    time_t mtime = 0;
};

using Items = std::vector<Item>;

// Compressible but not trivial: text-like lines with a counter.
inline std::string sampleText(std::size_t size, unsigned seed = 1)
{
    std::string s;
    s.reserve(size + 64);
    unsigned x = seed;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        s += "line " + std::to_string(x % 1000) + " of the sample payload\n";
    }
    s.resize(size);
    return s;
}

inline void writeZip(const QString& path, const Items& items)
{
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(za);
    for (const Item& it : items) {
        zip_int64_t index;
        if (it.kind == Kind::Folder) {
            std::string name = it.name;
            if (!name.empty() && name.back() == '/')
                name.pop_back();
            index = zip_dir_add(za, name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* src = zip_source_buffer(za, it.data.data(), it.data.size(), 0);
            QVERIFY(src);
            index = zip_file_add(za, it.name.c_str(), src, ZIP_FL_ENC_UTF_8);
            if (index < 0)
                zip_source_free(src);
        }
        QVERIFY2(index >= 0, zip_strerror(za));
        if (it.kind != Kind::Folder) {
            const zip_int32_t method = it.kind == Kind::Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
            QCOMPARE(zip_set_file_compression(za, index, method, 0), 0);
        }
        if (it.mode >= 0) {
            const auto attributes = static_cast<zip_uint32_t>(it.mode) << 16;
            QCOMPARE(zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, attributes), 0);
        }
        if (it.mtime)
            QCOMPARE(zip_file_set_mtime(za, index, it.mtime, 0), 0);
    }
    QVERIFY2(zip_close(za) == 0, zip_strerror(za));
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

inline void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

inline quint32 get32(const QByteArray& b, int at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

inline quint16 get16(const QByteArray& b, int at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint16(p[0] | p[1] << 8);
}

inline void put32(QByteArray& b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

inline void put16(QByteArray& b, int at, quint16 v)
{
    b[at] = char(v & 0xff);
    b[at + 1] = char(v >> 8);
}

// The fields local and central headers share, as offsets from the "version needed" field.
enum Field { Flags = 2, Method = 4, Crc = 10, CompSize = 14, Size = 18 };

// Changes an entry's local and central headers alike (so the archive stays consistent), the
// way a damaged or hostile archive would look. `edit` gets the archive, the offset of the
// shared fields and the offset of the name, once per header.
using HeaderEdit = std::function<void(QByteArray&, int fields, int name)>;

inline void patchEntry(const QString& path, const std::string& entry, const HeaderEdit& edit)
{
    QByteArray b = readAll(path);
    const int eocd = b.size() - 22;
    QVERIFY(eocd >= 0 && get32(b, eocd) == 0x06054b50);
    const int count = get16(b, eocd + 10);
    int at = int(get32(b, eocd + 16));
    bool found = false;
    for (int i = 0; i < count; ++i) {
        QCOMPARE(get32(b, at), quint32(0x02014b50));
        const int nameLen = get16(b, at + 28);
        const int next = at + 46 + nameLen + get16(b, at + 30) + get16(b, at + 32);
        if (QByteArray(b.constData() + at + 46, nameLen) == QByteArray::fromStdString(entry) &&
            !found) {
            found = true;
            const int local = int(get32(b, at + 42));
            QCOMPARE(get32(b, local), quint32(0x04034b50));
            edit(b, local + 4, local + 30);
            edit(b, at + 6, at + 46);
        }
        at = next;
    }
    QVERIFY2(found, entry.c_str());
    writeFile(path, b);
}

inline HeaderEdit setField32(Field field, std::function<quint32(quint32)> change)
{
    return [=](QByteArray& b, int fields, int) {
        put32(b, fields + field, change(get32(b, fields + field)));
    };
}

inline HeaderEdit setField16(Field field, std::function<quint16(quint16)> change)
{
    return [=](QByteArray& b, int fields, int) {
        put16(b, fields + field, change(get16(b, fields + field)));
    };
}

inline HeaderEdit setNameByte(int position, char value)
{
    return [=](QByteArray& b, int, int name) { b[name + position] = value; };
}

// Applies `edit` to the local header only, leaving the central directory as it was.
inline HeaderEdit localOnly(HeaderEdit edit)
{
    auto calls = std::make_shared<int>(0);
    return [=](QByteArray& b, int fields, int name) {
        if ((*calls)++ == 0)
            edit(b, fields, name);
    };
}

// Hand-made archives of stored entries, for layouts no writer makes.
inline quint32 crcOf(const QByteArray& data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
}

inline QByteArray localHeader(const QByteArray& name, const QByteArray& data)
{
    QByteArray h(30, '\0');
    put32(h, 0, 0x04034b50);
    put16(h, 4, 20);
    put32(h, 14, crcOf(data));
    put32(h, 18, quint32(data.size()));
    put32(h, 22, quint32(data.size()));
    put16(h, 26, quint16(name.size()));
    return h + name + data;
}

inline QByteArray centralHeader(const QByteArray& name, const QByteArray& data, quint32 offset)
{
    QByteArray h(46, '\0');
    put32(h, 0, 0x02014b50);
    put16(h, 4, 20);
    put16(h, 6, 20);
    put16(h, 14, 0x21); // 1 January 1980
    put32(h, 16, crcOf(data));
    put32(h, 20, quint32(data.size()));
    put32(h, 24, quint32(data.size()));
    put16(h, 28, quint16(name.size()));
    put32(h, 42, offset);
    return h + name;
}

inline QByteArray endRecord(int count, int directorySize, int directoryOffset)
{
    QByteArray e(22, '\0');
    put32(e, 0, 0x06054b50);
    put16(e, 8, quint16(count));
    put16(e, 10, quint16(count));
    put32(e, 12, quint32(directorySize));
    put32(e, 16, quint32(directoryOffset));
    return e;
}

// The trick of "A better zip bomb": the local header and data of "a.txt" lie inside the data of
// "b.txt", so that one byte range is written twice (kernel repeated, the archive stays small).
inline QByteArray overlappingArchive()
{
    const QByteArray inner = localHeader("a.txt", "kernel");
    const QByteArray body = localHeader("b.txt", inner);
    const QByteArray directory =
        centralHeader("b.txt", inner, 0) + centralHeader("a.txt", "kernel", 30 + 5);
    return body + directory + endRecord(2, int(directory.size()), int(body.size()));
}

// Every path below `root`, relative and sorted, without following links.
inline QStringList listTree(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A disk that is fuller, blind to letter case or of Windows' kind, unlike the real one: the
// system's own output side with those answers changed.
class FakeDisk : public unpack::OutputSink
{
public:
    std::uint64_t free = UINT64_MAX;
    std::uint64_t freeFiles = UINT64_MAX;
    bool blind = false;
    bool windows = false;
    std::uint64_t freeSpace() override { return std::min(free, m_real->freeSpace()); }
    std::uint64_t freeEntries() override { return std::min(freeFiles, m_real->freeEntries()); }
    bool ignoresCase() override { return blind || m_real->ignoresCase(); }
    bool windowsNames() override { return windows || m_real->windowsNames(); }

    bool openRoot(const std::string& folder) override { return m_real->openRoot(folder); }
    unpack::NodeKind kind(const std::string& rel) override { return m_real->kind(rel); }
    bool mayReplace(const std::string& rel) override { return m_real->mayReplace(rel); }
    bool isAsWritten(const std::string& rel, std::uint64_t size, unsigned mode,
                     unpack::FoundFile& found) override
    {
        return m_real->isAsWritten(rel, size, mode, found);
    }
    bool setFileTime(const std::string& rel, const unpack::FoundFile& found,
                     std::int64_t mtime) override
    {
        return m_real->setFileTime(rel, found, mtime);
    }
    bool makeFolder(const std::string& rel) override { return m_real->makeFolder(rel); }
    bool removeFolder(const std::string& rel) override { return m_real->removeFolder(rel); }
    std::unique_ptr<unpack::OutputFile> createFile(const std::string& rel, unsigned mode) override
    {
        return m_real->createFile(rel, mode);
    }
    bool replace(const std::string& from, const std::string& to, const std::string& backup) override
    {
        return m_real->replace(from, to, backup);
    }
    bool rename(const std::string& from, const std::string& to) override
    {
        return m_real->rename(from, to);
    }
    bool remove(const std::string& rel) override { return m_real->remove(rel); }
    void setFolderAttributes(const std::string& rel, int mode, std::int64_t mtime) override
    {
        m_real->setFolderAttributes(rel, mode, mtime);
    }
    bool syncAll() override { return m_real->syncAll(); }
    unpack::TextRead readText(const std::string& rel, std::string& text) override
    {
        return m_real->readText(rel, text);
    }
    bool writeTextDurably(const std::string& rel, const std::string& text) override
    {
        return m_real->writeTextDurably(rel, text);
    }
    bool appendDurably(const std::string& rel, const std::string& text) override
    {
        return m_real->appendDurably(rel, text);
    }

private:
    std::unique_ptr<unpack::OutputSink> m_real = unpack::makeOutputSink();
};

inline std::string unzip(const QString& archive, const QString& out, std::uint64_t threshold = 0,
                         std::unique_ptr<unpack::OutputSink> sink = nullptr)
{
    TUnZipper z;
    z.setFileName(QFile::encodeName(archive).toStdString());
    z.setOutputPath(QFile::encodeName(out).toStdString());
    if (threshold)
        z.setStreamThreshold(threshold);
    if (sink)
        z.setOutputSink(std::move(sink));
    try {
        z.Examine();
        z.UnZipAllFiles();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

// A temporary folder laid out so that anything escaping the output folder shows:
//   <tmp>/a.zip           the archive
//   <tmp>/box/out/        the output folder
//   <tmp>/box/outside/    a sentinel folder with one file, the target of hostile links
struct Sandbox
{
    QTemporaryDir tmp;
    QString archive() const { return tmp.filePath("a.zip"); }
    QString box() const { return tmp.filePath("box"); }
    QString out() const { return tmp.filePath("box/out"); }
    QString outside() const { return tmp.filePath("box/outside"); }

    Sandbox()
    {
        QDir(tmp.path()).mkpath("box/out");
        QDir(tmp.path()).mkpath("box/outside");
        QFile f(outside() + "/keep.txt");
        if (f.open(QIODevice::WriteOnly))
            f.write("sentinel");
    }

    // Nothing landed beside the archive, beside the output folder or in the sentinel folder.
    bool untouchedOutside() const
    {
        const QStringList top =
            QDir(tmp.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        const QStringList inBox = QDir(box()).entryList(QDir::AllEntries | QDir::Hidden |
                                                        QDir::System | QDir::NoDotAndDotDot);
        return (top == QStringList{"a.zip", "box"} || top == QStringList{"box"}) &&
               inBox == QStringList({"out", "outside"}) &&
               listTree(outside()) == QStringList{"keep.txt"} &&
               readAll(outside() + "/keep.txt") == "sentinel";
    }
};

using Setup = std::function<void(Sandbox&)>;

inline Setup archiveOf(Items items, std::string patched = {}, HeaderEdit edit = {})
{
    return [=](Sandbox& s) {
        writeZip(s.archive(), items);
        if (edit)
            patchEntry(s.archive(), patched, edit);
    };
}

inline QString expand(QString text, const Sandbox& s)
{
    return text.replace("%ARCHIVE%", s.archive())
        .replace("%OUT%", s.out())
        .replace("%BOX%", s.box());
}

} // namespace unzipfixtures

Q_DECLARE_METATYPE(unzipfixtures::Items)
Q_DECLARE_METATYPE(unzipfixtures::Setup)
