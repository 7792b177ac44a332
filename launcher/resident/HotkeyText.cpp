/*
 * Converts between a hotkey's written form and its modifier bits and key number. Modifiers are
 * translated one by one in both directions, while the key number passes through unchanged, which
 * is what the assertions below protect. Parsing fills the result only once its checks have passed.
 */
#include "resident/HotkeyText.h"

#include "GlobalHotkey.h"

#include <QKeySequence>

namespace hotkeytext {

// The OS layer numbers keys as Qt does.
static_assert(platform::hotkeykey::Escape == Qt::Key_Escape);
static_assert(platform::hotkeykey::Print == Qt::Key_Print);
static_assert(platform::hotkeykey::PageDown == Qt::Key_PageDown);
static_assert(platform::hotkeykey::F1 == Qt::Key_F1 && platform::hotkeykey::F24 == Qt::Key_F24);

namespace {

// The gap from 0x7f to 0x9f holds control characters. Modifier keys such as Key_Shift lie outside
// these ranges, which is how a modifier alone is turned down.
bool knownKey(int key)
{
    if ((key >= 0x20 && key <= 0x7e) || (key >= 0xa0 && key <= 0xff))
        return true;
    return key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backspace ||
           key == Qt::Key_Return || key == Qt::Key_Enter ||
           (key >= Qt::Key_Insert && key <= Qt::Key_Print) ||
           (key >= Qt::Key_Home && key <= Qt::Key_PageDown) ||
           (key >= Qt::Key_F1 && key <= Qt::Key_F24);
}

} // namespace

bool parse(const QString& text, Combination& combination)
{
    const QKeySequence sequence =
        QKeySequence::fromString(text.trimmed(), QKeySequence::PortableText);
    // Empty text gives 0 combinations, "Ctrl+K, Ctrl+L" gives 2.
    if (sequence.count() != 1)
        return false;
    const QKeyCombination c = sequence[0];
    const int key = c.key();
    if (!knownKey(key))
        return false;
    const Qt::KeyboardModifiers mods = c.keyboardModifiers();
    // A modifier with no counterpart here, such as the keypad's, fails the whole text instead of
    // being dropped silently.
    if (mods & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Nothing fails from here on, so a false return leaves the caller's value untouched.
    // "ctrl+alt+k" gives key 0x4b with the Ctrl and Alt bits, which toText spells "Ctrl+Alt+K".
    combination.key = key;
    combination.modifiers = 0;
    if (mods & Qt::ShiftModifier)
        combination.modifiers |= platform::HotkeyShift;
    if (mods & Qt::ControlModifier)
        combination.modifiers |= platform::HotkeyCtrl;
    if (mods & Qt::AltModifier)
        combination.modifiers |= platform::HotkeyAlt;
    if (mods & Qt::MetaModifier)
        combination.modifiers |= platform::HotkeyMeta;
    return true;
}

QString toText(const Combination& combination)
{
    Qt::KeyboardModifiers mods;
    if (combination.modifiers & platform::HotkeyShift)
        mods |= Qt::ShiftModifier;
    if (combination.modifiers & platform::HotkeyCtrl)
        mods |= Qt::ControlModifier;
    if (combination.modifiers & platform::HotkeyAlt)
        mods |= Qt::AltModifier;
    if (combination.modifiers & platform::HotkeyMeta)
        mods |= Qt::MetaModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(combination.key)))
        .toString(QKeySequence::PortableText);
}

} // namespace hotkeytext
