/*
 * Declares a widget that owns its generated form, known here by forward declaration only.
 */
#pragma once

#include <QScopedPointer>
#include <QWidget>

namespace Ui {
class TSetupForm;
}

class TSetupForm : public QWidget
{
    Q_OBJECT
public:
    explicit TSetupForm(QWidget* parent = nullptr);
    ~TSetupForm() override;

private:
    QScopedPointer<Ui::TSetupForm> ui;
};
