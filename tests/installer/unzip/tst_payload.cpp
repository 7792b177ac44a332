// The single-file installer: the installer's program with a zip of its files appended. The
// reader finds the payload, refuses one it cannot trust, and hands out the members and the plain
// program; InstallerFiles puts them where the runs read them.
#include "setupinfo/InstallerFiles.h"
#include "unzip/archive/AppendedPayload.h"

#include <QtTest>
#include <zip.h>

namespace {

// One archive member for zipOf(), stored as it is unless deflated is set.
struct Member
{
    std::string name;
    std::string data;
    bool deflated = false;
};

// The names open() accepts. The order matters too: withPayload() compares names() with this list,
// so kGood has its members in the same order.
const std::vector<std::string> kAllowed = {"Setup.info", "SetupFiles.zip", "UpdateFiles.zip"};

// Program bytes that look like a program and hold the zip signatures, as a real one linking a
// zip reader does.
QByteArray programBytes()
{
    // QByteArrayLiteral takes its length from the literal, so the zero byte after \x90 does not
    // end the text as it would through a const char* constructor.
    QByteArray p = QByteArrayLiteral("MZ\x90\x00 a program, not an archive ");
    for (int i = 0; i < 2000; ++i)
        p += QByteArrayLiteral("PK\x05\x06 PK\x01\x02 code ") + QByteArray::number(i);
    return p;
}

// Builds the archive in the scratch file and reads it back; an empty result means a step failed.
// ZIP_TRUNCATE lets the tests reuse one scratch path.
QByteArray zipOf(const QString& scratch, const std::vector<Member>& members)
{
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(scratch).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        return QByteArray();
    for (const Member& m : members) {
        // The source points into m.data without copying it, and libzip reads it in zip_close(), so
        // the members have to outlive that call. zip_file_add() takes the source over only on
        // success, which is why the failure branch frees it.
        zip_source_t* src = zip_source_buffer(za, m.data.data(), m.data.size(), 0);
        const zip_int64_t index = zip_file_add(za, m.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            zip_discard(za);
            return QByteArray();
        }
        zip_set_file_compression(za, index, m.deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    if (zip_close(za) != 0) {
        // A failed zip_close() leaves the archive open, so it is discarded to release it.
        zip_discard(za);
        return QByteArray();
    }
    QFile f(scratch);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Collects what the reader writes; an empty name selects the plain program instead of a member.
// Bytes handed out before a failure are still returned, so a test of a failure looks at ok, not at
// the text.
std::string copied(unpack::AppendedPayload& p, const std::string& name, bool* ok = nullptr)
{
    std::string out;
    const auto write = [&out](const char* data, std::size_t size) {
        out.append(data, size);
        return true;
    };
    const bool done = name.empty() ? p.copyProgram(write) : p.copyMember(name, write);
    if (ok)
        *ok = done;
    return out;
}

// Overwrites size bytes with the low bytes of value, lowest first: put(p, 0x3c, 0x80, 4) gives 80
// 00 00 00. The array must already reach at + size.
void put(QByteArray& bytes, int at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// A program as a linker writes it: the DOS header pointing at the PE header, whose optional
// header (PE32 or PE32+) has 16 empty directories, then code holding zip signatures.
QByteArray peProgram(bool pe32plus)
{
    QByteArray p(0x200, '\0');
    p[0] = 'M';
    p[1] = 'Z';
    put(p, 0x3c, 0x80, 4);
    put(p, 0x80, 0x00004550, 4);                 // "PE\0\0"
    put(p, 0x80 + 4, 0x8664, 2);                 // the machine
    // The optional header starts at 0x80 + 4 signature bytes + 20 file header bytes = 0x98. Its
    // size is a fixed part plus 16 directories of 8 bytes: 112 + 128 = 240 for PE32+, 96 + 128 =
    // 224 for PE32.
    put(p, 0x80 + 20, pe32plus ? 240 : 224, 2);  // the optional header's size
    put(p, 0x98, pe32plus ? 0x20b : 0x10b, 2);   // its magic
    put(p, 0x98 + (pe32plus ? 108 : 92), 16, 4); // the number of directories
    return p + programBytes();
}

// The program with the payload appended, then signed as osslsigncode signs: zero bytes up to
// a multiple of 8, the certificate table, and the header's security directory entry and checksum
// set. The table's DER holds an end record of an empty zip, which a reader that looks at the
// file's very end takes for the archive.
QByteArray signedFile(const QByteArray& program, const QByteArray& zip, int padding)
{
    QByteArray file = program + zip + QByteArray(padding, '\0');
    QByteArray table(8, '\0');
    table += QByteArray("\x30\x82 signature ") + QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    // 8 header bytes and 35 of content make 43; 8 - 43 % 8 = 5 zero bytes bring the table to 48,
    // the length written next, header included.
    table += QByteArray(8 - table.size() % 8, '\0');
    put(table, 0, static_cast<std::uint32_t>(table.size()), 4);
    put(table, 4, 0x0200, 2);
    put(table, 6, 0x0002, 2);
    const bool pe32plus = program.at(0x98) == 0x0b && program.at(0x99) == 0x02;
    // Directory 4 is the security directory, at 0x98 + 112 + 32 = 0x128 for PE32+ and 0x118 for
    // PE32. It holds a file offset, not a memory address: the file's size at this point, before
    // the table is appended.
    put(file, 0x98 + (pe32plus ? 112 : 96) + 4 * 8, static_cast<std::uint32_t>(file.size()), 4);
    put(file, 0x98 + (pe32plus ? 112 : 96) + 4 * 8 + 4, static_cast<std::uint32_t>(table.size()),
        4);
    put(file, 0x98 + 64, 0x0012abcd, 4);
    return file + table;
}

// The long run of x gives damagedData() and truncatedDownloadCarriesNone() room to spoil the file
// inside one member.
const std::vector<Member> kGood = {
    {"Setup.info", "[General]\r\nAppName=Kestrovane\r\n"},
    {"SetupFiles.zip", std::string("PK\x03\x04 an archive of the program ") +
                           std::string(300000, 'x') + "end of the program"},
    {"UpdateFiles.zip", "PK\x03\x04 the update"},
};

} // namespace

// The first tests read files through AppendedPayload, the last four go through InstallerFiles.
// They share one temporary folder and several overwrite the same file, so a test relies on the
// file it has just written, not on an earlier test's.
class TestPayload : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_tmp;
    QString path(const QString& name) const { return m_tmp.filePath(name); }
    // <folder>/Kestrovane-setup.exe = program + zip of the members.
    QString singleFile(const std::vector<Member>& members, const QString& folder = "single")
    {
        QDir().mkpath(path(folder));
        const QString file = path(folder + "/Kestrovane-setup.exe");
        const QByteArray zip = zipOf(path("scratch.zip"), members);
        // The zip is built on its own, so its offsets count from its own first byte and the reader
        // has to allow for the program in front. An empty path tells the caller that the file
        // could not be made.
        if (zip.isEmpty() || !writeFile(file, programBytes() + zip))
            return QString();
        return file;
    }

private slots:
    void initTestCase() { QVERIFY(m_tmp.isValid()); }

    // The last row ends in a well-formed end record that counts no entries: an end record alone
    // does not make a payload.
    void withoutPayload_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("a program") << programBytes();
        QTest::newRow("an empty file") << QByteArray();
        QTest::newRow("a program ending in an empty archive")
            << programBytes() + QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    }
    void withoutPayload()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(writeFile(path("plain.exe"), bytes));
        unpack::AppendedPayload p;
        QCOMPARE(p.open(path("plain.exe").toStdString(), kAllowed),
                 unpack::AppendedPayload::State::None);
        QVERIFY(p.names().empty());
        // ok starts as the opposite of the expected result, so an untouched flag cannot pass.
        bool ok = true;
        copied(p, "", &ok);
        QVERIFY(!ok);
    }

    void thisProgramCarriesNone()
    {
        unpack::AppendedPayload p;
        QCOMPARE(p.open(QCoreApplication::applicationFilePath().toStdString(), kAllowed),
                 unpack::AppendedPayload::State::None);
    }

    void withPayload()
    {
        const QString file = singleFile(kGood);
        QVERIFY(!file.isEmpty());
        unpack::AppendedPayload p;
        QCOMPARE(p.open(file.toStdString(), kAllowed), unpack::AppendedPayload::State::Found);
        QCOMPARE(p.names(), kAllowed);
        QCOMPARE(p.programSize(), static_cast<std::uint64_t>(programBytes().size()));
        for (const Member& m : kGood) {
            bool ok = false;
            QCOMPARE(copied(p, m.name, &ok), m.data);
            QVERIFY2(ok, p.error().c_str());
        }
        QCOMPARE(QByteArray::fromStdString(copied(p, "")), programBytes());
        bool ok = true;
        copied(p, "Other.txt", &ok);
        QVERIFY(!ok);
    }

    void onlySomeMembers()
    {
        const QString file = singleFile({kGood[1]});
        unpack::AppendedPayload p;
        QCOMPARE(p.open(file.toStdString(), kAllowed), unpack::AppendedPayload::State::Found);
        // names() lists what the file holds, not what kAllowed permits.
        QCOMPARE(p.names(), std::vector<std::string>{"SetupFiles.zip"});
    }

    void wrongMembers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("deflated");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown name") << "Other.exe" << false << "unexpected member \"Other.exe\"";
        QTest::newRow("name in a folder")
            << "sub/Setup.info" << false << "unexpected member \"sub/Setup.info\"";
        // Letter case counts: setup.info is not accepted for Setup.info.
        QTest::newRow("name in other letter case")
            << "setup.info" << false << "unexpected member \"setup.info\"";
        QTest::newRow("compressed")
            << "UpdateFiles.zip" << true << "member \"UpdateFiles.zip\" is not stored uncompressed";
    }
    void wrongMembers()
    {
        QFETCH(QString, name);
        QFETCH(bool, deflated);
        QFETCH(QString, error);
        // Two good members come first: a single bad one makes the whole payload Damaged, and
        // names() then offers none of them.
        std::vector<Member> members = {kGood[0], kGood[1]};
        members.push_back({name.toStdString(), std::string(5000, 'u'), deflated});
        const QString file = singleFile(members);
        unpack::AppendedPayload p;
        QCOMPARE(p.open(file.toStdString(), kAllowed), unpack::AppendedPayload::State::Damaged);
        QCOMPARE(QString::fromStdString(p.error()),
                 "The installer's appended files are damaged: " + error + ".");
        QVERIFY(p.names().empty());
    }

