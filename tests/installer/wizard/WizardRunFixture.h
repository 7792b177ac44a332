#pragma once

// The wizard's runs against the real OS layer in temporary home, configuration and desktop
// folders: a payload archive beside the installer, the window walked to its run, and what the
// bar and status line showed. The install and update tests share it.
#include "SetupTestKit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

namespace wizardrun {

inline const QByteArray kSetupInfo("[General]\r\nAppName=Tovrik Notes\r\nCompanyName=Lunebrook\r\n"
                                   "[Shortcut]\r\nLinkName=/bin/tovrik\r\n");
inline const std::string kKey = "\\SOFTWARE\\Lunebrook\\Tovrik Notes";
inline const std::string kValue = "Tovrik NotesSetupPath";

inline std::vector<kit::ZipEntry> payload(const QByteArray& readme)
{
    QByteArray big;
    for (int i = 0; big.size() < 64 * 1024; ++i)
        big += "line " + QByteArray::number(i) + " of the notes\n";
    return {{"bin/", {}, false, true},
            {"bin/tovrik", "#!/bin/sh\necho tovrik\n", true, false},
            {"readme.txt", readme, false, false},
            {"data/empty.txt", {}, true, false},
            {"data/notes/long.txt", big, true, false}};
}
inline const int kEntries = 5;

// The bar's positions while unpacking moves it from `from` to 80, entry by entry.
inline QList<int> unpackSteps(int from)
{
    QList<int> steps;
    for (int done = 1; done <= kEntries; ++done) {
        const int p = from + (80 - from) * done / kEntries;
        if (steps.isEmpty() || steps.last() != p)
            steps << p;
    }
    return steps;
}

inline bool recorded(std::string& value)
{
    return platform::createInstallRecord()->readRecord(kKey, kValue, value);
}

class WizardRunFixture
{
protected:
    QTemporaryDir m_root;                      // home, configuration and desktop of the user
    std::unique_ptr<QTemporaryDir> m_setupDir; // the installer's own folder
    std::unique_ptr<QTemporaryDir> m_target;   // where installs go
    std::unique_ptr<TSetupForm> m_form;
    std::unique_ptr<kit::PaintLog> m_paints;
    kit::FakeOs m_os;
    kit::Seams m_seams;

    QString desktop() const { return m_root.filePath(QStringLiteral("Desktop")); }
    QString at(const QString& relative) const { return m_target->filePath(relative); }

    TSetupForm* open(const QByteArray& setupInfo = kSetupInfo)
    {
        m_paints.reset();
        m_form.reset();
        m_seams = kit::Seams();
        m_form = kit::makeForm(m_setupDir->path(), m_os, m_seams, true);
        if (!setupInfo.isNull())
            kit::writeFile(m_setupDir->filePath(QStringLiteral("Setup.info")), setupInfo);
        m_form->show();
        // Painting needs a window on screen; the program's is there long before a run.
        if (!QTest::qWaitForWindowExposed(m_form.get()))
            qFatal("the window was never exposed");
        return m_form.get();
    }

    QPushButton* button(const char* name) { return kit::child<QPushButton>(m_form.get(), name); }
    QString status() { return kit::child<QLabel>(m_form.get(), "SetupProgressBarLbl")->text(); }
    int position() { return kit::child<QProgressBar>(m_form.get(), "SetupProgressBar")->value(); }
    QTimer* timer() { return m_form->findChild<QTimer*>(QStringLiteral("Timer")); }
    void next() { QTest::mouseClick(button("NextBtn"), Qt::LeftButton); }

    // Walks the wizard to the summary with the given choices; an empty folder keeps the one
    // the wizard offers.
    void walkToSummary(bool update, const QString& folder, bool shortcut)
    {
        next();
        kit::child<QRadioButton>(m_form.get(), update ? "UpdateRB" : "SetupRB")->setChecked(true);
        next();
        QCOMPARE(kit::pageName(m_form.get()), QStringLiteral("Tab3"));
        if (!folder.isEmpty())
            kit::child<QLineEdit>(m_form.get(), "SetupPath")->setText(folder);
        next();
        kit::child<QCheckBox>(m_form.get(), "ShortCutCB")->setChecked(shortcut);
        next();
        QCOMPARE(kit::pageName(m_form.get()), QStringLiteral("Tab5"));
    }

