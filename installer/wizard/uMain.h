#pragma once

#include <QRect>
#include <QScopedPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "Autostart.h"
#include "BusyFiles.h"
#include "Desktop.h"
#include "InstallRecord.h"
#include "ProgramList.h"
#include "Shortcuts.h"
#include "cli/SetupExit.h"
#include "system/InstallTargets.h"

class QLabel;
class QTimer;
class TIniFile;
class TSetupRun;
struct SetupChoices;

namespace Ui {
class TSetupForm;
}

// The installer's wizard window. Every product-specific text comes from Setup.info beside the
// executable; the user's choices live in the controls, and the runs read them from there.
class TSetupForm : public QWidget
{
    Q_OBJECT
public:
    using MessageBoxFn = std::function<void(const QString& text)>;
    // Gets the start folder; returns false when the user cancels, else the chosen folder.
    using FolderPickerFn = std::function<bool(const QString& startFolder, QString& chosen)>;
    // Asks a question; true for Yes (or Retry).
    using QuestionFn = std::function<bool(const QString& text)>;

    // What the window asks of its surroundings. The program uses the defaults; tests replace them
    // so that no modal loop ever waits for a person and nothing reaches the user's system.
    struct Services
    {
        MessageBoxFn messageBox;     // none: a message box with OK
        QuestionFn questionBox;      // Yes/No; none: a question box
        QuestionFn retryBox;         // Retry/Cancel about files another program holds; none: a box
        FolderPickerFn folderPicker; // none: the folder dialog
        std::unique_ptr<platform::Desktop> desktop; // opens the product's web address
        std::unique_ptr<platform::InstallRecord> record;
        std::unique_ptr<platform::Shortcuts> shortcuts;
        std::unique_ptr<platform::ProgramList> programs;
        std::unique_ptr<platform::BusyFiles> busyFiles;
        std::unique_ptr<platform::Autostart> autostart;
        // The installer's own folder; empty: the executable's folder, never the current one.
        QString installerFolder;
    };
    // The system's OS services and the window's own boxes.
    static Services defaultServices();

    explicit TSetupForm(QWidget* parent = nullptr);
    explicit TSetupForm(Services services, QWidget* parent = nullptr);
    ~TSetupForm() override;

    // setup's exit code for the wizard: done once a run finished, the failure's code after one
    // failed, cancelled when the window closed before any run.
    SetupExit exitCode() const { return m_exitCode; }

    // Start-up
    void FormShow();
    void LoadSetupTexts();

    // Navigation
    void NextBtnClick();
    void PrevBtnClick();
    void CancelBtnClick();
    void PathToSetupBtnClick();
    void LinkToSiteLebelClick();
    void LinkToSiteLebelMouseDown(QObject* Sender, Qt::MouseButton Button,
                                  Qt::KeyboardModifiers Shift, int X, int Y);
    void LinkToSiteLblMouseDown(QObject* Sender, Qt::MouseButton Button,
                                Qt::KeyboardModifiers Shift, int X, int Y);
    void SetupPageControlChange();
    void FormDestroy();

    // Install and update runs
    void RunSetup();
    void RunUpdate();
    void CreateSetupDirectory();
    void UnzipSetuptToSetupDirectory();
    void UnzipUpdateToSetupDirectory();
    void TimerTimer();

    // What a run started now is given: the controls and Setup.info.
    SetupChoices Choices() const;

    // Install record and desktop shortcut
    void RegistryCheck();
    void GetSetupPathFromRegistry();
    void CreateDesktopShortcut(const QString& TargetPath, const QString& ShortcutName,
                               const QString& Description);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter that no control took (a radio button, a check box, the folder edit) presses the
    // default button, Next or Finish, as in a Windows wizard; a focused button takes its own.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Dispatch(void (TSetupForm::*handler)());
    void ShowMessage(const QString& text);
    QString SetupText(const char* section, const char* key, const QString& def) const;
    void SetStatus(const QString& text);
    void SetProgress(int position);
    void FitStatus();
    void UnzipToSetupDirectory(const QString& archiveName);
    TSetupRun MakeRun();
    void CreateShortcutWhenWanted();
    QString RecordKey() const;
    QString RecordValueName() const;
    void FitLabels();
    void ShowRunFailure(const QString& reason);
    bool AcceptFolder();
    void RunChecked(bool update);
    void RunOfferingRetry(bool update);

    QScopedPointer<Ui::TSetupForm> m_ui;
    QTimer* Timer;

    std::unique_ptr<TIniFile> SETUPDATA;
    QString THE_PATH;
    QString VERSION;
    QString SETUPDATA_LINKTOSITEURL;
    QString SHORTCUTLINKNAME;

    InstallTargets Targets() const;

    Services m_services;
    bool m_force = false; // the user agreed to install into a folder holding other files
    QStringList m_notes;  // files the run kept or set aside, told when it ends
    QRect m_statusBox;    // the status line's place in the form
    bool m_shown = false;
    bool m_runFailed = false;
    SetupExit m_exitCode = ExitCancelled;
};

// The program's one window.
extern TSetupForm* SetupForm;
