#include "window/MainUnit.h"
#include "ui_MainUnit.h"
#include "window/WindowPlace.h"

#include "Application.h"
#include "Desktop.h"
#include "GlobalHotkey.h"
#include "IniFile.h"
#include "ProgramVersion.h"
#include "TextFile.h"
#include "console/MemoLines.h"
#include "files/HistoryFile.h"
#include "files/LauncherFiles.h"
#include "files/PrivateFile.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStringListModel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <exception>
#include <stdexcept>
#include <utility>

TMainForm* MainForm = nullptr;

// The pictures live in a static library: make sure the linker keeps them.
static void initResources()
{
    Q_INIT_RESOURCE(Kestrovane);
}

namespace {

const char* const kSettingsFile = "Kestrovane.sys";

// Stored settings are 32-bit integers; anything outside that range is no number for them.
int toInt(long long value, int def)
{
    return value < INT_MIN || value > INT_MAX ? def : static_cast<int>(value);
}

QString errorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

TMainForm::Services TMainForm::defaultServices()
{
    Services s;
    const LauncherFiles files = prepareLauncherFiles(
        platform::launcherFolders(QCoreApplication::applicationDirPath().toStdString()));
    s.appPath = files.config;
    s.logPath = files.log;
    s.followLinks = files.ownFolders;
    s.sharedProgramFolder = files.sharedProgramFolder;
    s.catalog = catalog::systemSource();
    s.desktop = platform::createDesktop();
    s.now = [] { return QDateTime::currentDateTime(); };
    // exit(), not quit(): quit() asks every window to close first, and "exit" must not close.
    s.terminate = [] { QCoreApplication::exit(0); };
    s.hotkey = platform::createGlobalHotkey();
    return s; // no ask: message boxes
}

TMainForm::TMainForm(QWidget* parent) : TMainForm(defaultServices(), parent) {}

TMainForm::TMainForm(Services s, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TMainForm), m_services(std::move(s)),
      m_locale(QLocale::system())
{
    if (!m_services.now)
        m_services.now = [] { return QDateTime::currentDateTime(); };
    if (!m_services.terminate)
        m_services.terminate = [] { QCoreApplication::exit(0); };
    m_shortDateFormat = m_locale.dateFormat(QLocale::ShortFormat);
    m_longTimeFormat = withoutTimeZone(m_locale.timeFormat(QLocale::LongFormat));

    initResources();
    m_ui->setupUi(this);
    m_logModel = new QStringListModel(this);
    m_ui->LBlog->setModel(m_logModel);
    // Only the side panel may be folded away; the right-hand area takes every change of width.
    m_ui->LeftSplitter->setCollapsible(0, true);
    m_ui->LeftSplitter->setCollapsible(1, false);
    m_ui->LeftSplitter->setStretchFactor(0, 0);
    m_ui->LeftSplitter->setStretchFactor(1, 1);
    m_ui->LeftSplitter->setSizes({80, width() - 80 - m_ui->LeftSplitter->handleWidth()});
    m_ui->CommandMemo->installEventFilter(this);
    m_ui->ClientPanel->installEventFilter(this);
    connectHandlers();

    guarded([this] { FormCreate(); });
}

TMainForm::~TMainForm()
{
    if (MainForm == this)
        MainForm = nullptr;
    guarded([this] { FormDestroy(); });
}

template <typename F> void TMainForm::guarded(F&& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        TApplication::reportError(errorText(e));
    }
}