    // Next on the summary: the run, inside the click.
    void run()
    {
        m_paints = std::make_unique<kit::PaintLog>(
            kit::child<QLabel>(m_form.get(), "SetupProgressBarLbl"),
            kit::child<QProgressBar>(m_form.get(), "SetupProgressBar"));
        kit::reports().clear();
        next();
    }

    // The state a run leaves while it waits for, or instead of, the finish page.
    void checkRunPage(bool timerArmed)
    {
        QCOMPARE(kit::pageName(m_form.get()), QStringLiteral("TabSetup"));
        QCOMPARE(button("NextBtn")->text(), QStringLiteral("Finish"));
        QVERIFY(!button("NextBtn")->isEnabled());
        QVERIFY(!button("CancelBtn")->isVisible());
        QVERIFY(!button("PrevBtn")->isVisible());
        QCOMPARE(timer()->isActive(), timerArmed);
    }

    // After a failed run the page says so, with the error, and Close is there to press.
    void checkFailedPage(bool update)
    {
        QCOMPARE(kit::pageName(m_form.get()), QStringLiteral("TabSetup"));
        QCOMPARE(kit::child<QLabel>(m_form.get(), "Tab1TitleLbl5")->text(),
                 update ? QStringLiteral("Update failed") : QStringLiteral("Installation failed"));
        const QString body = kit::child<QLabel>(m_form.get(), "Tab1Lbl6")->text();
        QVERIFY2(!kit::reports().isEmpty() &&
                     kit::reports().constFirst().startsWith(body.section(QLatin1Char('\n'), 1)),
                 qPrintable(body));
        QCOMPARE(button("NextBtn")->text(), QStringLiteral("Close"));
        QVERIFY(button("NextBtn")->isEnabled());
        QVERIFY(!button("PrevBtn")->isVisible());
        QVERIFY(!timer()->isActive());
    }

    // The tick, without waiting for it.
    void tick()
    {
        QVERIFY(timer()->isActive());
        timer()->stop();
        m_form->TimerTimer();
        QCOMPARE(status(), QStringLiteral("Setup completed."));
        QCOMPARE(position(), 100);
        QCOMPARE(kit::pageName(m_form.get()), QStringLiteral("FinishMessage"));
        QVERIFY(button("NextBtn")->isEnabled());
        QCOMPARE(button("NextBtn")->text(), QStringLiteral("Finish"));
        QVERIFY(!button("CancelBtn")->isVisible());
        QVERIFY(!button("PrevBtn")->isVisible());
    }

    void checkPayload(const QString& folder, const QByteArray& readme)
    {
        QCOMPARE(kit::readFile(folder + "/bin/tovrik"), QByteArray("#!/bin/sh\necho tovrik\n"));
        QCOMPARE(kit::readFile(folder + "/readme.txt"), readme);
        QVERIFY(QFileInfo(folder + "/data/empty.txt").isFile());
        QCOMPARE(QFileInfo(folder + "/data/notes/long.txt").size() >= 64 * 1024, true);
    }

    // A whole clean install into the folder, through to the finish page.
    void install(const QString& folder)
    {
        open();
        walkToSummary(false, folder, true);
        run();
        QVERIFY(kit::reports().isEmpty());
        tick();
    }

    // Once per test program: the OS layer's folders point into the temporary root.
    void prepareUser()
    {
        QVERIFY(m_root.isValid());
        const QString home = m_root.filePath(QStringLiteral("home"));
        const QString config = m_root.filePath(QStringLiteral("config"));
        QVERIFY(QDir().mkpath(home) && QDir().mkpath(config) && QDir().mkpath(desktop()));
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
        qputenv("XDG_DESKTOP_DIR", QFile::encodeName(desktop()));
        kit::writeFile(config + "/user-dirs.dirs",
                       "XDG_DESKTOP_DIR=\"" + QFile::encodeName(desktop()) + "\"\n");
    }

    // Before each test: a fresh installer folder with its archive, no record, no shortcut.
    void resetFolders()
    {
        m_setupDir = std::make_unique<QTemporaryDir>();
        m_target = std::make_unique<QTemporaryDir>();
        QDir(m_root.filePath(QStringLiteral("config/kestrovane-setup"))).removeRecursively();
        QDir(desktop()).removeRecursively();
        QDir().mkpath(desktop());
        kit::writeZip(m_setupDir->filePath(QStringLiteral("SetupFiles.zip")),
                      payload("new readme"));
    }

    void closeForm()
    {
        m_paints.reset();
        m_form.reset();
    }
};

} // namespace wizardrun
