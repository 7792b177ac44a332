// The clips file: the editor's load and save, and the lookup's copy, both kept in step with
// changes that other programs make to the file.
#include "ui_MainUnit.h"
#include "window/MainUnit.h"

#include "Application.h"
#include "IniFile.h"
#include "TextFile.h"
#include "console/MemoLines.h"
#include "files/PrivateFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <exception>

namespace {

const char* const kClipsFile = "Kestrovane.clip";
const char* const kUnsavedFile = "Kestrovane.clip.unsaved";

// The file as it is now; none when it is missing or cannot be read.
std::optional<std::string> readIfThere(const std::string& path, textfile::Links links)
{
    try {
        return textfile::readBytes(path, links);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// What tells a change without reading the file: its size and times.
QString fileStamp(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    return QString::number(info.size()) + QLatin1Char('/') +
           QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('/') +
           QString::number(info.metadataChangeTime().toMSecsSinceEpoch());
}

// Qt looks for a word boundary afresh for every screen line of a long run without a blank,
// which takes about a minute over a megabyte; a text holding such a run wraps anywhere instead.
// Wrapping is display only, so the file is the same either way.
QTextOption::WrapMode wrapModeFor(const QString& text)
{
    constexpr qsizetype kLongestRun = 1000;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongestRun)
            return QTextOption::WrapAnywhere;
    }
    return QTextOption::WrapAtWordBoundaryOrAnywhere;
}

} // namespace

void TMainForm::ensureClipsEditor()
{
    if (m_clipsEditorPending)
        LoadClipsFromFile();
}

void TMainForm::LoadClipsFromFile()
{
    m_clipsEditorPending = false;
    log(QStringLiteral("LoadClipsFromFile"), 1);
    const QString path = filePath(kClipsFile);
    std::string bytes;
    try {
        bytes = textfile::readBytes(path.toStdString(), links());
    } catch (const std::exception& e) {
        // No box that stops the start: a missing file is an empty one, made by the first save;
        // one that cannot be read is one Error line. The editor starts empty either way.
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            MemoLines(m_ui->CommandMemo)
                .addAboveInput(QStringLiteral("No clips file yet: the clip editor saves it as ") +
                               QDir::toNativeSeparators(path));
        else
            reportWriteError(QString::fromUtf8(e.what()));
        m_ui->ClipMemo->setPlainText(QString());
        m_ui->ClipMemo->document()->setModified(false);
        m_clipsEditorBase.reset();
        return;
    }
    // Read as the INI reader reads it; the memo's lines all end in a break, as a string list
    // gives its text: an empty last line survives the next save.
    const QString text = m_clipText.read(bytes);
    m_ui->ClipMemo->setWordWrapMode(wrapModeFor(text));
    m_ui->ClipMemo->setPlainText(text);
    m_ui->ClipMemo->document()->setModified(false);
    m_clipsEditorBase = bytes;
}

void TMainForm::reloadClipsIni()
{
    const std::string path = filePath(kClipsFile).toStdString();
    const std::optional<std::string> bytes = readIfThere(path, links());
    try {
        ClipsIni = std::make_unique<TIniFile>(path, links());
        m_clipsIniBase = bytes;
        if (m_shownOnce)
            rebuildCandidates(); // the suggestion knows the new keys
    } catch (const std::exception&) {
        // The clips read before stay in use.
        log(QStringLiteral("Error loading Kestrovane.clip"), 2);
    }
}

void TMainForm::watchClipsFile()
{
    if (m_clipsWatcher)
        return;
    m_clipsStamp = fileStamp(filePath(kClipsFile));
    m_clipsCheck = new QTimer(this);
    m_clipsCheck->setSingleShot(true);
    m_clipsCheck->setInterval(100);
    connect(m_clipsCheck, &QTimer::timeout, this, [this] {
        try {
            ClipsFileChanged();
        } catch (const std::exception& e) {
            TApplication::reportError(QString::fromUtf8(e.what()));
        }
    });
    m_clipsWatcher = new QFileSystemWatcher(this);
    // The folder too: a program that saves by renaming a new file over the old one, or that
    // deletes and creates it, leaves a watch on the file itself behind.
    m_clipsWatcher->addPath(AppPath);
    if (QFileInfo::exists(filePath(kClipsFile)))
        m_clipsWatcher->addPath(filePath(kClipsFile));
    // Not restarted by further events: the log beside it changes all the time.
    const auto later = [this] {
        if (!m_clipsCheck->isActive())
            m_clipsCheck->start();
    };
    connect(m_clipsWatcher, &QFileSystemWatcher::fileChanged, this, later);
    connect(m_clipsWatcher, &QFileSystemWatcher::directoryChanged, this, later);
}

void TMainForm::ClipsFileChanged()
{
    const QString file = filePath(kClipsFile);
    if (m_clipsWatcher && !m_clipsWatcher->files().contains(file) && QFileInfo::exists(file))
        m_clipsWatcher->addPath(file);
    const QString stamp = fileStamp(file);
    if (stamp == m_clipsStamp)
        return; // another file of the folder (the log) changed
    m_clipsStamp = stamp;
    const std::optional<std::string> bytes = readIfThere(file.toStdString(), links());
    if (bytes != m_clipsIniBase)
        reloadClipsIni();
    // The editor follows while it holds nothing of the user's; otherwise Save asks.
    if (bytes && !m_clipsEditorPending && bytes != m_clipsEditorBase &&
        !m_ui->ClipMemo->document()->isModified())
        LoadClipsFromFile();
}

