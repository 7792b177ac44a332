// The launcher as a resident program: the global hotkey and what it does.
#include "ui_MainUnit.h"
#include "window/MainUnit.h"

#include "Application.h"
#include "GlobalHotkey.h"
#include "IniFile.h"
#include "resident/HotkeyText.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTextCursor>
#include <exception>

namespace {

const char* const kDefaultHotkey = "Ctrl+Alt+K";

// Where the desktop gives the program no hotkey: its own shortcut settings can run --toggle.
QString toggleHint()
{
    return QStringLiteral("; bind \"%1 --toggle\" to a key in the desktop's keyboard settings "
                          "instead (GNOME: Settings, Keyboard, View and Customize Shortcuts, "
                          "Custom Shortcuts; KDE: System Settings, Shortcuts, Add New, Command "
                          "or Script)")
        .arg(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
}

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

void TMainForm::RegisterHotkey()
{
    if (!m_services.hotkey)
        return;
    // Without a settings object (its file could not be read) the default applies.
    QString text = QLatin1String(kDefaultHotkey);
    if (SettingsIni)
        text = QString::fromStdString(SettingsIni->ReadString("system", "hotkey", kDefaultHotkey));
    text = text.trimmed();
    if (text.isEmpty())
        return; // turned off
    hotkeytext::Combination combination;
    if (!hotkeytext::parse(text, combination)) {
        log(QStringLiteral("Hotkey ") + text + QStringLiteral(" is not a key combination"), 2);
        return;
    }
    const QString name = QStringLiteral("Hotkey ") + hotkeytext::toText(combination);
    const QPointer<TMainForm> self(this);
    platform::GlobalHotkey& hotkey = *m_services.hotkey;
    // The desktop's answer to a shortcut asked of it, and its later changes.
    hotkey.setGrantHandler([self, name, &hotkey](const platform::GlobalHotkey::Grant& grant) {
        if (!self)
            return;
        self->m_hotkeyRegistered = grant.granted;
        const QString way = fromStd(hotkey.way());
        if (!grant.granted) {
            self->log(name + QStringLiteral(" is off: ") + fromStd(grant.reason) + toggleHint(), 2);
            return;
        }
        QString line = name + QStringLiteral(" through the ") + way;
        // A way the desktop does not choose a trigger for (the grab, taken when the portal
        // failed) says only what limits it.
        if (!grant.asked.empty()) {
            line += QStringLiteral(": ");
            if (grant.trigger.empty())
                line += QStringLiteral("the desktop names no trigger for it yet (set one in its "
                                       "keyboard settings)");
            else if (grant.changed)
                line +=
                    QStringLiteral("the desktop changed its trigger to ") + fromStd(grant.trigger);
            else
                line += QStringLiteral("the desktop grants ") + fromStd(grant.trigger);
            if (!grant.changed)
                line += QStringLiteral(" (asked for ") + fromStd(grant.asked) + QLatin1Char(')');
        }
        if (!grant.reason.empty())
            line += QStringLiteral("; ") + fromStd(grant.reason) + toggleHint();
        self->log(line, 1);
    });
    const auto status = hotkey.registerHotkey(combination.modifiers, combination.key, [self] {
        if (!self)
            return;
        // As any event handler: an error goes to the error report.
        try {
            self->Summon();
        } catch (const std::exception& e) {
            TApplication::reportError(QString::fromUtf8(e.what()));
        }
    });
    using Status = platform::GlobalHotkey::Status;
    m_hotkeyRegistered = status == Status::Registered;
    const QString reason = fromStd(hotkey.reason());
    switch (status) {
    case Status::Registered:
        log(name + QStringLiteral(" through the ") + fromStd(hotkey.way()) +
                (reason.isEmpty() ? QString() : QStringLiteral("; ") + reason + toggleHint()),
            1);
        break;
    case Status::Pending:
        log(name + QStringLiteral(": asking the ") + fromStd(hotkey.way()), 1);
        break;
    case Status::NoDesktop:
        break;
    case Status::Taken:
        log(name + QStringLiteral(" is taken by another program"), 2);
        break;
    case Status::UnknownKey:
        log(name + QStringLiteral(" has no key on this keyboard"), 2);
        break;
    case Status::Unavailable:
        log(name + QStringLiteral(" is off: ") +
                (reason.isEmpty() ? QStringLiteral("this desktop offers no global hotkeys")
                                  : reason) +
                toggleHint(),
            2);
        break;
    case Status::Failed:
        log(name + QStringLiteral(" could not be registered"), 2);
        break;
    }
}

void TMainForm::Summon(const platform::FocusTokens& tokens)
{
    // A minimized window comes back as it was; pressing the hotkey again changes nothing.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!isVisible())
        show();
    raise();
    activateWindow();
    if (m_services.hotkey)
        m_services.hotkey->activateWindow(static_cast<std::uintptr_t>(winId()), tokens);
    TextPanelButtonClick();
    setFocusTo(m_ui->CommandMemo);
    m_ui->CommandMemo->moveCursor(QTextCursor::End);
    m_ui->CommandMemo->ensureCursorVisible();
}

void TMainForm::Toggle(const platform::FocusTokens& tokens)
{
    if (isVisible() && !isMinimized() && isActiveWindow()) {
        hide();
        return;
    }
    Summon(tokens);
}
