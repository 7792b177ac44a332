// The wizard's pages: moving between them, the folder accepted before the run, the links.
#include "ui_uMain.h"
#include "wizard/uMain.h"

#include "Application.h"
#include "Desktop.h"
#include "IniFile.h"
#include "manifest/Manifest.h"
#include "run/SetupLog.h"
#include "setupinfo/InstallFolder.h"
#include "wizard/FolderText.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <exception>

// ---- Navigation ----

void TSetupForm::NextBtnClick()
{
    QStackedWidget* pages = m_ui->SetupPageControl;
    QWidget* page = pages->currentWidget();
    if (page == m_ui->Tab1) {
        pages->setCurrentWidget(m_ui->Tab2);
        m_ui->PrevBtn->show();
    } else if (page == m_ui->Tab2) {
        if (m_ui->SetupRB->isChecked())
            pages->setCurrentWidget(m_ui->Tab3);
        else if (m_ui->UpdateRB->isChecked())
            GetSetupPathFromRegistry();
    } else if (page == m_ui->Tab3) {
        if (m_ui->SetupPath->text().isEmpty())
            ShowMessage(QStringLiteral("You must choose a directory for the setup"));
        else if (AcceptFolder())
            pages->setCurrentWidget(m_ui->Tab4);
    } else if (page == m_ui->Tab4) {
        pages->setCurrentWidget(m_ui->Tab5);
        // The whole folder, broken after its separators, and as the system spells it.
        QLabel* dest = m_ui->SetupDestLbl;
        dest->setText(folderForLabel(QDir::toNativeSeparators(m_ui->SetupPath->text()),
                                     dest->fontMetrics(), dest->width(),
                                     dest->height() / dest->fontMetrics().lineSpacing()));
        dest->setToolTip(QDir::toNativeSeparators(m_ui->SetupPath->text()));
        if (m_ui->SetupRB->isChecked())
            m_ui->SetuptypeLbl->setText(QStringLiteral("Setup"));
        else if (m_ui->UpdateRB->isChecked())
            m_ui->SetuptypeLbl->setText(QStringLiteral("Update"));
        m_ui->ShortCutLbl->setText(m_ui->ShortCutCB->isChecked()
                                       ? QStringLiteral("Add shortcut on the desktop")
                                       : QStringLiteral("Without a shortcut on the desktop"));
        m_ui->StartMenuLbl->setText(m_ui->StartMenuCB->isChecked()
                                        ? QStringLiteral("Add an entry to the Start menu")
                                        : QStringLiteral("Without a Start menu entry"));
        const bool offered = !m_ui->StartAtLoginCB->isHidden();
        m_ui->StartAtLoginLbl->setVisible(offered);
        m_ui->StartAtLoginLbl->setText(offered && m_ui->StartAtLoginCB->isChecked()
                                           ? QStringLiteral("Start at login")
                                           : QStringLiteral("Not started at login"));
        m_ui->NextBtn->setText(QStringLiteral("Setup"));
        FitLabels();
    } else if (page == m_ui->Tab5) {
        pages->setCurrentWidget(m_ui->TabSetup);
        const bool setup = m_ui->SetupRB->isChecked();
        if (setup || m_ui->UpdateRB->isChecked()) {
            m_ui->CancelBtn->hide();
            m_ui->PrevBtn->hide();
            m_ui->NextBtn->setText(QStringLiteral("Finish"));
            m_ui->NextBtn->setEnabled(false);
            // The run takes the thread until it ends: show its page before it starts.
            repaint();
            // A failed run still reaches the error report; its page says so and offers Close.
            try {
                if (setup)
                    RunSetup();
                else
                    RunUpdate();
                if (!m_runFailed)
                    m_exitCode = ExitOk;
            } catch (const std::exception& e) {
                m_exitCode = exitCodeOf(e);
                ShowRunFailure(QString::fromUtf8(e.what()));
                throw;
            } catch (...) {
                m_exitCode = ExitRunError;
                ShowRunFailure(QString());
                throw;
            }
        }
    } else if (page == m_ui->FinishMessage || (page == m_ui->TabSetup && m_runFailed)) {
        close();
    }
}

