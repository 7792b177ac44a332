/*
 * Stands in for the system's shortcuts in a test. Creations are noted in two public vectors and
 * then passed on to the inner object when one was given. The note is made before the inner call,
 * so an attempt stays recorded even if that call fails. Removals and the folder query are passed
 * on without a record.
 */
#pragma once

#include "Shortcuts.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fake {

struct ShortcutCall
{
    std::string target, name, description;
    std::string uninstallProgram; // empty: made without the uninstall action
};

// Delegates to other shortcuts (or makes none when there are none) and remembers what was made.
class FakeShortcuts : public platform::Shortcuts
{
public:
    explicit FakeShortcuts(std::unique_ptr<platform::Shortcuts> inner = nullptr)
        : m_inner(std::move(inner))
    {
    }

    std::vector<ShortcutCall> desktopShortcuts;   // createDesktopShortcut(WithUninstall)
    std::vector<platform::MenuEntry> menuEntries; // createMenuEntry

    // With no inner object the answer is an empty string rather than an invented path.
    std::string desktopFolder() override { return m_inner ? m_inner->desktopFolder() : ""; }
    void createDesktopShortcut(const std::string& targetPath, const std::string& shortcutName,
                               const std::string& description) override
    {
        // Both desktop calls share this vector, in call order; the other method called with an
        // empty uninstallProgram would leave the same record.
        desktopShortcuts.push_back({targetPath, shortcutName, description, {}});
        if (m_inner)
            m_inner->createDesktopShortcut(targetPath, shortcutName, description);
    }
    void createDesktopShortcutWithUninstall(const std::string& targetPath,
                                            const std::string& shortcutName,
                                            const std::string& description,
                                            const std::string& uninstallProgram) override
    {
        desktopShortcuts.push_back({targetPath, shortcutName, description, uninstallProgram});
        if (m_inner)
            m_inner->createDesktopShortcutWithUninstall(targetPath, shortcutName, description,
                                                        uninstallProgram);
    }
    bool removeDesktopShortcut(const std::string& shortcutName,
                               const std::string& targetPath) override
    {
        return m_inner && m_inner->removeDesktopShortcut(shortcutName, targetPath);
    }
    bool createMenuEntry(const platform::MenuEntry& entry) override
    {
        menuEntries.push_back(entry);
        // Without an inner object the result is false: the caller sees a failed creation although
        // the entry was recorded.
        return m_inner && m_inner->createMenuEntry(entry);
    }
    bool removeMenuEntry(const platform::MenuEntry& entry) override
    {
        return m_inner && m_inner->removeMenuEntry(entry);
    }

private:
    std::unique_ptr<platform::Shortcuts> m_inner;
};

} // namespace fake
