/*
 * Fills the widget from its generated form, whose complete type the destructor needs.
 */
#include "uMain.h"
#include "ui_uMain.h"

TSetupForm::TSetupForm(QWidget* parent) : QWidget(parent), ui(new Ui::TSetupForm) { ui->setupUi(this); }

TSetupForm::~TSetupForm() = default;
