#include "wizard/uMain.h"
#include "ui_uMain.h"

#include "Application.h"
#include "BusyFiles.h"
#include "Desktop.h"
#include "IniFile.h"
#include "InstallRecord.h"
#include "ProgramList.h"
#include "ProgramVersion.h"
#include "Shortcuts.h"
#include "run/RunJournal.h"
#include "run/SetupLog.h"
#include "setupinfo/HomeFolder.h"
#include "setupinfo/InstallFolder.h"
#include "setupinfo/SetupDefaults.h"
#include "setupinfo/SetupInfoFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <exception>
#include <stdexcept>

TSetupForm* SetupForm = nullptr;

static void initSetupResources()
{
    Q_INIT_RESOURCE(setup);
}

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The form is laid out for Segoe UI. Where it is missing, fonts of about its width come before
// the system's default, which is often much wider (the form's styled titles list the same).
const QStringList kFontFamilies{QStringLiteral("Segoe UI"), QStringLiteral("Selawik"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("DejaVu Sans Condensed")};

// A text that is still wider than the room to its right is set smaller rather than cut off.
void shrinkToFit(QLabel* label, int room)
{
    const QString style = label->styleSheet();
    for (int px = label->fontInfo().pixelSize() - 1; px >= 9 && label->sizeHint().width() > room;
         --px) {
        if (style.isEmpty()) {
            QFont font = label->font();
            font.setPixelSize(px);
            label->setFont(font);
        } else {
            label->setStyleSheet(style + QStringLiteral(" font-size: %1px;").arg(px));
        }
    }
}

} // namespace

TSetupForm::Services TSetupForm::defaultServices()
{
    Services s;
    s.desktop = platform::createDesktop();
    s.record = platform::createInstallRecord();
    s.shortcuts = platform::createShortcuts();
    s.programs = platform::createProgramList();
    s.busyFiles = platform::createBusyFiles();
    s.autostart = platform::createAutostart();
    return s; // no boxes: the window's own
}

TSetupForm::TSetupForm(QWidget* parent) : TSetupForm(defaultServices(), parent) {}

TSetupForm::TSetupForm(Services services, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TSetupForm), Timer(new QTimer(this)),
      m_services(std::move(services))
{
    initSetupResources();
    m_ui->setupUi(this);
    QFont base = font();
    base.setFamilies(kFontFamilies);
    setFont(base);
    // Fixed border with minimize and close only.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());
    m_statusBox = m_ui->SetupProgressBarLbl->geometry();

    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(4000);
    // One tick is all the finish needs; a repeating timer would only redo it every 4 s.
    Timer->setSingleShot(true);
    Timer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5 % early

    // Every handler runs through Dispatch, which hands an error to the top-level error report.
    auto bind = [this](void (TSetupForm::*handler)()) {
        return [this, handler] { Dispatch(handler); };
    };
    connect(m_ui->NextBtn, &QPushButton::clicked, this, bind(&TSetupForm::NextBtnClick));
    connect(m_ui->PrevBtn, &QPushButton::clicked, this, bind(&TSetupForm::PrevBtnClick));
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, bind(&TSetupForm::CancelBtnClick));
    connect(m_ui->PathToSetupBtn, &QPushButton::clicked, this,
            bind(&TSetupForm::PathToSetupBtnClick));
    connect(m_ui->SetupPageControl, &QStackedWidget::currentChanged, this,
            bind(&TSetupForm::SetupPageControlChange));
    connect(Timer, &QTimer::timeout, this, bind(&TSetupForm::TimerTimer));
    m_ui->LinkToSiteLebel->installEventFilter(this);

    if (!m_services.messageBox)
        m_services.messageBox = [this](const QString& text) {
            QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text,
                            QMessageBox::Ok, this);
            box.exec();
        };
    if (!m_services.questionBox)
        m_services.questionBox = [this](const QString& text) {
            return QMessageBox::question(this, QCoreApplication::applicationName(), text,
                                         QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::No) == QMessageBox::Yes;
        };
    if (!m_services.retryBox)
        m_services.retryBox = [this](const QString& text) {
            return QMessageBox::warning(this, QCoreApplication::applicationName(), text,
                                        QMessageBox::Retry | QMessageBox::Cancel,
                                        QMessageBox::Retry) == QMessageBox::Retry;
        };
    if (!m_services.folderPicker)
        m_services.folderPicker = [this](const QString& startFolder, QString& chosen) {
            QFileDialog dialog(this);
            dialog.setObjectName(QStringLiteral("SelectDirectoryDialog"));
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            if (QFileInfo(startFolder).isDir())
                dialog.setDirectory(startFolder);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return false;
            chosen = dialog.selectedFiles().constFirst();
            return true;
        };

    // Lines of the form's texts are separated by CR LF in the controls, like those of the
    // introduction; the form compiler keeps only the LF.
    for (QLabel* label : findChildren<QLabel*>()) {
        QString text = label->text();
        if (text.contains(QLatin1Char('\n')) && !text.contains(kCrLf))
            label->setText(text.replace(QLatin1Char('\n'), kCrLf));
    }
    FitLabels();
    FitStatus();
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

TSetupForm::~TSetupForm()
{
    FormDestroy();
}