    void duplicateMember()
    {
        // libzip refuses to write a name twice: the second one is patched in.
        std::vector<Member> members = {kGood[0], {"Setup.infx", "second"}};
        const QString file = singleFile(members);
        QByteArray bytes = readFile(file);
        // The name stands in both the local and the central header, and index 9 is its last
        // letter. A patched place no longer matches, so searching again from the same position
        // moves on and the loop ends.
        for (qsizetype at = 0; (at = bytes.indexOf("Setup.infx", at)) >= 0;)
            bytes[at + 9] = 'o';
        QVERIFY(writeFile(file, bytes));
        unpack::AppendedPayload p;
        QCOMPARE(p.open(file.toStdString(), kAllowed), unpack::AppendedPayload::State::Damaged);
        QVERIFY2(p.error().find("appears twice") != std::string::npos, p.error().c_str());
    }

    void damagedData()
    {
        const QString file = singleFile(kGood);
        QByteArray bytes = readFile(file);
        const qsizetype at = bytes.indexOf("end of the program");
        QVERIFY(at > 0);
        // 1000 bytes before the closing text is still inside the 300000 x, so one byte of data
        // changes while headers and sizes stay valid.
        bytes[at - 1000] = 'y';
        QVERIFY(writeFile(file, bytes));
        unpack::AppendedPayload p;
        // Damaged data does not stop open(); the mismatch shows when the member is copied.
        QCOMPARE(p.open(file.toStdString(), kAllowed), unpack::AppendedPayload::State::Found);
        bool ok = true;
        copied(p, "SetupFiles.zip", &ok);
        QVERIFY(!ok);
        QCOMPARE(QString::fromStdString(p.error()),
                 QString("The installer's appended files are damaged: member \"SetupFiles.zip\" "
                         "does not match its checksum."));
        // The same reader still hands out an undamaged member after that failure.
        copied(p, "Setup.info", &ok);
        QVERIFY(ok);
    }

