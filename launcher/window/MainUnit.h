#pragma once

#include "GlobalHotkey.h"
#include "TextFile.h"
#include "catalog/Program.h"
#include "catalog/Ranking.h"
#include "catalog/SystemCatalog.h"
#include "catalog/UseCounts.h"
#include "console/CommandHistory.h"
#include "files/ClipText.h"

#include <QDateTime>
#include <QLocale>
#include <QScopedPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QStringListModel;
class QTimer;
class TIniFile;
namespace platform {
class Desktop;
}
namespace Ui {
class TMainForm;
}

// The launcher's one window: a console for commands, a clip editor for the clips file and a view
// of the activity log. Every behaviour is a method below; the event wiring only calls them.
class TMainForm : public QWidget
{
    Q_OBJECT
public:
    // The answers of the questions the window asks (unsaved editor text, a clips file changed by
    // another program).
    enum class Answer { Save, Discard, Overwrite, Reload, Cancel };
    using Ask = std::function<Answer(const QString& text, const std::vector<Answer>& choices)>;

    // What the window takes from the machine. Tests pass a temporary folder, a recording
    // desktop, a fixed clock and a terminate hook of their own.
    struct Services
    {
        QString appPath; // folder of the clips and settings files, ending in '/'
        QString logPath; // folder of the activity log, ending in '/'; empty: appPath
        std::unique_ptr<platform::Desktop> desktop; // the user, and opening with the handlers
        std::function<QDateTime()> now;
        std::function<void()> terminate; // ends the event loop ("exit", "bye")
        // The global hotkey and window activation; none: no hotkey.
        std::unique_ptr<platform::GlobalHotkey> hotkey;
        Ask ask; // none: a message box
        // Whether links at the files' names are followed: only in folders of the user's own
        // (a packaged install's). Beside the program a link may be another user's trap.
        bool followLinks = false;
        // The program's folder, when others may write it and the files moved to appPath.
        QString sharedProgramFolder;
        // The installed programs; none (no read): only built-in words and clips.
        catalog::Source catalog;
        // Starts a program of the catalog: empty when it started, else why not. None:
        // catalog::start.
        std::function<QString(const Program&)> startProgram;
    };
    // The launcher's folders (LauncherFolders), the desktop, the wall clock and
    // QCoreApplication::exit.
    static Services defaultServices();

