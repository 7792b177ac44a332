// A run that fails after its unpacking: setup's own files and the list as they were before, the
// unpacking undone.
#include "run/SetupRun.h"

#include "manifest/Manifest.h"
#include "run/ListCopy.h"
#include "run/OwnFileWriter.h"
#include "unzip/Unzipper.h"

#include <functional>
#include <stdexcept>

void TSetupRun::keepOwnFilesBefore()
{
    m_ownBefore.clear();
    QStringList names{QString::fromLatin1(manifest::kFileName)};
    if (!m_choices.programName.isEmpty())
        names << m_choices.programName << QStringLiteral("Setup.info");
    for (const QString& name : names) {
        OwnFileBefore before;
        before.name = name;
        before.executable = name == m_choices.programName;
        before.existed = ownfiles::isFile(m_choices.installFolder, name);
        if (name == QLatin1String(manifest::kFileName))
            before.read = before.existed && listcopy::keep(m_choices.installFolder);
        else
            before.read =
                before.existed && ownfiles::read(m_choices.installFolder, name, before.bytes);
        m_ownBefore.push_back(std::move(before));
    }
}

void TSetupRun::undoAfterUnpack()
{
    if (!m_unzipper || !m_unzipper->holdsCommitted())
        return; // the unpacking undid itself, or never began
    const QString& folder = m_choices.installFolder;
    // Best effort, each step on its own: a step that fails must not keep the others from
    // putting back what they can.
    const auto attempt = [](const std::function<void()>& what) {
        try {
            what();
        } catch (const std::exception&) {
        }
    };
    for (const OwnFileBefore& before : m_ownBefore) {
        attempt([&] {
            if (before.name == QLatin1String(manifest::kFileName) && before.existed) {
                if (before.read)
                    listcopy::putBack(folder);
                return;
            }
            std::string now;
            const bool there = ownfiles::read(folder, before.name, now);
            if (!before.existed)
                ownfiles::remove(folder, before.name);
            else if (before.read && (!there || now != before.bytes))
                ownfiles::write(folder, before.name, QByteArray::fromStdString(before.bytes),
                                before.executable);
        });
    }
    m_ownBefore.clear();
    // A file of the keep list already back at its name goes aside again, or the unpacking's
    // undo would take it for the new file there.
    for (const RunState::SetAside& aside : m_state->setAside) {
        if (aside.kind == RunState::SetAside::Keep && !ownfiles::isFile(folder, aside.backup) &&
            ownfiles::isFile(folder, aside.path))
            ownfiles::rename(folder, aside.path, aside.backup);
    }
    attempt([&] { m_unzipper->undoHeld(); });
}
