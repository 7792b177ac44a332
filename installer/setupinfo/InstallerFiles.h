#pragma once

#include <QString>
#include <memory>

class QTemporaryDir;

namespace runplace {
class HeldLock;
} // namespace runplace

// Where setup reads Setup.info, SetupFiles.zip and UpdateFiles.zip: beside its program, or, for
// a single-file installer, from the zip appended to the program. Those are copied into a private
// temporary folder, together with the program without its payload under the program's own name,
// so that the runs read them as they read files beside the program, and an install's copy of
// setup in the install folder is the plain installer (which uninstalls as always).
class InstallerFiles
{
public:
    InstallerFiles();
    ~InstallerFiles();

    // Looks at the program file. False, with error(), when it carries a payload that is damaged or
    // cannot be copied out; the folder beside the program is then no substitute (its files
    // would belong to another product).
    bool prepare(const QString& programPath);

    // The folder, ending in the native separator; empty when the program's path was unknown.
    QString folder() const { return m_folder; }
    bool fromPayload() const { return m_temp != nullptr; }
    QString error() const { return m_error; }

    // Removes the temporary folders of single-file installers that ended without removing them
    // (killed): those of the user's whose lock no running setup holds.
    static void removeLeftFolders();

private:
    std::unique_ptr<QTemporaryDir> m_temp;
    // Held while the temporary folder is in use, released (before the folder goes) when setup
    // ends in any way; destroyed before m_temp.
    std::unique_ptr<runplace::HeldLock> m_held;
    QString m_folder;
    QString m_error;
};
