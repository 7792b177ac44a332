// The install records on POSIX: the store file of RecordStore.h, readable by the user alone.
#include "InstallRecord.h"
#include "RecordStore.h"

#include "IniFile.h"
#include "TextFile.h"
#include "WriterLeftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/file.h>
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

// Held while the store is read, changed or written back: setups of other products share the
// store, so without it two runs would each write back what they read and one record would be
// lost. Under it, a temporary file of a writer is a killed one's, and goes at once. The system
// frees the lock when its holder ends in any way.
class StoreLock
{
public:
    explicit StoreLock(const QString& store)
    {
        if (!QFileInfo(QFileInfo(store).absolutePath()).isDir())
            return; // no store yet, and nothing to guard
        m_fd = ::open(QFile::encodeName(store + QLatin1String(".lock")).constData(),
                      O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (m_fd >= 0)
            writerleftovers::remove(store, 0);
    }
    ~StoreLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int m_fd = -1;
};

// The store's text for an INI file: a comment heading that says what the file is.
const char storeHeading[] =
    "; Install records of the setup program, one section per key and one entry per value.\r\n";

// Creates the store file readable by the user alone before the first write; the atomic rewrite
// keeps the mode of the file it replaces.
void prepareStoreFile(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    struct stat st = {};
    if (::lstat(path.constData(), &st) != 0) {
        // Written whole beside it, then linked to its name (which fails when another run was
        // quicker): the store appears with its heading or not at all, whenever setup is killed.
        QByteArray temporary = path + ".XXXXXX";
        const int fd = ::mkstemp(temporary.data());
        if (fd < 0)
            return; // the write that follows says why
        const bool written =
            ::write(fd, storeHeading, sizeof storeHeading - 1) == ssize_t(sizeof storeHeading - 1);
        ::fchmod(fd, 0600);
        ::close(fd);
        if (written)
            (void)::link(temporary.constData(), path.constData());
        ::unlink(temporary.constData());
        return;
    }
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
    const StoreLock lock(posix::recordStoreFile());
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
    const QString folder = QFileInfo(file).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return false;
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }
    const StoreLock lock(file);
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
    const StoreLock lock(file);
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
