#pragma once

// The command-line runs against the real OS layer in temporary home, configuration, data and
// desktop folders: a distribution folder with setup, Setup.info and archives, a work folder for
// installs, and what the last run printed.
#include "InstallRecord.h"
#include "SetupTestKit.h"
#include "cli/CommandLineRun.h"
#include "system/SystemTargets.h"

#include <QDirIterator>
#include <QTemporaryDir>

namespace fixture {

const QByteArray kSetupInfo("[General]\r\nAppName=Tovrik Notes\r\nCompanyName=Lunebrook\r\n"
                            "[Shortcut]\r\nLinkName=/bin/tovrik\r\n");
const std::string kKey = "\\SOFTWARE\\Lunebrook\\Tovrik Notes";
const std::string kValue = "Tovrik NotesSetupPath";

inline std::vector<kit::ZipEntry> payload(const QByteArray& readme)
{
    return {{"bin/", {}, false, true},
            {"bin/tovrik", "#!/bin/sh\necho tovrik\n", true, false},
            {"readme.txt", readme, false, false},
            {"data/notes/long.txt", QByteArray(70000, 'n'), true, false}};
}

// Every file and folder below the folder, relative, folders with a trailing "/", links as "@".
inline QStringList tree(const QString& folder)
{
    QStringList list;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString rel = QDir(folder).relativeFilePath(it.filePath());
        if (it.fileInfo().isSymLink())
            list << rel + "@";
        else
            list << (it.fileInfo().isDir() ? rel + "/" : rel);
    }
    list.sort();
    return list;
}

class Machine
{
public:
    QTemporaryDir root;
    std::unique_ptr<QTemporaryDir> dist, work;
    QStringList out, err;

    QString desktop() const { return root.filePath("Desktop"); }
    QString shortcutFile() const { return desktop() + "/Tovrik Notes.desktop"; }
    QString menuFile() const
    {
        return root.filePath("data/applications/lunebrook-tovrik-notes.desktop");
    }
    QString recordsFile() const
    {
        return root.filePath("config/kestrovane-setup/install-records.ini");
    }
    QString folder() const { return work->filePath("Tovrik Apps"); }
    QString distFolder() const { return dist->path() + "/"; }

    // Once per test program: the OS layer's folders point into the temporary root.
    void prepare()
    {
        const QString home = root.filePath("home");
        const QString config = root.filePath("config");
        QDir().mkpath(home);
        QDir().mkpath(config);
        QDir().mkpath(desktop());
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath("data")));
        qputenv("XDG_DESKTOP_DIR", QFile::encodeName(desktop()));
        qunsetenv("XDG_CACHE_HOME");
        qunsetenv("XDG_RUNTIME_DIR");
        kit::writeFile(config + "/user-dirs.dirs",
                       "XDG_DESKTOP_DIR=\"" + QFile::encodeName(desktop()) + "\"\n");
    }

    // Before each test: a fresh distribution and work folder, no record, no shortcut.
    void reset()
    {
        dist = std::make_unique<QTemporaryDir>();
        work = std::make_unique<QTemporaryDir>();
        QDir(root.filePath("config/kestrovane-setup")).removeRecursively();
        QDir(root.filePath("config/autostart")).removeRecursively();
        QDir(root.filePath("data")).removeRecursively();
        QDir(desktop()).removeRecursively();
        QDir().mkpath(desktop());
        kit::writeFile(dist->filePath("Setup.info"), kSetupInfo);
        kit::writeFile(dist->filePath("setup"), "#!/bin/sh\necho the installer\n");
        QFile::setPermissions(dist->filePath("setup"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        kit::writeZip(dist->filePath("SetupFiles.zip"), payload("first readme"));
    }

    // `os`, when given, stands for the system (fakes of the OS services).
    // programName: the installer's file in installerFolder, as it was called when it ran.
    int run(const QStringList& arguments, const Console& extra = Console(),
            const QString& installerFolder = QString(), const InstallTargets* os = nullptr,
            const QString& programName = QStringLiteral("setup"))
    {
        out.clear();
        err.clear();
        Console console = extra;
        console.out = [this](const QString& line) { out << line; };
        console.err = [this](const QString& line) { err << line; };
        const SystemTargets system;
        return runSetupCommand(
            parseSetupArguments(QStringList{"setup"} + arguments), os ? *os : system.targets(),
            installerFolder.isEmpty() ? distFolder() : installerFolder, programName, console);
    }

    std::string record()
    {
        std::string value;
        return platform::createInstallRecord()->readRecord(kKey, kValue, value) ? value : "<none>";
    }
};

} // namespace fixture
