// Completion of the console's last line.
#include "ui_MainUnit.h"
#include "window/MainUnit.h"

#include "IniFile.h"
#include "console/BuiltinWords.h"
#include "console/ClipArgument.h"
#include "console/Completion.h"
#include "console/MemoLines.h"

#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

QStringList TMainForm::completionClipKeys() const
{
    QStringList words;
    if (!ClipsIni)
        return words;
    // The words the lookup would find: keys of [Commands] with a value, from the loaded index.
    std::vector<std::string> keys;
    ClipsIni->ReadSection("Commands", keys);
    for (const std::string& key : keys) {
        if (key.empty() || key[0] == ';' || ClipsIni->ReadString("Commands", key, "").empty())
            continue;
        words.append(QString::fromStdString(key));
    }
    return words;
}

QStringList TMainForm::completionWords() const
{
    // Built-in words and clips first: they win where a program has the same name.
    QStringList words = builtinwords::names() + completionClipKeys();
    for (const Program& program : m_programs)
        words.append(program.name);
    return words;
}

QStringList TMainForm::tabList(const QString& typed, const QStringList& matches) const
{
    // Ranked as the suggestion ranks them, at most 20, each marked with what it is.
    constexpr std::size_t kLongest = 20;
    QStringList lines;
    QSet<QString> wanted;
    for (const QString& m : matches)
        wanted.insert(m);
    for (const ranking::Match& match :
         ranking::rank(typed, m_candidates, m_uses, m_services.now())) {
        const ranking::Candidate& c = m_candidates[match.index];
        if (!wanted.remove(c.name))
            continue;
        const char* kind = c.kind == ranking::Kind::Builtin ? " (word)"
                           : c.kind == ranking::Kind::Clip  ? " (clip)"
                                                            : " (program)";
        lines << c.name + QLatin1String(kind);
        if (std::size_t(lines.size()) == kLongest)
            return lines;
    }
    // Whatever the ranking does not know (the candidates are being rebuilt): as matched.
    for (const QString& m : matches) {
        if (wanted.contains(m) && std::size_t(lines.size()) < kLongest)
            lines << m;
    }
    return lines;
}

bool TMainForm::takesArgument(const QString& key) const
{
    if (!ClipsIni)
        return false;
    const QString value =
        QString::fromStdString(ClipsIni->ReadString("Commands", key.toStdString(), ""));
    const qsizetype separator = value.indexOf(QLatin1Char(';'));
    return separator > 0 && cliparg::takesArgument(value.left(separator), value.mid(separator + 1));
}

void TMainForm::CommandMemoTab()
{
    QTextDocument* document = m_ui->CommandMemo->document();
    const MemoLines console(m_ui->CommandMemo);
    QTextCursor cursor(document);
    const QString text = console.input();
    // The typed word, without the blanks before it (Enter drops them too).
    qsizetype lead = 0;
    while (lead < text.size() && text.at(lead).unicode() <= 0x20)
        ++lead;
    const QString typed = text.mid(lead);
    const bool again = m_tabRevision == document->revision() && m_tabWord == typed;
    const completion::Step step = completion::complete(typed, completionWords(), again);
    switch (step.kind) {
    case completion::Step::Nothing:
        break;
    case completion::Step::Replace: {
        cursor.setPosition(console.inputPosition() + int(lead));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        // A clip that takes an argument: the blank before it, so that typing goes on there.
        QString word = step.word;
        if (!step.ambiguous() && takesArgument(word))
            word += QLatin1Char(' ');
        cursor.insertText(word);
        break;
    }
    case completion::Step::List:
        // The list is the program's output: it cannot be undone, and the word comes back below
        // it for the next Tab.
        MemoLines(m_ui->CommandMemo)
            .write(QLatin1Char('\n') + tabList(typed, step.matches).join(QLatin1Char('\n')) +
                   QLatin1Char('\n') + typed);
        break;
    }
    m_ui->CommandMemo->moveCursor(QTextCursor::End);
    m_ui->CommandMemo->ensureCursorVisible();
    if (step.ambiguous()) {
        m_tabRevision = document->revision();
        m_tabWord = step.kind == completion::Step::Replace ? step.word : typed;
    } else {
        m_tabRevision = -1;
        m_tabWord.clear();
    }
}
