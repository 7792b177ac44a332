// The console: Enter runs the last line, the built-in words, and the lookup in the clips file.
#include "ui_MainUnit.h"
#include "window/MainUnit.h"

#include "Desktop.h"
#include "IniFile.h"
#include "console/BuiltinWords.h"
#include "console/ClipArgument.h"
#include "console/LineModel.h"
#include "console/MemoLines.h"
#include "files/HistoryFile.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTextCursor>
#include <exception>
#include <memory>

namespace {

const char* const kDescription =
    "The software allows you to run internal and external commands to run programs and websites.";

} // namespace

void TMainForm::CommandMemoKeyPress(QChar& Key)
{
    if (Key != QLatin1Char('\r'))
        return;
    MemoLines console(m_ui->CommandMemo);
    // The line the user types on is the last one; an empty one runs nothing (a line above it is
    // a reply or an older command, never the next command).
    const QString command = linemodel::trimCommand(console.input());
    if (command.isEmpty()) {
        console.freshLine(true);
    } else {
        m_history.add(command);
        saveHistory();
        ExecuteCommand(command);
        // With or without a reply, the next command starts on a line of its own.
        console.freshLine();
    }
    console.settle(); // what was run stays, as its replies do
    m_ui->CommandMemo->moveCursor(QTextCursor::End);
    Key = QChar();
}

void TMainForm::saveHistory()
{
    if (!m_keepHistory)
        return;
    try {
        historyfile::write(filePath(historyfile::kFileName), m_history.entries(), links());
        m_historyWriteFailed = false;
    } catch (const std::exception& e) {
        // Up still recalls this run's commands; the console says once why the next run won't.
        if (!m_historyWriteFailed)
            reportWriteError(QString::fromUtf8(e.what()));
        m_historyWriteFailed = true;
    }
}

bool TMainForm::recallHistory(bool older)
{
    MemoLines console(m_ui->CommandMemo);
    QString line;
    if (!(older ? m_history.older(console.input(), line) : m_history.newer(line)))
        return false;
    console.setInput(line);
    m_ui->CommandMemo->ensureCursorVisible();
    return true;
}

