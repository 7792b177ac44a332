#pragma once

// Shared by the POSIX platform tests: each test gets its own home and config folder, and a few
// file helpers.

#include "posix/PosixPlatform.h"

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
        tmp_.reset(new QTemporaryDir);
        QVERIFY(tmp_->isValid());
        home_ = tmp_->filePath("home");
        config_ = tmp_->filePath("config");
        QVERIFY(QDir().mkpath(home_));
        QVERIFY(QDir().mkpath(config_));
        qputenv("HOME", QFile::encodeName(home_));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_));
        qunsetenv("XDG_DESKTOP_DIR");
    }

    QScopedPointer<QTemporaryDir> tmp_;
    QString home_;
    QString config_;
    QString store() const { return config_ + "/kestrovane-setup/install-records.ini"; }
};
