// The wizard's install runs: the pages on the way, the bar and status line, the files, record
// and shortcut, and runs that fail or are refused leaving everything as it was.

#include "WizardRunFixture.h"

#include <QElapsedTimer>
#include <algorithm>

using kit::child;
using kit::pageName;
using namespace wizardrun;

class TestSetupRuns : public QObject, protected WizardRunFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareUser(); }
    void init() { resetFolders(); }
    void cleanup() { closeForm(); }

    void installRun_data()
    {
        QTest::addColumn<QString>("folder"); // relative to the target folder
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("shortcut");
        QTest::addColumn<QString>("folderStatus"); // after "Creating setup directory", or none
        QTest::addColumn<int>("unpackFrom");

        QTest::newRow("existing folder") << "inst" << true << true << "" << 60;
        QTest::newRow("existing folder, no shortcut") << "inst" << true << false << "" << 60;
        QTest::newRow("existing folder, trailing separator") << "inst/" << true << true << "" << 60;
        QTest::newRow("new folder")
            << "inst" << false << true << "Directory created successfully." << 60;
        QTest::newRow("parent missing")
            << "a/b/inst" << false << true << "Directory created successfully." << 60;
    }

    void installRun()
    {
        QFETCH(QString, folder);
        QFETCH(bool, exists);
        QFETCH(bool, shortcut);
        QFETCH(QString, folderStatus);
        QFETCH(int, unpackFrom);
        const QString path = at(folder);
        if (exists) {
            QVERIFY(QDir().mkpath(path));
            kit::writeFile(path + "/keep.txt", "mine");
            kit::writeFile(path + "/readme.txt", "old readme");
        }
        open();
        walkToSummary(false, path, shortcut);
        run();
        QCOMPARE(kit::reports(), QStringList());

        QStringList texts{"The installation has started", "Starting setup", "Registry update",
                          "Creating setup directory"};
        if (!folderStatus.isEmpty())
            texts << folderStatus;
        texts << "Copying files."
              << "Copying files completed."
              << "About to finish the setup";
        QCOMPARE(m_paints->texts, texts);
        QList<int> positions{0, 30, 50};
        if (unpackFrom == 60)
            positions << 60;
        positions << unpackSteps(unpackFrom) << 90;
        QCOMPARE(m_paints->positions, positions);
        checkRunPage(true);
        QCOMPARE(timer()->interval(), 4000);

        checkPayload(path, "new readme");
        // The wizard's run lists what it installed, as the command line's does.
        QVERIFY(QFileInfo(path + "/setup-manifest.txt").isFile());
        if (exists) {
            // Asked first, naming the files; the replaced one is kept and the run says so.
            QCOMPARE(m_seams.questions.size(), 1);
            QVERIFY2(m_seams.questions[0].contains("already holds 2 files"),
                     qPrintable(m_seams.questions[0]));
            QCOMPARE(kit::readFile(path + "/keep.txt"), QByteArray("mine"));
            QCOMPARE(kit::readFile(path + "/readme.txt.bak"), QByteArray("old readme"));
            QCOMPARE(m_seams.messages,
                     QStringList{"Your file readme.txt is kept as readme.txt.bak; the uninstall "
                                 "puts it back"});
        } else {
            QCOMPARE(m_seams.questions, QStringList());
        }
        std::string value;
        QVERIFY(recorded(value));
        QCOMPARE(QString::fromStdString(value), path);
        QCOMPARE(m_os.record->writes.size(), std::size_t(1));

        const QString link = desktop() + "/Tovrik Notes.desktop";
        if (shortcut) {
            QCOMPARE(m_os.shortcuts->desktopShortcuts.size(), std::size_t(1));
            // The install folder and the link target are joined as they stand.
            QCOMPARE(QString::fromStdString(m_os.shortcuts->desktopShortcuts[0].target),
                     path + "/bin/tovrik");
            QCOMPARE(m_os.shortcuts->desktopShortcuts[0].name, std::string("Tovrik Notes"));
            QCOMPARE(m_os.shortcuts->desktopShortcuts[0].description, std::string("Tovrik Notes"));
            QVERIFY(QFileInfo(link).isFile());
        } else {
            QVERIFY(m_os.shortcuts->desktopShortcuts.empty());
            QVERIFY(!QFileInfo::exists(link));
        }

        tick();
        m_form->PrevBtnClick(); // no way back from the end
        QCOMPARE(pageName(m_form.get()), QStringLiteral("FinishMessage"));
        next();
        QVERIFY(!m_form->isVisible());
        QCOMPARE(m_form->exitCode(), ExitOk);
    }

    // No SetupFiles.zip: the error report before anything is written (no record, no folder);
    // the finish page never comes, the page states the failure and Close ends the wizard.
    void installWithoutArchive()
    {
        QFile::remove(m_setupDir->filePath(QStringLiteral("SetupFiles.zip")));
        const QString path = at("inst");
        open();
        walkToSummary(false, path, true);
        run();
        const QString archive = m_setupDir->filePath(QStringLiteral("SetupFiles.zip"));
        QCOMPARE(kit::reports(), QStringList{TApplication::errorReportText(
                                     "Unable to open file \"" + archive + "\"")});
        QCOMPARE(status(), QStringLiteral("Starting setup"));
        QCOMPARE(position(), 30);
        checkFailedPage(false);
        QVERIFY(!QFileInfo::exists(path));
        std::string value;
        QVERIFY(!recorded(value));
        QVERIFY(m_os.shortcuts->desktopShortcuts.empty());
        QTest::qWait(50);
        QCOMPARE(pageName(m_form.get()), QStringLiteral("TabSetup"));
        QVERIFY(!timer()->isActive()); // no finish page later either
        next();
        QVERIFY(!m_form->isVisible());
        QCOMPARE(m_form->exitCode(), ExitRunError);
    }

    // A file of the install folder that cannot be replaced stops the run before anything is
    // written: the folder stays as it was.
    void installOverAFileThatCannotBeReplaced()
    {
        const QString path = at("inst");
        QVERIFY(QDir().mkpath(path + "/readme.txt")); // a folder where the file goes
        open();
        walkToSummary(false, path, true);
        run();
        QCOMPARE(kit::reports().size(), 1);
        QVERIFY2(kit::reports()[0].startsWith("Unable to create file \"" + path),
                 qPrintable(kit::reports()[0]));
        QVERIFY2(kit::reports()[0].contains("readme.txt"), qPrintable(kit::reports()[0]));
        QCOMPARE(status(), QStringLiteral("Copying files."));
        checkFailedPage(false);
        QVERIFY(!QFileInfo::exists(path + "/bin"));
        QCOMPARE(QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"readme.txt"});
        QVERIFY(m_os.shortcuts->desktopShortcuts.empty());
    }

    // A file another program holds stops the run before its first change. Retry, once that
    // program let go, carries the run through; Cancel leaves the folder as it was, and the page
    // says why with Close to press. Neither is an error report.
    void heldFile_data()
    {
        QTest::addColumn<bool>("retry");
        QTest::newRow("retry") << true;
        QTest::newRow("cancel") << false;
    }

    void heldFile()
    {
        QFETCH(bool, retry);
        const QString path = at("inst");
        kit::writeFile(path + "/readme.txt", "old readme");
        open();
        m_os.busyFiles->held["readme.txt"] = "Notepad";
        m_seams.retry = [this, retry] {
            m_os.busyFiles->held.clear();
            return retry;
        };
        walkToSummary(false, path, true);
        run();
        const QString refusal = QDir::toNativeSeparators(path + "/readme.txt") +
                                " is used by Notepad.\nClose it and try again.";
        QCOMPARE(m_seams.retryQuestions, QStringList{refusal});
        QCOMPARE(kit::reports(), QStringList());
        if (retry) {
            tick();
            checkPayload(path, "new readme");
            QCOMPARE(m_form->exitCode(), ExitOk);
            return;
        }
        QCOMPARE(m_form->exitCode(), ExitFileInUse);
        QCOMPARE(pageName(m_form.get()), QStringLiteral("TabSetup"));
        QCOMPARE(child<QLabel>(m_form.get(), "Tab1TitleLbl5")->text(),
                 QStringLiteral("Installation failed"));
        QVERIFY(child<QLabel>(m_form.get(), "Tab1Lbl6")->text().endsWith(refusal));
        QCOMPARE(button("NextBtn")->text(), QStringLiteral("Close"));
        QVERIFY(button("NextBtn")->isEnabled());
        QVERIFY(!timer()->isActive());
        QCOMPARE(QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"readme.txt"});
        QCOMPARE(kit::readFile(path + "/readme.txt"), QByteArray("old readme"));
        QVERIFY(m_os.shortcuts->desktopShortcuts.empty());
        std::string value;
        QVERIFY(!recorded(value));
    }

    // A damaged entry at the end of the archive, after the bar has moved on: the run is undone,
    // so the folder is as it was and the bar is back where the unpacking began, with the status
    // "Copying files." kept.
    void failedRunIsUndone_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("from");
        QTest::newRow("install into an existing folder") << false << "inst" << 60;
        QTest::newRow("install, parent missing") << false << "a/b/inst" << 60;
        QTest::newRow("update") << true << "inst" << 30;
    }

    void failedRunIsUndone()
    {
        QFETCH(bool, update);
        QFETCH(QString, folder);
        QFETCH(int, from);
        const QString path = at(folder);
        if (folder == "inst") {
            QVERIFY(QDir().mkpath(path));
            kit::writeFile(path + "/keep.txt", "mine");
            kit::writeFile(path + "/readme.txt", "old readme");
        }
        std::vector<kit::ZipEntry> entries = payload("new readme");
        entries.push_back({"zz-bad.txt", "DAMAGE-ME-0123456789", false, false});
        const QString archive =
            m_setupDir->filePath(update ? QStringLiteral("UpdateFiles.zip") : "SetupFiles.zip");
        kit::writeZip(archive, entries);
        QByteArray bytes = kit::readFile(archive);
        bytes.replace("DAMAGE-ME-0123456789", "DAMAGE-ME-0123456780");
        kit::writeFile(archive, bytes);
        if (update)
            QVERIFY(platform::createInstallRecord()->writeRecord(kKey, kValue, path.toStdString()));

        open();
        walkToSummary(update, update ? QString() : path, true);
        run();
        QCOMPARE(kit::reports(), QStringList{TApplication::errorReportText(
                                     "Invalid CRC checksum while unzipping zz-bad.txt.")});
        QCOMPARE(status(), QStringLiteral("Copying files."));
        QCOMPARE(position(), from);
        QVERIFY2(m_paints->positions.size() >= 2 && m_paints->positions.last() == from &&
                     *std::max_element(m_paints->positions.begin(), m_paints->positions.end()) >
                         from,
                 "the bar moved on during the run and came back");
        checkFailedPage(update);
        const QStringList left =
            QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (folder == "inst") {
            QCOMPARE(left, QStringList({"keep.txt", "readme.txt"}));
            QCOMPARE(kit::readFile(path + "/readme.txt"), QByteArray("old readme"));
        } else {
            QCOMPARE(left, QStringList());
        }
        QVERIFY(m_os.shortcuts->desktopShortcuts.empty());
    }

    // The finish page comes by itself 4000 ms after the run, also after an update.
    void finishPageAfterFourSeconds()
    {
        const QString installed = at("inst");
        QVERIFY(
            platform::createInstallRecord()->writeRecord(kKey, kValue, installed.toStdString()));
        kit::writeZip(m_setupDir->filePath(QStringLiteral("UpdateFiles.zip")), payload("u"));
        open();
        walkToSummary(true, QString(), false);
        run();
        QElapsedTimer clock;
        clock.start();
        checkRunPage(true);
        QTest::qWait(3500);
        QCOMPARE(pageName(m_form.get()), QStringLiteral("TabSetup"));
        QTRY_COMPARE_WITH_TIMEOUT(pageName(m_form.get()), QStringLiteral("FinishMessage"), 3000);
        QVERIFY(clock.elapsed() >= 3900);
        QCOMPARE(status(), QStringLiteral("Setup completed."));
        QCOMPARE(position(), 100);
        QVERIFY(button("NextBtn")->isEnabled());
        QVERIFY(!timer()->isActive()); // one tick only
        // Keyboard users can finish at once: Enter presses Finish.
        QCOMPARE(m_form->focusWidget(), button("NextBtn"));
        QTest::keyClick(m_form->focusWidget(), Qt::Key_Return);
        QVERIFY(!m_form->isVisible());
    }

    // Without Setup.info the wizard shows its built-in texts but stops before the run: nothing
    // is written under names the product never gave.
    void installWithoutSetupInfo()
    {
        open(QByteArray());
        walkToSummary(false, at("inst"), true);
        run();
        const QString file = m_setupDir->filePath(QStringLiteral("Setup.info"));
        QCOMPARE(kit::reports(),
                 QStringList{TApplication::errorReportText("The setup description file \"" + file +
                                                           "\" is missing or cannot be read.")});
        checkFailedPage(false);
        QVERIFY(!QFileInfo::exists(at("inst")));
        QVERIFY(m_os.record->writes.empty());
        QVERIFY(m_os.shortcuts->desktopShortcuts.empty());
    }
};

KV_SETUP_TEST_MAIN(TestSetupRuns)
#include "tst_setupruns.moc"