void TMainForm::connectHandlers()
{
    // The suggestion follows the line being typed, once per turn of the event loop: output of
    // many lines changes the text many times.
    m_suggestTimer = new QTimer(this);
    m_suggestTimer->setSingleShot(true);
    m_suggestTimer->setInterval(0);
    connect(m_suggestTimer, &QTimer::timeout, this,
            [this] { guarded([this] { updateSuggestion(); }); });
    connect(m_ui->CommandMemo, &QPlainTextEdit::textChanged, m_suggestTimer,
            qOverload<>(&QTimer::start));
    connect(m_ui->LeftPanelListView, &QAbstractItemView::clicked, this,
            [this] { guarded([this] { LeftPanelListViewClick(); }); });
    connect(m_ui->TextPanelButton, &QToolButton::clicked, this,
            [this] { guarded([this] { TextPanelButtonClick(); }); });
    connect(m_ui->ClipPanelButton, &QToolButton::clicked, this,
            [this] { guarded([this] { ClipPanelButtonClick(); }); });
    connect(m_ui->LogPanelButton, &QToolButton::clicked, this,
            [this] { guarded([this] { LogPanelButtonClick(); }); });
    connect(m_ui->SidePanelButton, &QToolButton::clicked, this,
            [this] { guarded([this] { SidePanelButtonClick(); }); });
    connect(m_ui->SaveClipButton, &QToolButton::clicked, this,
            [this] { guarded([this] { SaveClipButtonClick(); }); });
    // The keyboard reaches what the mouse does: Ctrl+S saves in the clip editor, Enter on the
    // side list chooses as a click does.
    auto* save = new QShortcut(QKeySequence::Save, m_ui->ClipPanel);
    save->setContext(Qt::WidgetWithChildrenShortcut);
    connect(save, &QShortcut::activated, this,
            [this] { guarded([this] { SaveClipButtonClick(); }); });
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* choose = new QShortcut(key, m_ui->LeftPanelListView);
        choose->setContext(Qt::WidgetShortcut);
        connect(choose, &QShortcut::activated, this,
                [this] { guarded([this] { LeftPanelListViewClick(); }); });
    }
}

QString TMainForm::filePath(const char* name) const
{
    return AppPath + QLatin1String(name);
}