    void damagedHeader()
    {
        // The local header of a member no longer carries its name.
        const QString file = singleFile(kGood);
        QByteArray bytes = readFile(file);
        // The search starts behind the program bytes and finds the first local header, that of
        // Setup.info. The name begins 30 bytes in, so it now reads Zetup.info while the directory
        // still says Setup.info.
        const qsizetype header = bytes.indexOf(QByteArray("PK\x03\x04", 4), programBytes().size());
        QVERIFY(header > 0);
        bytes[header + 30] = 'Z';
        QVERIFY(writeFile(file, bytes));
        unpack::AppendedPayload p;
        QCOMPARE(p.open(file.toStdString(), kAllowed), unpack::AppendedPayload::State::Damaged);
        QVERIFY2(p.error().find("cannot be read") != std::string::npos, p.error().c_str());
    }

    // Signing appends the signature after the payload: the payload is found before it, and the
    // program comes out as it was before it was signed.
    void signedSingleFile_data()
    {
        QTest::addColumn<bool>("pe32plus");
        QTest::addColumn<int>("padding");
        QTest::newRow("PE32+, padded to 8 bytes") << true << 5;
        QTest::newRow("PE32, no padding") << false << 0;
    }
    void signedSingleFile()
    {
        QFETCH(bool, pe32plus);
        QFETCH(int, padding);
        const QByteArray program = peProgram(pe32plus);
        const QString file = path("signed.exe");
        QVERIFY(writeFile(file, signedFile(program, zipOf(path("scratch.zip"), kGood), padding)));
        unpack::AppendedPayload p;
        QCOMPARE(p.open(file.toStdString(), kAllowed), unpack::AppendedPayload::State::Found);
        QCOMPARE(p.names(), kAllowed);
        for (const Member& m : kGood) {
            bool ok = false;
            QCOMPARE(copied(p, m.name, &ok), m.data);
            QVERIFY2(ok, p.error().c_str());
        }
        QCOMPARE(p.programSize(), static_cast<std::uint64_t>(program.size()));
        // peProgram() leaves the security entry (8 bytes) and the checksum (4 bytes) zero and
        // signedFile() fills them in, so the copy equals the program only if the reader zeroes
        // them again.
        QVERIFY(QByteArray::fromStdString(copied(p, "")) == program);
    }

