#pragma once

#include "Manifest.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace platform {
class Platform;
}

// What an install or update run works with: the wizard takes it from its controls, the command
// line from its options and Setup.info.
struct SetupChoices
{
    QString installFolder;   // taken as it stands: no separator added or removed
    QString installerFolder; // the installer's own folder, ending in a separator
    QString appName;
    QString companyName;
    QString linkName; // the program's path below the install folder, joined as it stands
    QString version;  // the application's version for the system's list of programs; may be empty
    QString siteUrl;  // the product's web address for that list; may be empty
    // The installer's file name in its folder; it is copied into the install folder so that the
    // copy can uninstall after the distribution folder is gone.
    QString programName;
    bool shortcut = true;
    bool menu = true; // the applications-menu entry (Start menu)
    QString iconName; // the icon's path below the install folder, joined as it stands; may be empty
};

// Where a run shows its steps: the wizard's status line and bar, or the console.
struct RunReport
{
    std::function<void(const QString& text)> status;
    std::function<void(int position)> progress;
    std::function<int()> position; // the bar's current position
};

// The install and update runs, free of any window. Each step reports its status texts and
// positions through the report; every error is a std::exception with the text for the user.
class TSetupRun
{
public:
    TSetupRun(platform::Platform& os, SetupChoices choices, RunReport report);

    void RunSetup();
    void RunUpdate();

    // The steps, in the order the runs take them.
    void RegistryCheck();
    void CreateSetupDirectory();
    void UnzipToSetupDirectory(const QString& archiveName);
    // Copies the installer beside the installed program, lists what this run's unpacking placed
    // in the manifest and, where the system keeps one, the entry in its list of installed
    // programs.
    void RecordInstalledFiles(bool update);
    void CreateShortcutWhenWanted();
    void CreateMenuEntryWhenWanted();

    // The install record's key and value name.
    static QString recordKey(const QString& company, const QString& app);
    static QString recordValueName(const QString& app);

private:
    QString copiedInstaller() const;
    void status(const QString& text);
    void progress(int position);

    platform::Platform& os_;
    SetupChoices c_;
    RunReport report_;
    bool folderExisted_ = true;
    int createdParents_ = 0;             // folders above the install folder that this run made
    QStringList unpacked_;               // what this run's unpacking placed, for the manifest
    std::vector<manifest::Known> known_; // their sizes and hashes, as the unpacking wrote them
};

// The two archives.
extern const char kSetupArchive[];  // "SetupFiles.zip"
extern const char kUpdateArchive[]; // "UpdateFiles.zip"