InstallTargets TSetupForm::Targets() const
{
    return {*m_services.record, *m_services.shortcuts, *m_services.programs, *m_services.busyFiles,
            *m_services.autostart};
}

// An error that leaves a handler skips the rest of it and is shown in the top-level error report.
// It is caught here rather than in the application's notify(): C++ exceptions must not travel
// through Qt's event dispatch, which is built without unwinding for them.
void TSetupForm::Dispatch(void (TSetupForm::*handler)())
{
    try {
        (this->*handler)();
    } catch (const std::exception& e) {
        setuplog::write("error", QString::fromUtf8(e.what()));
        TApplication::reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        setuplog::write("error", QStringLiteral("Unknown error"));
        TApplication::reportError(QStringLiteral("Unknown error"));
    }
}

void TSetupForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown once by the program; a restore from the task bar must not read Setup.info again
    // and undo what the user entered.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

bool TSetupForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->LinkToSiteLebel) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint p = me->position().toPoint();
            LinkToSiteLebelMouseDown(watched, me->button(), me->modifiers(), p.x(), p.y());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton &&
                m_ui->LinkToSiteLebel->rect().contains(me->position().toPoint()))
                Dispatch(&TSetupForm::LinkToSiteLebelClick);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Start-up ----

void TSetupForm::FormShow()
{
    VERSION = QStringLiteral(KV_VERSION);
    setWindowTitle(QStringLiteral("Setup ") + VERSION);
    // The page stack has no tab headers: pages change only through the buttons.
    m_ui->SetupPageControl->setCurrentWidget(m_ui->Tab1);
    m_ui->PrevBtn->hide();

    QString folder = m_services.installerFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                          : m_services.installerFolder;
    THE_PATH = QDir::toNativeSeparators(folder);
    if (!THE_PATH.endsWith(QDir::separator()))
        THE_PATH += QDir::separator();

    const QString fileName = THE_PATH + QStringLiteral("Setup.info");
    try {
        // Not read whole when it is too large to be a description: the run refuses it anyway.
        if (QFileInfo(fileName).size() > kMaxSetupInfoBytes)
            throw std::runtime_error("It is larger than 1 MiB.");
        SETUPDATA = std::make_unique<TIniFile>(fileName.toStdString());
    } catch (const std::exception& e) {
        // The window stays usable with the built-in texts; the user learns why, once, after the
        // window is on screen.
        SETUPDATA.reset();
        const QString text = QStringLiteral("Could not read the setup description file\n%1\n\n%2"
                                            "\n\nThe installer goes on with its built-in texts.")
                                 .arg(fileName, QString::fromUtf8(e.what()));
        QTimer::singleShot(0, this, [this, text] { ShowMessage(text); });
    }
    LoadSetupTexts();
}

QString TSetupForm::SetupText(const char* section, const char* key, const QString& def) const
{
    if (!SETUPDATA)
        return def;
    return QString::fromStdString(SETUPDATA->ReadString(section, key, def.toStdString()));
}

void TSetupForm::LoadSetupTexts()
{
    m_ui->AppNameLabel->setText(SetupText("General", "AppName", QStringLiteral("No Name")));
    const QString app = m_ui->AppNameLabel->text();
    m_ui->Tab1TitleLabel->setText(QStringLiteral("Setup ") + app);
    m_ui->Tab1Lbl->setText(
        QStringLiteral("The purpose of this process is to install or update a version, of ") + app +
        QStringLiteral(" software on this computer.") + kCrLf + kCrLf +
        QStringLiteral("Tap the \"Next\" button to start the process."));
    m_ui->LinkToSiteLebel->setText(SetupText("General", "LinkToSiteName", QString()));
    SETUPDATA_LINKTOSITEURL = SetupText("General", "LinkToSiteURL", QString());
    // A relative folder is taken from the home folder, and shown so.
    m_ui->SetupPath->setText(installfolder::absolute(
        expandHomeFolder(setupdefaults::setupPathFromInfo(
                             SetupText("General", "SetupPath", setupdefaults::defaultSetupPath())),
                         QDir::homePath()),
        QDir::homePath()));
    m_ui->CompanyNameLabel->setText(
        SetupText("General", "CompanyName", QStringLiteral("Morvendal")));
    SHORTCUTLINKNAME = SetupText("Shortcut", "LinkName", setupdefaults::defaultLinkName());
    // Offered only where Setup.info asks for it; checked then.
    m_ui->StartAtLoginCB->setVisible(isYes(SetupText("Shortcut", "StartAtLogin", QString())));
    FitLabels();
}

// Labels placed by position only take the size of their text, as the form designer's
// auto-sized labels do. Pictures, wrapped labels and the fixed status line keep their box.
void TSetupForm::FitLabels()
{
    const auto labels = findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->wordWrap() || !label->pixmap().isNull() || label == m_ui->SetupProgressBarLbl)
            continue;
        // Hidden pages are not laid out yet: the page stack gives their width.
        QWidget* parent = label->parentWidget();
        const int width = parent->parentWidget() == m_ui->SetupPageControl
                              ? m_ui->SetupPageControl->width()
                              : parent->width();
        shrinkToFit(label, width - label->x());
        label->adjustSize();
    }
}

void TSetupForm::ShowMessage(const QString& text)
{
    setuplog::write("message", text);
    if (m_services.messageBox)
        m_services.messageBox(text);
}
