// The launcher as a resident program: the global hotkey and what it does.
#include "ui_MainUnit.h"
#include "window/MainUnit.h"

#include "Application.h"
#include "GlobalHotkey.h"
#include "IniFile.h"
#include "resident/HotkeyText.h"

#include <QPointer>
#include <QTextCursor>
#include <exception>

namespace {

const char* const kDefaultHotkey = "Ctrl+Alt+K";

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
    const QString name = hotkeytext::toText(combination);
    const QPointer<TMainForm> self(this);
    const auto status =
        m_services.hotkey->registerHotkey(combination.modifiers, combination.key, [self] {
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
    switch (status) {
    case Status::Registered:
    case Status::NoDesktop:
        break;
    case Status::Taken:
        log(QStringLiteral("Hotkey ") + name + QStringLiteral(" is taken by another program"), 2);
        break;
    case Status::UnknownKey:
        log(QStringLiteral("Hotkey ") + name + QStringLiteral(" has no key on this keyboard"), 2);
        break;
    case Status::Unavailable:
        log(QStringLiteral("Hotkey ") + name +
                QStringLiteral(" is off: global hotkeys are not available on Wayland"),
            2);
        break;
    case Status::Failed:
        log(QStringLiteral("Hotkey ") + name + QStringLiteral(" could not be registered"), 2);
        break;
    }
}

void TMainForm::Summon()
{
    // A minimized window comes back as it was; pressing the hotkey again changes nothing.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!isVisible())
        show();
    raise();
    activateWindow();
    if (m_services.hotkey)
        m_services.hotkey->activateWindow(static_cast<std::uintptr_t>(winId()));
    TextPanelButtonClick();
    setFocusTo(m_ui->CommandMemo);
    m_ui->CommandMemo->moveCursor(QTextCursor::End);
    m_ui->CommandMemo->ensureCursorVisible();
}

void TMainForm::Toggle()
{
    if (isVisible() && !isMinimized() && isActiveWindow()) {
        hide();
        return;
    }
    Summon();
}
