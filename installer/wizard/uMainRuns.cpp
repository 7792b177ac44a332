// The wizard's runs: the status line and bar as a run goes, the install record and shortcut.
#include "ui_uMain.h"
#include "wizard/uMain.h"

#include "Application.h"
#include "InstallRecord.h"
#include "Shortcuts.h"
#include "run/RunJournal.h"
#include "run/SetupLog.h"
#include "run/SetupRun.h"
#include "setupinfo/SetupInfoFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

// ---- Install and update runs ----

// The run is synchronous, so the status line and the bar are painted at once as they change.
void TSetupForm::SetStatus(const QString& text)
{
    setuplog::write("step", text);
    m_ui->SetupProgressBarLbl->setText(text);
    FitStatus();
    m_ui->SetupProgressBarLbl->repaint();
}

void TSetupForm::FitStatus()
{
    QLabel* label = m_ui->SetupProgressBarLbl;
    // Keep the line centred on its place; widen it for a text that would not fit.
    const int pageWidth = m_ui->SetupPageControl->width();
    const int width = std::min(pageWidth, std::max(m_statusBox.width(), label->sizeHint().width()));
    const int left =
        std::clamp(m_statusBox.center().x() + 1 - width / 2, 0, std::max(0, pageWidth - width));
    label->setGeometry(left, m_statusBox.y(), width, m_statusBox.height());
}

void TSetupForm::SetProgress(int position)
{
    QProgressBar* bar = m_ui->SetupProgressBar;
    if (bar->value() == position)
        return;
    bar->setValue(position);
    bar->repaint();
}

// The runs themselves live in TSetupRun, which the command line drives too; the window shows
// their steps in its status line and bar.
SetupChoices TSetupForm::Choices() const
{
    SetupChoices c;
    c.installFolder = m_ui->SetupPath->text();
    c.installerFolder = THE_PATH;
    c.product.appName = m_ui->AppNameLabel->text();
    c.product.companyName = m_ui->CompanyNameLabel->text();
    c.product.linkName = SHORTCUTLINKNAME;
    c.product.version = SetupText("General", "Version", QString());
    c.product.siteUrl = SETUPDATA_LINKTOSITEURL;
    // The installer's own file, copied into the install folder when it lies in THE_PATH.
    c.programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    c.shortcut = m_ui->ShortCutCB->isChecked();
    c.menu = m_ui->StartMenuCB->isChecked();
    c.autostart = !m_ui->StartAtLoginCB->isHidden() && m_ui->StartAtLoginCB->isChecked();
    c.product.iconName = SetupText("Shortcut", "Icon", QString());
    c.force = m_force;
    c.keep = keepPatterns(SetupText("Files", "Keep", QString()));
    return c;
}

TSetupRun TSetupForm::MakeRun()
{
    RunReport report;
    report.status = [this](const QString& text) { SetStatus(text); };
    report.progress = [this](int position) { SetProgress(position); };
    report.position = [this] { return m_ui->SetupProgressBar->value(); };
    report.note = [this](const QString& text) {
        setuplog::write("note", text);
        m_notes << text;
    };
    return TSetupRun(Targets(), Choices(), std::move(report));
}

void TSetupForm::RunSetup()
{
    RunOfferingRetry(false);
}

void TSetupForm::RunUpdate()
{
    RunOfferingRetry(true);
}

// The run starts only with a readable Setup.info and a folder no other run works on; a run
// killed earlier in that folder is finished or undone first.
void TSetupForm::RunChecked(bool update)
{
    const QString problem = setupInfoProblem(THE_PATH);
    if (!problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    const QString folder = m_ui->SetupPath->text();
    const RunLock lock(folder);
    if (!lock.acquired())
    {
        if (!lock.problem().isEmpty())
            throw std::runtime_error(lock.problem().toStdString());
        throw FolderBusyError(
            QStringLiteral("Another setup is working on %1.").arg(QDir::toNativeSeparators(folder)).toStdString());
    }
    const QString recovered = TSetupRun::recover(Targets(), folder);
    if (!recovered.isEmpty())
        setuplog::write("step", recovered);
    m_notes.clear();
    TSetupRun run = MakeRun();
    if (update)
        run.RunUpdate();
    else
        run.RunSetup();
    Timer->start();
    if (!m_notes.isEmpty())
        ShowMessage(m_notes.join(u'\n'));
}

void TSetupForm::CreateShortcutWhenWanted()
{
    MakeRun().CreateShortcutWhenWanted();
}

void TSetupForm::CreateSetupDirectory()
{
    MakeRun().CreateSetupDirectory();
}

void TSetupForm::UnzipSetuptToSetupDirectory()
{
    UnzipToSetupDirectory(QString::fromLatin1(kSetupArchive));
}

void TSetupForm::UnzipUpdateToSetupDirectory()
{
    UnzipToSetupDirectory(QString::fromLatin1(kUpdateArchive));
}

void TSetupForm::UnzipToSetupDirectory(const QString& archiveName)
{
    MakeRun().UnzipToSetupDirectory(archiveName);
}

void TSetupForm::TimerTimer()
{
    SetStatus(QStringLiteral("Setup completed."));
    SetProgress(100);
    m_ui->SetupPageControl->setCurrentWidget(m_ui->FinishMessage);
    m_ui->NextBtn->setEnabled(true);
    // Disabling Next during the run took the focus away; give it back so Enter finishes.
    if (!focusWidget() || !focusWidget()->isVisible())
        m_ui->NextBtn->setFocus();
}

// ---- Install record and desktop shortcut ----

QString TSetupForm::RecordKey() const
{
    return TSetupRun::recordKey(m_ui->CompanyNameLabel->text(), m_ui->AppNameLabel->text());
}

QString TSetupForm::RecordValueName() const
{
    return TSetupRun::recordValueName(m_ui->AppNameLabel->text());
}

void TSetupForm::RegistryCheck()
{
    MakeRun().RegistryCheck();
}

void TSetupForm::GetSetupPathFromRegistry()
{
    std::string recorded;
    if (m_services.record->readRecord(RecordKey().toStdString(), RecordValueName().toStdString(),
                                      recorded)) {
        m_ui->SetupPath->setText(QString::fromStdString(recorded));
        m_ui->SetupPageControl->setCurrentWidget(m_ui->Tab3);
    } else {
        ShowMessage(QStringLiteral("Didnt find a directory for update."));
    }
}

void TSetupForm::CreateDesktopShortcut(const QString& TargetPath, const QString& ShortcutName,
                                       const QString& Description)
{
    m_services.shortcuts->createDesktopShortcut(
        TargetPath.toStdString(), ShortcutName.toStdString(), Description.toStdString());
}
