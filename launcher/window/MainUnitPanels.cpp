// The launcher window's panels: which one is in front, where the focus goes, the side panel.
#include "ui_MainUnit.h"
#include "window/MainUnit.h"

#include <QAbstractItemModel>
#include <QListView>

void TMainForm::bringToFront(QWidget* panel)
{
    if (panel == m_ui->ClipPanel)
        ensureClipsEditor();
    panel->raise();
}

void TMainForm::setFocusTo(QWidget* control)
{
    // As the platform's SetFocus: a control that cannot take the focus is an error.
    if (!control->isEnabled() || !control->isVisible())
        throw std::runtime_error("Cannot focus a disabled or invisible window");
    control->setFocus(Qt::OtherFocusReason);
}

int TMainForm::leftPanelWidth() const
{
    return m_ui->LeftSplitter->sizes().value(0);
}

void TMainForm::setLeftPanelWidth(int w)
{
    const QList<int> sizes = m_ui->LeftSplitter->sizes();
    int total = 0;
    for (int s : sizes)
        total += s;
    m_ui->LeftSplitter->setSizes({w, qMax(0, total - w)});
}

void TMainForm::LeftPanelListViewClick()
{
    const QList<QListWidgetItem*> selected = m_ui->LeftPanelListView->selectedItems();
    if (selected.isEmpty())
        return;
    QListWidgetItem* item = selected.first();
    const QString text = item->text();
    if (text.isEmpty())
        return;
    try {
        if (text == QLatin1String("Text")) {
            bringToFront(m_ui->TextPanel);
            setFocusTo(m_ui->CommandMemo);
        } else if (text == QLatin1String("Clip")) {
            bringToFront(m_ui->ClipPanel);
            setFocusTo(m_ui->ClipMemo);
        } else if (text == QLatin1String("Log")) {
            m_ui->SaveClipButton->setVisible(false);
            bringToFront(m_ui->LogPanel);
            selectLastLogLine();
            setFocusTo(m_ui->LogPanel);
        }
    } catch (const std::exception&) {
        bringToFront(m_ui->TextPanel);
        item->setText(QString());
    }
}

// The speed buttons give the focus to the view they bring forward, as the side list does:
// typing must never land in a view the user cannot see.
void TMainForm::TextPanelButtonClick()
{
    bringToFront(m_ui->TextPanel);
    m_ui->SaveClipButton->setVisible(false);
    setFocusTo(m_ui->CommandMemo);
}

void TMainForm::ClipPanelButtonClick()
{
    bringToFront(m_ui->ClipPanel);
    m_ui->SaveClipButton->setVisible(true);
    setFocusTo(m_ui->ClipMemo);
}

void TMainForm::LogPanelButtonClick()
{
    bringToFront(m_ui->LogPanel);
    m_ui->SaveClipButton->setVisible(false);
    selectLastLogLine();
    setFocusTo(m_ui->LogPanel);
}

void TMainForm::SidePanelButtonClick()
{
    setLeftPanelWidth(leftPanelWidth() > 0 ? 0 : 80);
}

void TMainForm::ClientPanelClick() {}
