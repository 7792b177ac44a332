// The install records on POSIX: the store file of RecordStore.h, readable by the user alone.
#include "InstallRecord.h"
#include "RecordStore.h"

#include "IniFile.h"
#include "TextFile.h"
#include "WriterLeftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

class PosixInstallRecord : public InstallRecord
{
public:
    bool readRecord(const std::string& keyPath, const std::string& valueName,
                    std::string& value) override;
    bool writeRecord(const std::string& keyPath, const std::string& valueName,
                     const std::string& value) override;
    bool deleteRecord(const std::string& keyPath, const std::string& valueName) override;
};

// The store's text for an INI file: a comment heading that says what the file is.
const char storeHeading[] =
    "; Install records of the setup program, one section per key and one entry per value.\r\n";

// Creates the store file readable by the user alone before the first write; the atomic rewrite
// keeps the mode of the file it replaces.
void prepareStoreFile(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const ssize_t n = ::write(fd, storeHeading, sizeof storeHeading - 1);
        (void)n;
        ::close(fd);
        return;
    }
    struct stat st = {};
    if (::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::chmod(path.constData(), st.st_mode & 0700);
}

// The store is followed only as a plain file of the user's (or root's): a link there, or another
// user's file, could make setup read or rewrite anything. Throws naming it otherwise.
void checkStore(const QString& file)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(file).constData(), &st) != 0)
        return; // none yet
    // Anything else at the name (a folder) simply cannot be written, as the write then says.
    if (S_ISLNK(st.st_mode) || (st.st_uid != ::geteuid() && st.st_uid != 0))
        throw std::runtime_error("The install records \"" + file.toStdString() +
                                 "\" cannot be used: it is not a plain file of this user's. "
                                 "Nothing was changed.");
}

} // namespace

bool PosixInstallRecord::readRecord(const std::string& keyPath, const std::string& valueName,
                                    std::string& value)
{
    checkStore(posix::recordStoreFile());
    writerleftovers::remove(posix::recordStoreFile()); // a killed writer's temporary file
    std::unique_ptr<TIniFile> store;
    try {
        store = std::make_unique<TIniFile>(posix::recordStoreFile().toStdString());
    } catch (const std::exception&) {
        return false; // a store that cannot be read holds no key we could open
    }
    const std::string section = posix::storeSection(keyPath).toStdString();
    if (!store->SectionExists(section))
        return false;
    const std::string stored = store->ReadString(section, posix::storeName(valueName), "");
    if (!posix::parseStoredString(stored, value))
        throw std::runtime_error("Invalid registry data type: \"" + valueName + "\"");
    return true;
}

bool PosixInstallRecord::writeRecord(const std::string& keyPath, const std::string& valueName,
                                     const std::string& value)
{
    const QString file = posix::recordStoreFile();
    checkStore(file);
    writerleftovers::remove(file); // a killed writer's temporary file
    const QString folder = QFileInfo(file).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return false;
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }
    prepareStoreFile(file);

    std::unique_ptr<TIniFile> store;
    try {
        store = std::make_unique<TIniFile>(file.toStdString());
    } catch (const std::exception&) {
        return false; // rewriting a store we cannot read would lose its other records
    }
    try {
        store->WriteString(posix::storeSection(keyPath).toStdString(), posix::storeName(valueName),
                           posix::storeString(value));
    } catch (const std::exception&) {
        throw std::runtime_error("Failed to set data for value \"" + valueName + "\"");
    }
    return true;
}

bool PosixInstallRecord::deleteRecord(const std::string& keyPath, const std::string& valueName)
{
    const QString file = posix::recordStoreFile();
    checkStore(file);
    writerleftovers::remove(file);
    if (!QFileInfo::exists(file))
        return true;
    try {
        const textfile::Lines store = textfile::readLines(file.toStdString());
        const std::vector<std::string> lines =
            posix::withoutRecord(store.lines, keyPath, valueName);
        if (lines != store.lines)
            textfile::writeLines(file.toStdString(), lines, store.bom);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::unique_ptr<InstallRecord> createInstallRecord()
{
    return std::make_unique<PosixInstallRecord>();
}

} // namespace platform