void TMainForm::ExecuteCommand(const QString& command)
{
    log(QStringLiteral("ExecuteCommand: ") + command, 1);
    MemoLines console(m_ui->CommandMemo);
    const std::optional<builtinwords::Word> word = builtinwords::find(command);
    if (!word) {
        RunExternalCommand(command);
        // Neither a built-in word nor a clip: a program's name, or a strong suggestion.
        if (!CommandFound && !runProgramOrSuggestion(command))
            console.add(QStringLiteral("Unknown command: ") + command);
        return;
    }
    switch (*word) {
    case builtinwords::Word::Exit:
    case builtinwords::Word::Bye:
        if (ConfirmUnsavedClips())
            m_services.terminate();
        break;
    case builtinwords::Word::About:
        console.add(windowTitle());
        console.add(QLatin1String(kDescription));
        console.add(QStringLiteral("Type help for more options."));
        break;
    case builtinwords::Word::Help:
        console.add(QLatin1String(kDescription));
        console.add(QStringLiteral("The available commands are:"));
        console.add(QStringLiteral("[help] [about] [bye - Terminate Progeram] [exit - Terminate "
                                   "Progeram] [cls - Clears the screen]"));
        console.add(QStringLiteral(
            "[hi] [time - Current time] [date - Current date] [list - show extenal commands]"));
        break;
    case builtinwords::Word::Cls:
        console.clear();
        break;
    case builtinwords::Word::Hi:
        console.add(QStringLiteral("Hello there!"));
        break;
    case builtinwords::Word::Time:
        console.add(longTime(m_services.now()));
        break;
    case builtinwords::Word::Date:
        console.add(shortDate(m_services.now()));
        break;
    case builtinwords::Word::Panel:
        SidePanelButtonClick();
        break;
    case builtinwords::Word::Me:
        console.add(QStringLiteral("Pelag Norrin ") + shortDate(m_services.now()));
        QGuiApplication::clipboard()->setText(QStringLiteral("Pelag Norrin ") +
                                              shortDate(m_services.now()));
        break;
    case builtinwords::Word::List:
        console.add(QString());
        LoadIniKeysToMemo();
        break;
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
    const auto clip = [this](const QString& key) {
        return QString::fromStdString(ClipsIni->ReadString("Commands", key.toStdString(), ""));
    };
    // The command is all that follows the first ';': addresses and texts may hold ';' themselves.
    const auto commandOf = [](const QString& value) {
        const qsizetype separator = value.indexOf(QLatin1Char(';'));
        return separator < 0 ? QString() : value.mid(separator + 1);
    };
    // The whole line first (a key may hold blanks); then its first word, when that is a clip
    // that takes the rest of the line as its argument.
    QString value = clip(command);
    QString argument;
    const qsizetype blank = command.indexOf(QLatin1Char(' '));
    if (value.isEmpty() && blank > 0) {
        const QString first = clip(command.left(blank));
        if (cliparg::takesArgument(GetStrPos(first, QLatin1Char(';'), 0), commandOf(first))) {
            value = first;
            argument = command.mid(blank + 1);
        }
    }
    if (value.isEmpty())
        return;
    CommandFound = true;
    const QString type = GetStrPos(value, QLatin1Char(';'), 0);
    const QString toRun = cliparg::fill(type, commandOf(value), argument);
    log(QStringLiteral("The External Command found: External Command Type: ") + type +
            QStringLiteral(" External Command To Run: ") + toRun,
        1);
    if (type == QLatin1String("run"))
        RunExternalApplication(toRun);
    else if (type == QLatin1String("site"))
        OpenWebsite(toRun);
    else if (type == QLatin1String("text"))
        ShowTExtAndCopy(toRun);
    else {
        // A mistyped type ("Run", "text ", no ';') would otherwise do nothing, without a word.
        const QString line = QStringLiteral("Unknown clip type \"") + type +
                             QStringLiteral("\" for ") + command + QLatin1Char('.');
        log(line, 2);
        MemoLines(m_ui->CommandMemo).add(line);
    }
}

QString TMainForm::GetStrPos(const QString& Param_File, QChar Sym_Raz, int Number)
{
    try {
        QString rest = Param_File;
        QString result;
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

void TMainForm::LoadIniKeysToMemo()
{
    log(QStringLiteral("LoadIniKeysToMemo"), 1);
    MemoLines console(m_ui->CommandMemo);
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
            console.addStrings(lines);
        }
    }
    console.add(QString());
}

// ---------------------------------------------------------------------------------------------
// External actions

void TMainForm::answer(const QString& line, bool inCommand)
{
    // An answer that comes after the next command was typed goes above that line.
    if (inCommand)
        MemoLines(m_ui->CommandMemo).add(line);
    else
        MemoLines(m_ui->CommandMemo).addAboveInput(line);
}

void TMainForm::RunExternalApplication(const QString& command)
{
    log(QStringLiteral("RunExternalApplication: ") + command, 1);
    const QPointer<TMainForm> self(this);
    auto running = std::make_shared<bool>(true); // still inside this command
    const auto report = [self, command, running](const std::string& failure) {
        if (!self)
            return;
        if (failure.empty()) {
            self->stepAsideAfterRun();
            return;
        }
        // A command that cannot start says so, as an address that cannot open does.
        const QString line = QStringLiteral("Failed to run: ") + command + QStringLiteral(" (") +
                             QString::fromStdString(failure) + QLatin1Char(')');
        self->log(line, 2);
        self->answer(line, *running);
    };
    if (m_services.desktop)
        m_services.desktop->shellOpenLater(command.toStdString(), report);
    *running = false;
}

void TMainForm::OpenWebsite(const QString& command)
{
    log(QStringLiteral("OpenWebsite: ") + command, 1);
    const QPointer<TMainForm> self(this);
    auto running = std::make_shared<bool>(true); // still inside this command
    const auto report = [self, command, running](bool opened) {
        if (!self)
            return;
        const QString line =
            (opened ? QStringLiteral("Opening: ") : QStringLiteral("Failed to open: ")) + command;
        self->answer(line, *running);
        if (opened)
            self->stepAsideAfterRun();
    };
    if (m_services.desktop)
        m_services.desktop->openDocumentLater(command.toStdString(), report);
    else
        report(false);
    *running = false;
}

void TMainForm::ShowTExtAndCopy(const QString& command)
{
    log(QStringLiteral("ShowTExtAndCopy: ") + command, 1);
    MemoLines(m_ui->CommandMemo).add(command);
    QGuiApplication::clipboard()->setText(command);
}