// The folder of the path page, before the run may touch it: made absolute (and shown so),
// refused where it is a disk's root, the home folder or a system folder, and asked about when it
// holds files of no earlier install.
bool TSetupForm::AcceptFolder()
{
    const QString folder = installfolder::absolute(m_ui->SetupPath->text(), QDir::homePath());
    if (folder != m_ui->SetupPath->text())
        m_ui->SetupPath->setText(folder);
    const QString refused = installfolder::refusal(folder);
    if (!refused.isEmpty()) {
        ShowMessage(refused);
        return false;
    }
    m_force = false;
    if (manifest::exists(folder))
        return true;
    const int count = installfolder::countFiles(folder);
    if (count == 0)
        return true;
    const QString question =
        QStringLiteral("The folder \"%1\" already holds %2 files and no earlier install of %3.\n\n"
                       "Install there anyway? Files the install replaces are kept and put back "
                       "by the uninstall.")
            .arg(QDir::toNativeSeparators(folder))
            .arg(count)
            .arg(m_ui->AppNameLabel->text());
    setuplog::write("question", question);
    m_force = m_services.questionBox && m_services.questionBox(question);
    setuplog::write("answer", m_force ? QStringLiteral("Yes") : QStringLiteral("No"));
    return m_force;
}

void TSetupForm::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        QPushButton* next = m_ui->NextBtn;
        if (next->isVisible() && next->isEnabled())
            next->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TSetupForm::PrevBtnClick()
{
    QStackedWidget* pages = m_ui->SetupPageControl;
    QWidget* page = pages->currentWidget();
    if (page == m_ui->Tab2) {
        pages->setCurrentWidget(m_ui->Tab1);
        m_ui->PrevBtn->hide();
    } else if (page == m_ui->Tab3) {
        pages->setCurrentWidget(m_ui->Tab2);
    } else if (page == m_ui->Tab4) {
        pages->setCurrentWidget(m_ui->Tab3);
    } else if (page == m_ui->Tab5) {
        pages->setCurrentWidget(m_ui->Tab4);
        m_ui->NextBtn->setText(QStringLiteral("Next >"));
    }
}

void TSetupForm::CancelBtnClick()
{
    close();
}

void TSetupForm::PathToSetupBtnClick()
{
    QString chosen;
    if (m_services.folderPicker && m_services.folderPicker(m_ui->SetupPath->text(), chosen))
        m_ui->SetupPath->setText(QDir::toNativeSeparators(chosen));
}

void TSetupForm::LinkToSiteLebelClick()
{
    // The address from Setup.info, not the visible text; the outcome is not reported.
    m_services.desktop->openDocument(SETUPDATA_LINKTOSITEURL.toStdString());
}

void TSetupForm::LinkToSiteLebelMouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                          int)
{
}

void TSetupForm::LinkToSiteLblMouseDown(QObject* Sender, Qt::MouseButton, Qt::KeyboardModifiers,
                                        int, int)
{
    // Bound to no control; opens the caption of a label that would send it.
    if (auto* label = qobject_cast<QLabel*>(Sender))
        m_services.desktop->openDocument(label->text().toStdString());
}

// The page stack hands the focus to the new page's first control; a page with none (the
// introduction, the summary) gives it to Next, so that Tab and Enter start from there.
void TSetupForm::SetupPageControlChange()
{
    QWidget* focused = focusWidget();
    if (!focused || !focused->isVisible() || !(focused->focusPolicy() & Qt::TabFocus))
        m_ui->NextBtn->setFocus();
}

void TSetupForm::FormDestroy()
{
    SETUPDATA.reset();
}