bool TMainForm::SaveClipButtonClick()
{
    ensureClipsEditor();
    log(QStringLiteral("SaveClipButtonClick"), 1);
    const std::string path = filePath(kClipsFile).toStdString();
    // The raw text keeps every character as typed (no-break spaces included). A save that would
    // change bytes the user did not touch is refused before anything is written.
    std::string bytes;
    try {
        bytes = m_clipText.bytesFor(m_ui->ClipMemo->document()->toRawText(), path);
    } catch (const std::exception& e) {
        // Refused before anything is written: the editor keeps the user's text.
        reportWriteError(QString::fromUtf8(e.what()));
        return false;
    }
    if (readIfThere(path, links()) != m_clipsEditorBase) {
        const Answer answer = ask(
            QStringLiteral("Kestrovane.clip was changed by another program after the clip editor "
                           "read it.\n\nOverwrite it with the editor's text, or reload it into "
                           "the editor (the editor's changes are lost)?"),
            {Answer::Overwrite, Answer::Reload, Answer::Cancel});
        if (answer == Answer::Reload) {
            reloadClipsIni();
            LoadClipsFromFile();
            return false;
        }
        if (answer != Answer::Overwrite)
            return false;
    }
    try {
        privatefile::makeIfMissing(QString::fromStdString(path), links());
        textfile::writeBytes(path, bytes, textfile::Flush::Durable, links());
    } catch (const std::exception& e) {
        // The file and the clips in use stay as they were; the editor keeps the user's text.
        reportWriteError(QString::fromUtf8(e.what()));
        return false;
    }
    m_clipsStamp = fileStamp(filePath(kClipsFile));
    reloadClipsIni();
    LoadClipsFromFile();
    return true;
}

bool TMainForm::ConfirmUnsavedClips()
{
    if (m_clipsEditorPending || !m_ui->ClipMemo->document()->isModified())
        return true;
    switch (ask(QStringLiteral("The clip editor holds changes that are not saved."),
                {Answer::Save, Answer::Discard, Answer::Cancel})) {
    case Answer::Save:
        try {
            return SaveClipButtonClick();
        } catch (const std::exception& e) {
            TApplication::reportError(QString::fromUtf8(e.what()));
            return false;
        }
    case Answer::Discard:
        return true;
    default:
        return false;
    }
}

TMainForm::Answer TMainForm::ask(const QString& text, const std::vector<Answer>& choices)
{
    if (m_services.ask)
        return m_services.ask(text, choices);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Kestrovane"), text, QMessageBox::NoButton,
                    this);
    std::vector<std::pair<QAbstractButton*, Answer>> buttons;
    for (const Answer choice : choices) {
        QAbstractButton* button = nullptr;
        switch (choice) {
        case Answer::Save:
            button = box.addButton(QMessageBox::Save);
            break;
        case Answer::Discard:
            button = box.addButton(QMessageBox::Discard);
            break;
        case Answer::Cancel:
            button = box.addButton(QMessageBox::Cancel);
            break;
        case Answer::Overwrite:
            button = box.addButton(QStringLiteral("Overwrite"), QMessageBox::AcceptRole);
            break;
        case Answer::Reload:
            button = box.addButton(QStringLiteral("Reload"), QMessageBox::DestructiveRole);
            break;
        }
        buttons.emplace_back(button, choice);
    }
    box.exec();
    for (const auto& [button, choice] : buttons)
        if (box.clickedButton() == button)
            return choice;
    return Answer::Cancel;
}

void TMainForm::EndSession()
{
    log(QStringLiteral("EndSession"), 1);
    QTextDocument* editor = m_ui->ClipMemo->document();
    if (editor->isModified()) {
        try {
            privatefile::makeIfMissing(filePath(kUnsavedFile), links());
            textfile::writeBytes(filePath(kUnsavedFile).toStdString(),
                                 editor->toPlainText().toUtf8().toStdString(),
                                 textfile::Flush::Durable, links());
            editor->setModified(false); // kept: the close asks nothing
        } catch (const std::exception& e) {
            log(QString::fromUtf8(e.what()), 2);
            editor->setModified(false); // the end goes on; nothing more can be done now
        }
    }
    close();
    // The system may end the process as soon as the session's end is answered (Windows does
    // after WM_ENDSESSION): the end line cannot wait for the destructor.
    logEnd();
}

void TMainForm::reportUnsavedFromEarlierRun()
{
    const QString path = filePath(kUnsavedFile);
    if (!QFileInfo::exists(path))
        return;
    const QString line = QStringLiteral("Unsaved clip editor text of an earlier run is in ") +
                         QDir::toNativeSeparators(path);
    log(line, 1);
    MemoLines(m_ui->CommandMemo).addAboveInput(line);
}
