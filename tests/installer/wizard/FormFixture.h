#pragma once

// The wizard window shown beside a Setup.info of the test's choice, with recording OS fakes
// and the seams; the form and navigation tests share it.
#include "SetupTestKit.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace formfix {

inline const QByteArray kNoFile = QByteArrayLiteral("<no file>");
inline const QByteArray kFolder = QByteArrayLiteral("<folder>");
inline const QString kCrLf = QStringLiteral("\r\n");

inline QString home()
{
    return QDir::toNativeSeparators(QDir::homePath());
}

inline QString introduction(const QString& app)
{
    return QStringLiteral("The purpose of this process is to install or update a version, of ") +
           app + QStringLiteral(" software on this computer.") + kCrLf + kCrLf +
           QStringLiteral("Tap the \"Next\" button to start the process.");
}

class FormFixture
{
protected:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TSetupForm> m_form;
    kit::FakeOs m_os;
    kit::Seams m_seams;

    // A shown window beside the given Setup.info (kNoFile: none; kFolder: a folder of that name).
    TSetupForm* open(const QByteArray& setupInfo = kNoFile)
    {
        m_form.reset();
        m_seams = kit::Seams();
        kit::reports().clear();
        m_dir = std::make_unique<QTemporaryDir>();
        if (setupInfo == kFolder)
            QDir(m_dir->path()).mkdir(QStringLiteral("Setup.info"));
        else if (setupInfo != kNoFile)
            kit::writeFile(m_dir->filePath(QStringLiteral("Setup.info")), setupInfo);
        m_form = kit::makeForm(m_dir->path(), m_os, m_seams);
        m_form->show();
        return m_form.get();
    }

    void next()
    {
        QTest::mouseClick(kit::child<QPushButton>(m_form.get(), "NextBtn"), Qt::LeftButton);
    }
    void prev()
    {
        QTest::mouseClick(kit::child<QPushButton>(m_form.get(), "PrevBtn"), Qt::LeftButton);
    }
    QLineEdit* setupPath() { return kit::child<QLineEdit>(m_form.get(), "SetupPath"); }
    QString text(const char* label) { return kit::child<QLabel>(m_form.get(), label)->text(); }

    void closeForm()
    {
        m_form.reset();
        m_dir.reset();
    }
};

} // namespace formfix
