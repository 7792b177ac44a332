#pragma once

// The wizard window shown beside a Setup.info of the test's choice, with the recording OS layer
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
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TSetupForm> form_;
    kit::RecordingPlatform* os_ = nullptr;
    kit::Seams seams_;

    // A shown window beside the given Setup.info (kNoFile: none; kFolder: a folder of that name).
    TSetupForm* open(const QByteArray& setupInfo = kNoFile)
    {
        form_.reset();
        seams_ = kit::Seams();
        kit::reports().clear();
        dir_ = std::make_unique<QTemporaryDir>();
        if (setupInfo == kFolder)
            QDir(dir_->path()).mkdir(QStringLiteral("Setup.info"));
        else if (setupInfo != kNoFile)
            kit::writeFile(dir_->filePath(QStringLiteral("Setup.info")), setupInfo);
        form_ = kit::makeForm(dir_->path(), os_, seams_);
        form_->show();
        return form_.get();
    }

    void next()
    {
        QTest::mouseClick(kit::child<QPushButton>(form_.get(), "NextBtn"), Qt::LeftButton);
    }
    void prev()
    {
        QTest::mouseClick(kit::child<QPushButton>(form_.get(), "PrevBtn"), Qt::LeftButton);
    }
    QLineEdit* setupPath() { return kit::child<QLineEdit>(form_.get(), "SetupPath"); }
    QString text(const char* label) { return kit::child<QLabel>(form_.get(), label)->text(); }

    void closeForm()
    {
        form_.reset();
        dir_.reset();
    }
};

} // namespace formfix