textfile::Links TMainForm::links() const
{
    return m_services.followLinks ? textfile::Links::Followed : textfile::Links::NotFollowed;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void TMainForm::FormCreate()
{
    AppPath = m_services.appPath; // first: the log is named after it
    log(QStringLiteral("*** Kestrovane program start ***"), 3);
    log(QStringLiteral("App Path: ") + AppPath, 3);
    log(QStringLiteral("Load Clips"), 1);
    reloadClipsIni();
    try {
        SettingsIni = std::make_unique<TIniFile>(filePath(kSettingsFile).toStdString(), links());
    } catch (const std::exception&) {
        log(QStringLiteral("Error loading Kestrovane.sys"), 2);
    }
    // Up recalls the commands of earlier runs too, unless the settings say to keep none.
    m_keepHistory = !SettingsIni || SettingsIni->ReadInteger("system", "history", 1) != 0;
    if (m_keepHistory)
        m_history.load(historyfile::read(filePath(historyfile::kFileName), links()));
    // Out of the way once a command did its job, or when another window takes the focus; only
    // where the hotkey can bring it back.
    if (SettingsIni) {
        m_hideAfterRun = SettingsIni->ReadInteger("system", "hideafterrun", 1) != 0;
        m_hideOnBlur = SettingsIni->ReadInteger("system", "hideonblur", 0) == 1;
    }
    RegisterHotkey();
}

void TMainForm::FormShow()
{
    Version = QStringLiteral(KV_VERSION);
    setWindowTitle(QStringLiteral("Kestrovane Version ") + Version);
    log(windowTitle(), 1);

    MemoLines console(m_ui->CommandMemo);
    UserName.clear();
    if (m_services.desktop && m_services.desktop->userName(UserName))
        console.add(QStringLiteral("Hello ") + QString::fromStdString(UserName));
    else
        console.add(QStringLiteral("Hello"));
    const QDateTime now = m_services.now();
    console.add(QStringLiteral("Today is ") + shortDate(now) + QStringLiteral(" and the time is ") +
                longTime(now));
    console.add(QStringLiteral("Welcome to ") + windowTitle() + QStringLiteral("> "));
    m_greeted = true;
    if (!m_services.sharedProgramFolder.isEmpty())
        console.add(QStringLiteral("Other users may write ") +
                    QDir::toNativeSeparators(m_services.sharedProgramFolder) +
                    QStringLiteral(": your clips, settings and log are kept in ") +
                    QDir::toNativeSeparators(AppPath) + QStringLiteral(" instead"));
    for (const QString& line : std::exchange(m_pendingErrors, {}))
        consoleError(line);
    m_ui->CommandMemo->moveCursor(QTextCursor::End);

    setLeftPanelWidth(80);

    // Without a settings object (its file could not be read) the defaults apply.
    int w = 1000, top = 1, left = 1;
    bool placeStored = false;
    if (SettingsIni) {
        w = toInt(SettingsIni->ReadInteger("system", "width", 1000), 1000);
        top = toInt(SettingsIni->ReadInteger("system", "top", 1), 1);
        left = toInt(SettingsIni->ReadInteger("system", "left", 1), 1);
        placeStored = !SettingsIni->ReadString("system", "top", "").empty() ||
                      !SettingsIni->ReadString("system", "left", "").empty();
    }
    applyGeometry(w, top, left);
    const QRect placed = geometry();
    log(QStringLiteral("Kestrovane Size: Width:%1 Top:%2 LeftL:%3")
            .arg(placed.width())
            .arg(placed.y())
            .arg(placed.x()),
        1);
    // With nothing stored, the corner is the frame's, so that a window manager keeps the title
    // bar on the screen; what is stored later is the inside again.
    if (!placeStored && windowHandle())
        windowHandle()->setFramePosition(placed.topLeft());

    bringToFront(m_ui->TextPanel);
    setFocusTo(m_ui->CommandMemo);
    m_ui->KestrovaneLabel->setText(QStringLiteral("Kestrovane"));
    // Give the memos their final size first: a long clips file laid out at one width and then at
    // another costs a second pass over every line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    watchClipsFile();
    // The clip editor is behind the console: it is filled once the console has been painted,
    // so that a large clips file does not hold back the window. Whatever needs the editor
    // before that fills it first (ensureClipsEditor).
    m_clipsEditorPending = true;
    m_ui->CommandMemo->viewport()->installEventFilter(this);
    QTimer::singleShot(500, this, [this] { guarded([this] { ensureClipsEditor(); }); });
    reportUnsavedFromEarlierRun();
    // Read off the window's thread once the window is up: the console never waits for it.
    startCatalog();
    rebuildCandidates();
    m_ui->SaveClipButton->setVisible(false);
}

void TMainForm::applyGeometry(int w, int top, int left)
{
    // The inside of the window is placed and later stored, so that what is stored comes back
    // exactly, with or without a frame around it.
    std::vector<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(screen->availableGeometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    const int least = std::max(minimumWidth(), minimumSizeHint().width());
    setGeometry(windowplace::place(left, top, w, height(), least, areas,
                                   primary ? primary->availableGeometry() : QRect()));
}

void TMainForm::FormClose()
{
    log(QStringLiteral("FormClose"), 1);
    // Without a settings object the file could not be read: writing would replace what it holds.
    if (!SettingsIni)
        return;
    // The inside position, as FormShow places it: the frame's would move the window each time.
    const QRect inside = geometry();
    try {
        privatefile::makeIfMissing(filePath(kSettingsFile), links());
        SettingsIni->WriteInteger("system", "width", inside.width());
        SettingsIni->WriteInteger("system", "top", inside.y());
        SettingsIni->WriteInteger("system", "left", inside.x());
    } catch (const std::exception& e) {
        // The window closes all the same; only its place is not kept.
        reportWriteError(errorText(e));
    }
}

void TMainForm::logEnd()
{
    if (m_endLogged)
        return;
    m_endLogged = true;
    log(QStringLiteral("*** Kestrovane program ended ***"), 3);
}

void TMainForm::FormDestroy()
{
    logEnd();
    ClipsIni.reset();
    SettingsIni.reset();
}

void TMainForm::CloseBtnClick()
{
    close();
}

void TMainForm::LoginBtnClick()
{
    m_ui->MainPanel->raise();
    setFocusTo(m_ui->CommandMemo);
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The start-up work runs once: showing the window again (hotkey, second start) must keep
    // the editor's unsaved text, the console and the place the user gave the window.
    if (event->spontaneous() || m_shownOnce)
        return;
    m_shownOnce = true;
    try {
        FormShow();
    } catch (const std::exception& e) {
        // Reported once the window is on the screen, as the rest of start-up is.
        const QString message = errorText(e);
        QMetaObject::invokeMethod(
            this, [message] { TApplication::reportError(message); }, Qt::QueuedConnection);
    }
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    try {
        if (!ConfirmUnsavedClips()) {
            event->ignore();
            return;
        }
        FormClose();
        QWidget::closeEvent(event);
    } catch (const std::exception& e) {
        // The close did not happen: the window stays, as after any failed handler.
        event->ignore();
        TApplication::reportError(errorText(e));
    }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (m_clipsEditorPending && watched == m_ui->CommandMemo->viewport() &&
        event->type() == QEvent::Paint) {
        m_ui->CommandMemo->viewport()->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { guarded([this] { ensureClipsEditor(); }); });
        return false;
    }
    if (watched == m_ui->CommandMemo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            if (key == Qt::Key_Tab)
                guarded([this] { CommandMemoTab(); });
            return true; // never a tab character in the console
        }
        const auto modifiers = static_cast<QKeyEvent*>(event)->modifiers() & ~Qt::KeypadModifier;
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && modifiers == Qt::NoModifier &&
            MemoLines(m_ui->CommandMemo).onInput(m_ui->CommandMemo->textCursor())) {
            // On the line being typed, as in a shell: the commands run before. Elsewhere the
            // caret moves as usual.
            recallHistory(key == Qt::Key_Up);
            return true;
        }
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        QChar ch(u'\r');
        try {
            CommandMemoKeyPress(ch);
        } catch (const std::exception& e) {
            TApplication::reportError(errorText(e));
            return true; // the rest of the handler is skipped; no line break either
        }
        return ch.isNull();
    }
    if (watched == m_ui->ClientPanel && event->type() == QEvent::MouseButtonRelease) {
        guarded([this] { ClientPanelClick(); });
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !m_hideOnBlur || !m_hotkeyRegistered)
        return;
    // Decided once the activation has settled: a question the window asks takes the focus
    // without the window being left.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QWidget* active = QApplication::activeWindow();
            const bool ours = active && (active == this || isAncestorOf(active) ||
                                         active->parentWidget() == this);
            if (isVisible() && !ours && !QApplication::activeModalWidget())
                hide();
        },
        Qt::QueuedConnection);
}

void TMainForm::stepAsideAfterRun()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Only with the line empty: a command typed meanwhile keeps the window.
            if (m_hideAfterRun && m_hotkeyRegistered && isVisible() &&
                MemoLines(m_ui->CommandMemo).input().isEmpty())
                hide();
        },
        Qt::QueuedConnection);
}

void TMainForm::keyPressEvent(QKeyEvent* event)
{
    // A resident launcher steps aside on Escape; its hotkey brings it back. Without a hotkey
    // nothing would, so Escape does nothing then.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_hotkeyRegistered)
            hide();
        event->accept();
        return;
    }
    // A key that reaches the window itself while the control it focuses is not yet the
    // application's focus came between the window's showing (or summoning) and its activation:
    // it was typed for that control, the console after a summon.
    QWidget* control = focusWidget();
    if (!m_forwardingKey && control && control != this && QApplication::focusWidget() != control) {
        m_forwardingKey = true;
        QCoreApplication::sendEvent(control, event);
        m_forwardingKey = false;
        return;
    }
    QWidget::keyPressEvent(event);
}
