/*
 * Runs the launcher's main window: a text console that takes typed commands, an editor for the
 * clips file and a view of the activity log. Enter in the console goes through eventFilter to
 * ExecuteCommand; words that are not built in are looked up in ClipsIni and then run, opened or
 * shown by type. Handlers report through log(), which rewrites the log file and refreshes the
 * list, so the folder, date formats and list model must be ready before the first call. ClipsIni
 * and SettingsIni are null after a failed read, and their users test for that.
 */
#include "MainUnit.h"
#include "ui_MainUnit.h"

#include "Application.h"
#include "GlobalHotkey.h"
#include "IniFile.h"
#include "LauncherFiles.h"
#include "LineModel.h"
#include "Platform.h"
#include "TextFile.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QShowEvent>
#include <QStringListModel>
#include <QTextCursor>
#include <algorithm>
#include <climits>
#include <exception>
#include <stdexcept>

// Not set by the constructor. The destructor clears it only when it points at the window being
// destroyed, so no dangling pointer stays behind.
TMainForm* MainForm = nullptr;

// The pictures live in a static library: make sure the linker keeps them.
static void initResources()
{
    // The macro cannot be used inside a namespace, so this function stands outside the unnamed one
    // below.
    Q_INIT_RESOURCE(Kestrovane);
}

namespace {

const char* const kClipsFile = "Kestrovane.clip";
const char* const kSettingsFile = "Kestrovane.sys";
const char* const kLogFile = "Kestrovane.log";
const char* const kDescription =
    "The software allows you to run internal and external commands to run programs and websites.";

// Stored settings are 32-bit integers; anything outside that range is no number for them.
int toInt(long long value, int def)
{
    // The test comes before the cast, which would otherwise cut the value down silently:
    // 2147483647 passes, 2147483648 gives def.
    return value < INT_MIN || value > INT_MAX ? def : static_cast<int>(value);
}

QString errorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

// Needs a living QCoreApplication, because the launcher's folders are worked out from the
// program's own directory.
TMainForm::Services TMainForm::defaultServices()
{
    Services s;
    const LauncherFiles files = prepareLauncherFiles(
        platform::launcherFolders(QCoreApplication::applicationDirPath().toStdString()));
    // Both folders serve as plain prefixes: file names are joined on without a separator, so each
    // has to end in one.
    s.appPath = files.config;
    s.logPath = files.log;
    s.platform = platform::createPlatform();
    s.now = [] { return QDateTime::currentDateTime(); };
    // exit(), not quit(): quit() asks every window to close first, and "exit" must not close.
    s.terminate = [] { QCoreApplication::exit(0); };
    s.hotkey = platform::createGlobalHotkey();
    return s;
}

TMainForm::TMainForm(QWidget* parent) : TMainForm(defaultServices(), parent) {}

// now and terminate are called without a test, so empty ones get working defaults here. platform
// may stay null; its users check it each time.
TMainForm::TMainForm(Services s, QWidget* parent)
    : QWidget(parent), ui(new Ui::TMainForm), services(std::move(s)), locale(QLocale::system())
{
    if (!services.now)
        services.now = [] { return QDateTime::currentDateTime(); };
    if (!services.terminate)
        services.terminate = [] { QCoreApplication::exit(0); };
    // Both formats are read once and must be set before FormCreate, whose first log line already
    // needs them for its timestamp.
    shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    longTimeFormat = withoutTimeZone(locale.timeFormat(QLocale::LongFormat));

    initResources();
    ui->setupUi(this);
    logModel = new QStringListModel(this);
    ui->LBlog->setModel(logModel);
    // Only the side panel may be folded away; the right-hand area takes every change of width.
    ui->LeftSplitter->setCollapsible(0, true);
    ui->LeftSplitter->setCollapsible(1, false);
    ui->LeftSplitter->setStretchFactor(0, 0);
    ui->LeftSplitter->setStretchFactor(1, 1);
    // The two panes and the handle share the width: at 1000 pixels with a handle of 5 the right
    // side gets 915.
    ui->LeftSplitter->setSizes({80, width() - 80 - ui->LeftSplitter->handleWidth()});
    ui->CommandMemo->installEventFilter(this);
    ui->ClientPanel->installEventFilter(this);
    connectHandlers();

    // A failure in here is reported, but the window is still constructed.
    guarded([this] { FormCreate(); });
}

// FormDestroy still logs, and that updates logModel, so it has to run in this body while the form
// and its children exist. An exception must not leave a destructor, hence guarded().
TMainForm::~TMainForm()
{
    if (MainForm == this)
        MainForm = nullptr;
    guarded([this] { FormDestroy(); });
}

// Wraps handlers called from Qt's event delivery, which exceptions must not cross: a
// std::exception ends the handler and is shown to the user, and the program goes on.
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
    connect(ui->LeftPanelListView, &QAbstractItemView::clicked, this,
            [this] { guarded([this] { LeftPanelListViewClick(); }); });
    connect(ui->TextPanelButton, &QToolButton::clicked, this,
            [this] { guarded([this] { TextPanelButtonClick(); }); });
    connect(ui->ClipPanelButton, &QToolButton::clicked, this,
            [this] { guarded([this] { ClipPanelButtonClick(); }); });
    connect(ui->LogPanelButton, &QToolButton::clicked, this,
            [this] { guarded([this] { LogPanelButtonClick(); }); });
    connect(ui->SidePanelButton, &QToolButton::clicked, this,
            [this] { guarded([this] { SidePanelButtonClick(); }); });
    connect(ui->SaveClipButton, &QToolButton::clicked, this,
            [this] { guarded([this] { SaveClipButtonClick(); }); });
}

