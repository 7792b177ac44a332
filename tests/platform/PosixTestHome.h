#pragma once

// Shared by the POSIX platform tests: each test gets its own home and config folder, and a few
// file helpers.

#include "Desktop.h"
#include "InstallRecord.h"
#include "ProgramList.h"
#include "Shortcuts.h"
#include "posix/DesktopEntry.h"
#include "posix/OpenDecision.h"
#include "posix/RecordStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>
#include <sys/stat.h>

namespace posixtest {

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline mode_t modeOf(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Runs a call that must throw std::runtime_error; returns its message.
template <class F> QString thrownMessage(F f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<nothing thrown>");
}

} // namespace posixtest

// The test classes' base: each one's init() calls makeHome().
class PosixHomeTest : public QObject
{
protected:
    // Every test gets its own home and config folder.
    void makeHome()
    {
        m_tmp.reset(new QTemporaryDir);
        QVERIFY(m_tmp->isValid());
        m_home = m_tmp->filePath("home");
        m_config = m_tmp->filePath("config");
        QVERIFY(QDir().mkpath(m_home));
        QVERIFY(QDir().mkpath(m_config));
        qputenv("HOME", QFile::encodeName(m_home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config));
        qunsetenv("XDG_DESKTOP_DIR");
    }

    QScopedPointer<QTemporaryDir> m_tmp;
    QString m_home;
    QString m_config;
    QString store() const { return m_config + "/kestrovane-setup/install-records.ini"; }
};
