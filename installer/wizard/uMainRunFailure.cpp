// The progress page after a run that failed: it says so, names the error and offers Close, so
// the wizard never stays on "Installation is in progress" with nothing to press. A run refused
// for files another program holds has changed nothing: the user may close that program and
// retry.
#include "run/SetupLog.h"
#include "system/FilesInUse.h"
#include "ui_uMain.h"
#include "wizard/uMain.h"

void TSetupForm::ShowRunFailure(const QString& reason)
{
    m_runFailed = true;
    const bool update = m_ui->UpdateRB->isChecked();
    m_ui->Tab1TitleLbl5->setText(update ? QStringLiteral("Update failed")
                                        : QStringLiteral("Installation failed"));
    QString text = update ? QStringLiteral("The update stopped with an error.")
                          : QStringLiteral("The installation stopped with an error.");
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    m_ui->Tab1Lbl6->setText(text);
    m_ui->NextBtn->setText(QStringLiteral("Close"));
    m_ui->NextBtn->setEnabled(true);
    m_ui->NextBtn->setFocus();
}

void TSetupForm::RunOfferingRetry(bool update)
{
    for (;;) {
        try {
            RunChecked(update);
            return;
        } catch (const FilesInUseError& e) {
            const QString text = QString::fromUtf8(e.what());
            setuplog::write("error", text);
            if (m_services.retryBox && m_services.retryBox(text))
                continue;
            m_exitCode = ExitFileInUse;
            ShowRunFailure(text);
            return;
        }
    }
}
