#include "MainUnit.h"
#include "ui_MainUnit.h"

TMainForm::TMainForm(QWidget* parent) : QWidget(parent), ui(new Ui::TMainForm) { ui->setupUi(this); }

TMainForm::~TMainForm() = default;