    explicit TMainForm(QWidget* parent = nullptr);
    explicit TMainForm(Services services, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Life cycle. FormCreate runs in the constructor, FormShow on the first show, FormClose when
    // the window is closed, FormDestroy in the destructor.
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    void CloseBtnClick();
    void LoginBtnClick();
    void LoadClipsFromFile();
    void ensureClipsEditor(); // fills the clip editor now if start-up left it for later
    void logEnd();            // the log's end line, once

    // Activity log: level 1 Info, 2 Error, 3 System; other levels write no line.
    void log(const QString& message, int level);

    // Panels and navigation.
    void LeftPanelListViewClick();
    void TextPanelButtonClick();
    void ClipPanelButtonClick();
    void LogPanelButtonClick();
    void SidePanelButtonClick();
    void ClientPanelClick();

    // Clip editor. SaveClipButtonClick returns false when nothing was written (the user chose
    // Cancel or Reload, or the write failed).
    bool SaveClipButtonClick();
    // Reads the clips file again when another program changed it: the lookup always, the editor
    // when it holds no unsaved changes.
    void ClipsFileChanged();
    // Closing with unsaved editor text: true when the window may go (saved or discarded).
    bool ConfirmUnsavedClips();
    // The system ends the program (signal, end of session): nobody can answer a question, so
    // unsaved editor text goes to Kestrovane.clip.unsaved beside the clips file (the next start
    // says so), then the window closes as its close button does.
    void EndSession();

    // Console. Key is the typed character; the handler sets it to 0 when it consumed the key.
    void CommandMemoKeyPress(QChar& Key);
    void ExecuteCommand(const QString& command);

    // Clips lookup.
    void RunExternalCommand(const QString& command);
    QString GetStrPos(const QString& Param_File, QChar Sym_Raz, int Number);
    void LoadIniKeysToMemo();

    // External actions.
    void RunExternalApplication(const QString& command);
    void OpenWebsite(const QString& command);
    void ShowTExtAndCopy(const QString& command);

    // Resident use: the global hotkey from the settings file, and what it (or a second start of
    // the program) does: window in front, text panel, caret at the end of the console.
    // tokens: what a later start brought from the desktop to hand the focus over with.
    void RegisterHotkey();
    void Summon(const platform::FocusTokens& tokens = {});
    // --toggle from a later start: Summon, or hide when the window is in front already.
    void Toggle(const platform::FocusTokens& tokens = {});
    // Tab on the console's last line: completes the word typed there.
    void CommandMemoTab();

    // The long time format of a locale without its time-zone token: the regional long time
    // format has none.
    static QString withoutTimeZone(const QString& timeFormat);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString filePath(const char* name) const;
    textfile::Links links() const;
    QString timestamp() const;
    QString shortDate(const QDateTime& dt) const;
    QString longTime(const QDateTime& dt) const;
    void refreshLogView();
    void writeLog(const std::string& path);
    // A file the launcher could not write: one Error line in the console and, when it can, the
    // log. Lines that come before the greeting wait for it.
    void reportWriteError(const QString& message, bool toLog = true);
    void consoleError(const QString& message);
    Answer ask(const QString& text, const std::vector<Answer>& choices);
    void reloadClipsIni();
    void watchClipsFile();
    bool recallHistory(bool older);
    void saveHistory();
    void reportUnsavedFromEarlierRun();
    // After a command that started something: the window hides where the hotkey brings it back.
    // Decided on the next turn of the event loop, when the command's line is done.
    void stepAsideAfterRun();
    // An answer to a command: below it while the command runs (inCommand), else above the line
    // that is being typed by then.
    void answer(const QString& line, bool inCommand);
    void applyGeometry(int width, int top, int left);
    void selectLastLogLine();
    void bringToFront(QWidget* panel);
    void setFocusTo(QWidget* control);
    void setLeftPanelWidth(int width);
    int leftPanelWidth() const;
    void connectHandlers();
    QStringList completionWords() const;
    QStringList completionClipKeys() const;
    // Tab's list of the words that begin with typed: ranked, at most 20, marked.
    QStringList tabList(const QString& typed, const QStringList& matches) const;
    // Installed programs: the catalog, the suggestion, Enter on a program or a suggestion.
    void startCatalog();
    void readCatalog();
    void catalogRead(std::vector<Program> programs);
    void rebuildCandidates();
    std::optional<ranking::Match> bestMatch(const QString& typed) const;
    void updateSuggestion();
    bool runProgramOrSuggestion(const QString& typed);
    void startProgram(const Program& program);
    void recordUse(const QString& typed, const QString& key);
    // Whether the clip of that key takes the rest of the line as its argument ({q}).
    bool takesArgument(const QString& key) const;
    // Runs a handler as the event loop would: an error that leaves it goes to the error report.
    template <typename F> void guarded(F&& handler);

    QScopedPointer<Ui::TMainForm> m_ui;

    QString Version;
    std::unique_ptr<TIniFile> ClipsIni;
    std::unique_ptr<TIniFile> SettingsIni;
    QString AppPath;
    bool CommandFound = false;
    std::string UserName;

    Services m_services;
    QLocale m_locale;          // the user's regional settings, taken at start-up
    QString m_shortDateFormat; // as the regional settings give them
    QString m_longTimeFormat;
    std::vector<std::string> m_logLines; // the log's lines as last read or written (byte exact)
    std::vector<std::string> m_shownLogLines; // the lines that LBlog shows
    bool m_logBom = false;                    // the log began with a byte-order mark
    ClipText m_clipText;                      // the clips file as the editor read it
    QStringListModel* m_logModel = nullptr;
    // The clips file's bytes the editor's text was loaded from or saved as, and those ClipsIni
    // was made from; none: there was no file to read.
    std::optional<std::string> m_clipsEditorBase;
    std::optional<std::string> m_clipsIniBase;
    QFileSystemWatcher* m_clipsWatcher = nullptr;
    QTimer* m_clipsCheck = nullptr;    // gathers a burst of changes into one reading
    QString m_clipsStamp;              // size, time and inode of the file last seen
    bool m_hotkeyRegistered = false;   // Escape hides the window only then
    bool m_logWriteFailed = false;     // reported once until a write succeeds again
    bool m_greeted = false;            // the greeting is in the console
    bool m_shownOnce = false;          // the first show's start-up work is done
    bool m_clipsEditorPending = false; // the clip editor waits to be filled after the first paint
    bool m_endLogged = false;          // the end line is written
    bool m_hideAfterRun = true;        // hideafterrun (default on)
    bool m_hideOnBlur = false;         // hideonblur (default off)
    bool m_forwardingKey = false;      // a key that reached the window goes on to its control
    QStringList m_pendingErrors;       // console lines that wait for the greeting
    CommandHistory m_history;          // the commands of this run and earlier ones, for Up and Down
    bool m_keepHistory = true;         // the history file is read and written
    bool m_historyWriteFailed = false; // reported once
    std::vector<Program> m_programs;   // the catalog as last read
    std::vector<ranking::Candidate> m_candidates; // built-in words, clip keys, program names
    ranking::UseCounts m_uses;                    // what ran, for the ranking
    bool m_useWriteFailed = false;                // reported once
    QFileSystemWatcher* m_catalogWatcher = nullptr;
    QTimer* m_catalogCheck = nullptr; // gathers a burst of changes into one reading
    QTimer* m_suggestTimer = nullptr; // the suggestion, once per turn of the event loop
    int m_tabRevision = -1; // the console's revision after the last Tab that left a word ambiguous
    QString m_tabWord;      // and that word
};

// The one window of the running launcher (set by the program entry).
extern TMainForm* MainForm;