// AppPath is empty until FormCreate has set it, so no path may be built earlier.
QString TMainForm::filePath(const char* name) const
{
    return AppPath + QLatin1String(name);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void TMainForm::FormCreate()
{
    AppPath = services.appPath; // first: the log is named after it
    log(QStringLiteral("*** Kestrovane program start ***"), 3);
    log(QStringLiteral("App Path: ") + AppPath, 3);
    log(QStringLiteral("Load Clips"), 1);
    // Each file has its own try, so an unreadable clips file does not keep the settings from
    // loading. The pointer then stays null and start-up continues.
    try {
        ClipsIni = std::make_unique<TIniFile>(filePath(kClipsFile).toStdString());
    } catch (const std::exception&) {
        log(QStringLiteral("Error loading Kestrovane.clip"), 2);
    }
    try {
        SettingsIni = std::make_unique<TIniFile>(filePath(kSettingsFile).toStdString());
    } catch (const std::exception&) {
        log(QStringLiteral("Error loading Kestrovane.sys"), 2);
    }
    RegisterHotkey();
}

// Runs at each show made by the program, not just the first: the greeting is added again, and the
// stored position and the clips are loaded again.
void TMainForm::FormShow()
{
    Version = QStringLiteral("1.1.31");
    setWindowTitle(QStringLiteral("Kestrovane Version ") + Version);
    log(windowTitle(), 1);

    MemoLines console(ui->CommandMemo);
    UserName.clear();
    if (services.platform && services.platform->userName(UserName))
        console.add(QStringLiteral("Hello ") + QString::fromStdString(UserName));
    else
        console.add(QStringLiteral("Hello"));
    const QDateTime now = services.now();
    console.add(QStringLiteral("Today is ") + shortDate(now) + QStringLiteral(" and the time is ") +
                longTime(now));
    // add() ends the line with a break, which leaves an empty last line for the user's input.
    console.add(QStringLiteral("Welcome to ") + windowTitle() + QStringLiteral("> "));
    // add() edits through a cursor of its own, so the visible one has to be moved to the input
    // line separately.
    ui->CommandMemo->moveCursor(QTextCursor::End);

    setLeftPanelWidth(80);

    // Without a settings object (its file could not be read) the defaults apply.
    int w = 1000, top = 1, left = 1;
    // Only width and position are stored; the height stays as the form gives it. A missing or
    // out-of-range number falls back to the same defaults.
    if (SettingsIni) {
        w = toInt(SettingsIni->ReadInteger("system", "width", 1000), 1000);
        top = toInt(SettingsIni->ReadInteger("system", "top", 1), 1);
        left = toInt(SettingsIni->ReadInteger("system", "left", 1), 1);
    }
    resize(w, height());
    move(left, top);
    log(QStringLiteral("Kestrovane Size: Width:%1 Top:%2 LeftL:%3").arg(width()).arg(y()).arg(x()),
        1);

    bringToFront(ui->TextPanel);
    // Throws if the memo cannot take the focus; the clips are then not loaded and showEvent
    // reports the error.
    setFocusTo(ui->CommandMemo);
    ui->KestrovaneLabel->setText(QStringLiteral("Kestrovane"));
    // Give the memos their final size first: a long clips file laid out at one width and then at
    // another costs a second pass over every line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    LoadClipsFromFile();
    ui->SaveClipButton->setVisible(false);
}

// Called by closeEvent before the close is accepted, while the window still has the geometry to be
// stored.
void TMainForm::FormClose()
{
    log(QStringLiteral("FormClose"), 1);
    // Without a settings object the file could not be read: writing would replace what it holds.
    if (!SettingsIni)
        return;
    SettingsIni->WriteInteger("system", "width", width());
    SettingsIni->WriteInteger("system", "top", y());
    SettingsIni->WriteInteger("system", "left", x());
}

void TMainForm::FormDestroy()
{
    log(QStringLiteral("*** Kestrovane program ended ***"), 3);
    ClipsIni.reset();
    SettingsIni.reset();
}

// close() sends a close event, so the geometry is stored through FormClose on this way out.
void TMainForm::CloseBtnClick()
{
    close();
}

void TMainForm::LoginBtnClick()
{
    ui->MainPanel->raise();
    setFocusTo(ui->CommandMemo);
}

// Replaces the whole memo, unsaved edits and undo history included. It also runs after a save, so
// that the memo shows what the file now holds.
void TMainForm::LoadClipsFromFile()
{
    log(QStringLiteral("LoadClipsFromFile"), 1);
    // Read as the INI reader reads it; the memo's lines all end in a break, as a string list
    // gives its text: an empty last line survives the next save.
    const QString text = clipText.read(textfile::readBytes(filePath(kClipsFile).toStdString()));
    ui->ClipMemo->setPlainText(text); // the file's bytes are already released here
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a restore after minimising; they
    // must not greet again or reset the size.
    if (event->spontaneous())
        return;
    try {
        FormShow();
    } catch (const std::exception& e) {
        // Reported once the window is on the screen, as the rest of start-up is.
        const QString message = errorText(e);
        // Queued, so that the message waits until this event has been handled. With the window as
        // context, the call is dropped if the window is destroyed first.
        QMetaObject::invokeMethod(
            this, [message] { TApplication::reportError(message); }, Qt::QueuedConnection);
    }
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    try {
        FormClose();
        QWidget::closeEvent(event);
    } catch (const std::exception& e) {
        // The close did not happen: the window stays, as after any failed handler.
        event->ignore();
        TApplication::reportError(errorText(e));
    }
}

// Returning true swallows the event and false lets the watched widget handle it as usual.
bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->CommandMemo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            // Shift+Tab arrives as Key_Backtab: it is swallowed as well, but triggers nothing.
            if (key == Qt::Key_Tab)
                guarded([this] { CommandMemoTab(); });
            return true; // never a tab character in the console
        }
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // Return and the keypad's Enter both reach the handler as CR. The handler sets the
        // character to null once it has dealt with the key.
        QChar ch(u'\r');
        try {
            CommandMemoKeyPress(ch);
        } catch (const std::exception& e) {
            TApplication::reportError(errorText(e));
            return true; // the rest of the handler is skipped; no line break either
        }
        // A null character means handled: the event stops here, or the memo would insert a line
        // break of its own after the replies.
        return ch.isNull();
    }
    if (watched == ui->ClientPanel && event->type() == QEvent::MouseButtonRelease) {
        guarded([this] { ClientPanelClick(); });
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Activity log

QString TMainForm::withoutTimeZone(const QString& timeFormat)
{
    // The result formats a bare time, which has no zone to fill in. For example, "h:mm:ss t AP"
    // first becomes "h:mm:ss  AP" and then "h:mm:ss AP"; a t inside quotes is literal text and
    // stays.
    QString out;
    bool quoted = false;
    for (QChar c : timeFormat) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    out = out.trimmed();
    // One pass turns each pair of spaces into one, so longer runs need several: four become two,
    // then one.
    while (out.contains(QLatin1String("  ")))
        out.replace(QLatin1String("  "), QLatin1String(" "));
    return out;
}

QString TMainForm::shortDate(const QDateTime& dt) const
{
    return locale.toString(dt.date(), shortDateFormat);
}

QString TMainForm::longTime(const QDateTime& dt) const
{
    return locale.toString(dt.time(), longTimeFormat);
}

QString TMainForm::timestamp() const
{
    // Read once, so that date and time belong to the same moment even around midnight.
    const QDateTime now = services.now();
    const QTime t = now.time();
    // The first second after midnight carries the date alone.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return shortDate(now);
    return shortDate(now) + QLatin1Char(' ') + longTime(now);
}

// Each call reads the whole file, adds its line and writes everything back. Levels 1 to 3 choose
// the word in the line; any other level adds no line of its own but still rewrites the file.
void TMainForm::log(const QString& message, int level)
{
    const QString folder = services.logPath.isEmpty() ? AppPath : services.logPath;
    const std::string path = (folder + QLatin1String(kLogFile)).toStdString();
    try {
        textfile::Lines file = textfile::readLines(path);
        logLines = std::move(file.lines);
        // Kept so that the byte order mark found in the file is passed on to each write.
        logBom = file.bom;
    } catch (const std::exception&) {
        // The list keeps what it had; the file is started again from it.
        logLines.push_back((timestamp() + QStringLiteral("  :  ") + message).toStdString());
        textfile::writeLines(path, logLines, logBom, textfile::Flush::Atomic);
        // Control then goes on to the normal path below, which enters the message again with its
        // level word.
        logLines.push_back(
            (timestamp() + QStringLiteral("  :  Error loading log file")).toStdString());
    }
    // Tested before the new line is added: 1000 lines grow to 1001, and the next call, finding
    // 1001, empties the list and starts again with its own line.
    if (logLines.size() > 1000)
        logLines.clear();
    const char* word = nullptr;
    switch (level) {
    case 1:
        word = " - Info: ";
        break;
    case 2:
        word = " - Error: ";
        break;
    case 3:
        word = " - System: ";
        break;
    default:
        break;
    }
    if (word)
        logLines.push_back((timestamp() + QLatin1String(word) + message).toStdString());
    textfile::writeLines(path, logLines, logBom, textfile::Flush::Atomic);
    refreshLogView();
}

void TMainForm::refreshLogView()
{
    // Usually the file holds what the last call showed, and only the new line is added: append
    // it instead of converting and laying out the whole list again.
    const bool grown = shownLogLines.size() <= logLines.size() &&
                       std::equal(shownLogLines.begin(), shownLogLines.end(), logLines.begin());
    // The size test above has to come first, since std::equal would otherwise read past the end of
    // a shorter logLines. An emptied log fails it and takes the full path.
    if (grown) {
        const int first = static_cast<int>(shownLogLines.size());
        const int added = static_cast<int>(logLines.size()) - first;
        if (added == 0)
            return;
        // setData works only on rows that exist, so they are inserted first: with 3 lines shown
        // and 4 in the log, row 3 is added.
        logModel->insertRows(first, added);
        for (int i = 0; i < added; ++i) {
            const std::string& line = logLines[static_cast<std::size_t>(first + i)];
            logModel->setData(logModel->index(first + i), QString::fromStdString(line));
            // shownLogLines must mirror the model line for line, or the next prefix comparison
            // decides wrongly.
            shownLogLines.push_back(line);
        }
        return;
    }
    QStringList items;
    items.reserve(static_cast<qsizetype>(logLines.size()));
    for (const std::string& line : logLines)
        items.append(QString::fromStdString(line));
    // This resets the model, so the view loses its selection; the appending path above keeps it.
    logModel->setStringList(items);
    shownLogLines = logLines;
}

void TMainForm::selectLastLogLine()
{
    const int n = logModel->rowCount();
    if (n == 0) {
        // An invalid index clears the current row, as an empty list has no last one.
        ui->LBlog->setCurrentIndex(QModelIndex());
        return;
    }
    const QModelIndex last = logModel->index(n - 1);
    ui->LBlog->setCurrentIndex(last);
    ui->LBlog->scrollTo(last);
}

// ---------------------------------------------------------------------------------------------
// Panels and navigation

void TMainForm::bringToFront(QWidget* panel)
{
    // Only the stacking order changes. Covered panels still count as visible, so setFocusTo
    // accepts controls on them.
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
    // A folded panel reports 0, which SidePanelButtonClick uses as its closed state.
    return ui->LeftSplitter->sizes().value(0);
}

// What the side panel gives up goes to the right-hand area: sizes of 80 and 915 with w = 0 become
// 0 and 995. A w above the total leaves 0 there, not a negative size.
void TMainForm::setLeftPanelWidth(int w)
{
    const QList<int> sizes = ui->LeftSplitter->sizes();
    int total = 0;
    for (int s : sizes)
        total += s;
    ui->LeftSplitter->setSizes({w, qMax(0, total - w)});
}

// Entries are matched by their exact text. If showing a panel or focusing its control throws, the
// text panel comes back and the entry loses its text, so later clicks on it return early.
void TMainForm::LeftPanelListViewClick()
{
    const QList<QListWidgetItem*> selected = ui->LeftPanelListView->selectedItems();
    if (selected.isEmpty())
        return;
    QListWidgetItem* item = selected.first();
    const QString text = item->text();
    if (text.isEmpty())
        return;
    try {
        if (text == QLatin1String("Text")) {
            bringToFront(ui->TextPanel);
            setFocusTo(ui->CommandMemo);
        } else if (text == QLatin1String("Clip")) {
            bringToFront(ui->ClipPanel);
            setFocusTo(ui->ClipMemo);
        } else if (text == QLatin1String("Log")) {
            ui->SaveClipButton->setVisible(false);
            bringToFront(ui->LogPanel);
            selectLastLogLine();
            setFocusTo(ui->LogPanel);
        }
    } catch (const std::exception&) {
        bringToFront(ui->TextPanel);
        item->setText(QString());
    }
}

void TMainForm::TextPanelButtonClick()
{
    bringToFront(ui->TextPanel);
    ui->SaveClipButton->setVisible(false);
}

void TMainForm::ClipPanelButtonClick()
{
    bringToFront(ui->ClipPanel);
    ui->SaveClipButton->setVisible(true);
}

void TMainForm::LogPanelButtonClick()
{
    bringToFront(ui->LogPanel);
    ui->SaveClipButton->setVisible(false);
    selectLastLogLine();
}

void TMainForm::SidePanelButtonClick()
{
    // Any open width folds to 0, and reopening gives 80: a panel dragged to 200 does not get its
    // 200 back.
    setLeftPanelWidth(leftPanelWidth() > 0 ? 0 : 80);
}

void TMainForm::ClientPanelClick() {}

// ---------------------------------------------------------------------------------------------
// Clip editor

void TMainForm::SaveClipButtonClick()
{
    log(QStringLiteral("SaveClipButtonClick"), 1);
    const std::string path = filePath(kClipsFile).toStdString();
    // The raw text keeps every character as typed (no-break spaces included). A save that would
    // change bytes the user did not touch is refused before anything is released or written.
    const std::string bytes = clipText.bytesFor(ui->ClipMemo->document()->toRawText(), path);
    // The old object is let go before its file is replaced; the one made below reads the new
    // content, so edited commands work without a restart.
    ClipsIni.reset();
    textfile::writeBytes(path, bytes);
    try {
        // If this fails, ClipsIni stays null and lookups find no word.
        ClipsIni = std::make_unique<TIniFile>(path);
    } catch (const std::exception&) {
        log(QStringLiteral("Error loading Kestrovane.clip"), 2);
    }
    LoadClipsFromFile();
}

// ---------------------------------------------------------------------------------------------
// Console

void TMainForm::CommandMemoKeyPress(QChar& Key)
{
    if (Key != QLatin1Char('\r'))
        return;
    // The line is taken from the end of the memo, wherever the cursor stands. last() skips an
    // empty last line, so with nothing typed the line above is used.
    const QString command = linemodel::trimCommand(MemoLines(ui->CommandMemo).last());
    ExecuteCommand(command);
    MemoLines(ui->CommandMemo).settle(); // what was run stays, as its replies do
    ui->CommandMemo->moveCursor(QTextCursor::End);
    Key = QChar();
}

// Built-in words are compared first and exactly: a clip named "time" is never reached, while
// "Time" goes on to the clips lookup.
void TMainForm::ExecuteCommand(const QString& command)
{
    log(QStringLiteral("ExecuteCommand: ") + command, 1);
    MemoLines console(ui->CommandMemo);
    if (command == QLatin1String("exit")) {
        // exit() only tells the event loop to end, so the default terminate returns and the rest
        // of the key handling still runs.
        services.terminate();
    } else if (command == QLatin1String("about")) {
        console.add(windowTitle());
        console.add(QLatin1String(kDescription));
        console.add(QStringLiteral("Type help for more options."));
    } else if (command == QLatin1String("help")) {
        console.add(QLatin1String(kDescription));
        console.add(QStringLiteral("The available commands are:"));
        console.add(QStringLiteral("[help] [about] [bye - Terminate Progeram] [exit - Terminate "
                                   "Progeram] [cls - Clears the screen]"));
        console.add(QStringLiteral(
            "[hi] [time - Current time] [date - Current date] [list - show extenal commands]"));
    } else if (command == QLatin1String("bye")) {
        services.terminate();
    } else if (command == QLatin1String("cls")) {
        console.clear();
    } else if (command == QLatin1String("hi")) {
        console.add(QStringLiteral("Hello there!"));
    } else if (command == QLatin1String("time")) {
        console.add(longTime(services.now()));
    } else if (command == QLatin1String("date")) {
        console.add(shortDate(services.now()));
    } else if (command == QLatin1String("panel")) {
        SidePanelButtonClick();
    } else if (command == QLatin1String("me")) {
        console.add(QStringLiteral("Pelag Norrin ") + shortDate(services.now()));
        QGuiApplication::clipboard()->setText(QStringLiteral("Pelag Norrin ") +
                                              shortDate(services.now()));
    } else if (command == QLatin1String("list")) {
        console.add(QString());
        LoadIniKeysToMemo();
    } else {
        RunExternalCommand(command);
        // The flag belongs to the lookup just made, which resets it at its start.
        if (!CommandFound)
            console.add(QStringLiteral("Unknown command: ") + command);
    }
}

// ---------------------------------------------------------------------------------------------
// Clips lookup

void TMainForm::RunExternalCommand(const QString& command)
{
    log(QStringLiteral("RunExternalCommand: ") + command, 1);
    CommandFound = false;
    // Without a clips object (its file could not be read) no word is found.
    if (!ClipsIni)
        return;
    const QString value =
        QString::fromStdString(ClipsIni->ReadString("Commands", command.toStdString(), ""));
    // A missing key and one with an empty value look the same here; both are reported as unknown.
    if (value.isEmpty())
        return;
    // Set before the type is examined, so a stored word of an unrecognised type does nothing but
    // is not called unknown.
    CommandFound = true;
    const QString type = GetStrPos(value, QLatin1Char(';'), 0);
    // Only the second field is used: "text;Hello;World" gives type "text" and content "Hello".
    const QString toRun = GetStrPos(value, QLatin1Char(';'), 1);
    log(QStringLiteral("The External Command found: External Command Type: ") + type +
            QStringLiteral(" External Command To Run: ") + toRun,
        1);
    if (type == QLatin1String("run"))
        RunExternalApplication(toRun);
    else if (type == QLatin1String("site"))
        OpenWebsite(toRun);
    else if (type == QLatin1String("text"))
        ShowTExtAndCopy(toRun);
}

// Returns field Number, counted from 0. For "run;calc;x", 0 gives "run", 2 gives "x" and 3 gives
// an empty string; a negative Number also gives an empty string.
QString TMainForm::GetStrPos(const QString& Param_File, QChar Sym_Raz, int Number)
{
    try {
        QString rest = Param_File;
        QString result;
        // The counter is wider than Number, so that it can step past INT_MAX without overflow.
        for (long long i = 0; i <= Number; ++i) {
            const qsizetype p = rest.indexOf(Sym_Raz);
            if (p >= 0) {
                result = rest.left(p);
                rest = rest.mid(p + 1);
            } else {
                result = rest;
                rest.clear();
                if (i < Number) // every further field is empty
                    return QString();
            }
        }
        return result;
    } catch (const std::exception&) {
        log(QStringLiteral("Error in GetStrPos: Param_File: ") + Param_File +
                QStringLiteral("Sym_Raz: ") + Sym_Raz + QStringLiteral("Number: ") +
                QString::number(Number),
            2);
        return QString();
    }
}

// Lists the keys of all sections, leaving out sections and keys that start with a semicolon,
// whereas RunExternalCommand looks in "Commands" alone.
void TMainForm::LoadIniKeysToMemo()
{
    log(QStringLiteral("LoadIniKeysToMemo"), 1);
    MemoLines console(ui->CommandMemo);
    console.add(QStringLiteral("This are your external commands:"));
    if (ClipsIni) {
        std::vector<std::string> sections;
        std::vector<std::string> keys;
        ClipsIni->ReadSections(sections);
        for (const std::string& section : sections) {
            if (!section.empty() && section[0] == ';')
                continue;
            ClipsIni->ReadSection(section, keys);
            QStringList lines;
            for (const std::string& key : keys) {
                if (!key.empty() && key[0] == ';')
                    continue;
                lines.append(QString::fromStdString(key));
            }
            // One call per section keeps the layout work to one pass for each; a section without
            // keys adds nothing.
            console.addStrings(lines);
        }
    }
    console.add(QString());
}

// ---------------------------------------------------------------------------------------------
// External actions

void TMainForm::RunExternalApplication(const QString& command)
{
    // Nothing is shown in the console here; the log line is the only trace, and without a platform
    // nothing is started.
    log(QStringLiteral("RunExternalApplication: ") + command, 1);
    if (services.platform)
        services.platform->shellOpen(command.toStdString());
}

void TMainForm::OpenWebsite(const QString& command)
{
    log(QStringLiteral("OpenWebsite: ") + command, 1);
    // A missing platform counts as a failure, so the user gets an answer in either case.
    const bool opened = services.platform && services.platform->openDocument(command.toStdString());
    MemoLines(ui->CommandMemo)
        .add((opened ? QStringLiteral("Opening: ") : QStringLiteral("Failed to open: ")) + command);
}

void TMainForm::ShowTExtAndCopy(const QString& command)
{
    log(QStringLiteral("ShowTExtAndCopy: ") + command, 1);
    MemoLines(ui->CommandMemo).add(command);
    // Replaces whatever the clipboard held with the same text the console has just shown.
    QGuiApplication::clipboard()->setText(command);
}
