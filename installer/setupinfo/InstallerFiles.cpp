#include "setupinfo/InstallerFiles.h"

#include "run/RunPlace.h"
#include "unzip/archive/AppendedPayload.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const char* const kMembers[] = {"Setup.info", "SetupFiles.zip", "UpdateFiles.zip"};

// The temporary folders' names, and the file in each whose lock tells that its setup still runs.
const char kFolderPrefix[] = "kestrovane-setup-";
const char kHeldName[] = ".held";

QString withSeparator(const QString& folder)
{
    QString native = QDir::toNativeSeparators(folder);
    if (!native.endsWith(QDir::separator()))
        native += QDir::separator();
    return native;
}

} // namespace

InstallerFiles::InstallerFiles() = default;
InstallerFiles::~InstallerFiles()
{
    m_held.reset(); // Windows removes no file that is held open
}

void InstallerFiles::removeLeftFolders()
{
    const QDir temp(QDir::tempPath());
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList found =
        temp.entryInfoList({QString::fromLatin1(kFolderPrefix) + QStringLiteral("??????")},
                           QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : found) {
        if (folder.isSymLink() || !runplace::folderProblem(folder.filePath()).isEmpty())
            continue; // another user's, or a link: not ours to judge
        const QString held = QDir(folder.filePath()).filePath(QString::fromLatin1(kHeldName));
        // A folder without its lock file yet may be one that a setup is just making.
        if (!QFileInfo::exists(held) && folder.lastModified().toUTC() > before)
            continue;
        std::unique_ptr<runplace::HeldLock> lock;
        if (runplace::takeLock(held, lock) != runplace::Take::Taken)
            continue;
        lock.reset();
        QDir(folder.filePath()).removeRecursively(); // links inside are removed, not followed
    }
}

bool InstallerFiles::prepare(const QString& programPath)
{
    m_held.reset();
    m_temp.reset();
    m_error.clear();
    removeLeftFolders(); // of single-file installers killed earlier, whatever this one is
    m_folder.clear();
    if (programPath.isEmpty())
        return true; // unknown: the caller keeps its own folder
    const QFileInfo program(programPath);
    m_folder = withSeparator(program.absolutePath());

    unpack::AppendedPayload payload;
    const std::vector<std::string> allowed(std::begin(kMembers), std::end(kMembers));
    switch (payload.open(programPath.toStdString(), allowed)) {
    case unpack::AppendedPayload::State::None:
        return true;
    case unpack::AppendedPayload::State::Damaged:
        m_error = QString::fromStdString(payload.error());
        return false;
    case unpack::AppendedPayload::State::Found:
        break;
    }

    auto temp = std::make_unique<QTemporaryDir>(
        QDir::tempPath() + u'/' + QString::fromLatin1(kFolderPrefix) + QStringLiteral("XXXXXX"));
    if (!temp->isValid()) {
        m_error =
            QStringLiteral("Unable to create a temporary folder: %1").arg(temp->errorString());
        return false;
    }
    // A setup killed now leaves the folder; the next one finds it unheld and removes it.
    std::unique_ptr<runplace::HeldLock> held;
    runplace::takeLock(temp->filePath(QString::fromLatin1(kHeldName)), held);
    const auto copy = [&](const QString& name, bool program) {
        QFile out(temp->filePath(name));
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            m_error = QStringLiteral("Unable to create file \"%1\"")
                          .arg(QDir::toNativeSeparators(out.fileName()));
            return false;
        }
        bool writeFailed = false;
        const auto write = [&](const char* data, std::size_t size) {
            writeFailed = out.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size);
            return !writeFailed;
        };
        const bool ok =
            program ? payload.copyProgram(write) : payload.copyMember(name.toStdString(), write);
        if (ok && out.flush())
            return true;
        m_error = ok || writeFailed ? QStringLiteral("Unable to write file \"%1\"")
                                          .arg(QDir::toNativeSeparators(out.fileName()))
                                    : QString::fromStdString(payload.error());
        return false;
    };
    for (const std::string& name : payload.names()) {
        if (!copy(QString::fromStdString(name), false))
            return false;
    }
    // The plain installer, copied into the install folder by an install.
    if (!copy(program.fileName(), true))
        return false;
    QFile::setPermissions(temp->filePath(program.fileName()),
                          QFile::permissions(programPath) | QFileDevice::ReadOwner);
    m_temp = std::move(temp);
    m_held = std::move(held);
    m_folder = withSeparator(m_temp->path());
    return true;
}