    // A program signed without a payload carries none, whatever its signature holds.
    void signedProgramCarriesNone()
    {
        QVERIFY(writeFile(path("signed-plain.exe"), signedFile(peProgram(true), QByteArray(), 0)));
        unpack::AppendedPayload p;
        QCOMPARE(p.open(path("signed-plain.exe").toStdString(), kAllowed),
                 unpack::AppendedPayload::State::None);
    }

    void truncatedDownloadCarriesNone()
    {
        // Cut inside the payload: no end record, so nothing marks it as a single-file installer.
        const QString file = singleFile(kGood);
        QByteArray bytes = readFile(file);
        // 2000 bytes take away the end record, the directory, UpdateFiles.zip and the tail of
        // SetupFiles.zip. The end record signatures inside the program remain and must not be
        // taken for the payload's.
        bytes.chop(2000);
        QVERIFY(writeFile(file, bytes));
        unpack::AppendedPayload p;
        QCOMPARE(p.open(file.toStdString(), kAllowed), unpack::AppendedPayload::State::None);
    }

    // ---- Where the runs read the files ----

    void installerFilesFromPayload()
    {
        const QString file = singleFile(kGood, "alone");
        InstallerFiles files;
        QVERIFY2(files.prepare(file), qPrintable(files.error()));
        QVERIFY(files.fromPayload());
        const QString folder = QDir::fromNativeSeparators(files.folder());
        QVERIFY(folder.endsWith('/'));
        // The members are unpacked away from the installer, whose own folder has to stay as it
        // was.
        QVERIFY(!folder.startsWith(path("alone")));
        for (const Member& m : kGood)
            QCOMPARE(readFile(folder + QString::fromStdString(m.name)),
                     QByteArray::fromStdString(m.data));
        // The program is written there too, under its own file name and without the payload.
        QCOMPARE(readFile(folder + "Kestrovane-setup.exe"), programBytes());
        // Nothing was written beside the program.
        QCOMPARE(QDir(path("alone")).entryList(QDir::Files), QStringList{"Kestrovane-setup.exe"});
        const QString kept = folder;
        {
            // A second object for the same installer gets a folder of its own, and its end at the
            // close of this block leaves the first one's folder in place.
            InstallerFiles other;
            QVERIFY(other.prepare(file));
            QVERIFY(other.folder() != files.folder());
        }
        QVERIFY(QFileInfo(kept).isDir());
    }

    // The folder lives as long as the object: files ends with the inner block, and the path is
    // kept outside it to look for the folder afterwards.
    void installerFilesGoAtTheEnd()
    {
        const QString file = singleFile(kGood, "gone");
        QString folder;
        {
            InstallerFiles files;
            QVERIFY(files.prepare(file));
            folder = files.folder();
            QVERIFY(QFileInfo(folder).isDir());
        }
        QVERIFY(!QFileInfo::exists(folder));
    }

    void installerFilesBesideTheProgram()
    {
        QDir().mkpath(path("beside"));
        QVERIFY(writeFile(path("beside/setup.exe"), programBytes()));
        InstallerFiles files;
        QVERIFY(files.prepare(path("beside/setup.exe")));
        QVERIFY(!files.fromPayload());
        // Without a payload the files are read beside the program. folder() uses native separators
        // and ends in one, so a file name can be appended directly.
        QCOMPARE(files.folder(), QDir::toNativeSeparators(path("beside")) + QDir::separator());
    }

    void installerFilesRefuseADamagedPayload()
    {
        std::vector<Member> members = kGood;
        // The extra member follows three good ones, yet prepare() refuses the whole payload and
        // passes on the reader's message.
        members.push_back({"evil.dll", "x"});
        const QString file = singleFile(members, "evil");
        InstallerFiles files;
        QVERIFY(!files.prepare(file));
        QCOMPARE(files.error(), QString("The installer's appended files are damaged: "
                                        "unexpected member \"evil.dll\"."));
    }
};

// The guiless main creates a QCoreApplication, which applicationFilePath() in
// thisProgramCarriesNone() needs.
QTEST_GUILESS_MAIN(TestPayload)
#include "tst_payload.moc"
