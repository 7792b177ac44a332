/*
 * Declares the launcher's main window, which owns a form type only forward-declared here.
 */
#pragma once

#include <QScopedPointer>
#include <QWidget>

namespace Ui {
class TMainForm;
}

class TMainForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

private:
    QScopedPointer<Ui::TMainForm> ui;
};
