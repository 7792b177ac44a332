// Install and update runs end to end in the window: real archives, the real OS layer on
// temporary home, configuration and desktop folders, the steps as they are painted.

#include "SetupTestKit.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

using kit::child;
using kit::pageName;

namespace {
const QByteArray kSetupInfo("[General]\r\nAppName=Tovrik Notes\r\nCompanyName=Lunebrook\r\n"
                            "[Shortcut]\r\nLinkName=/bin/tovrik\r\n");
const std::string kKey = "\\SOFTWARE\\Lunebrook\\Tovrik Notes";
const std::string kValue = "Tovrik NotesSetupPath";

std::vector<kit::ZipEntry> payload(const QByteArray& readme)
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
const int kEntries = 5;

// The bar's positions while unpacking moves it from `from` to 80, entry by entry.
QList<int> unpackSteps(int from)
{
    QList<int> steps;
    for (int done = 1; done <= kEntries; ++done) {
        const int p = from + (80 - from) * done / kEntries;
        if (steps.isEmpty() || steps.last() != p)
            steps << p;
    }
    return steps;
}

bool recorded(std::string& value)
{
    return platform::createPlatform()->readRecord(kKey, kValue, value);
}
} // namespace

class TestSetupRuns : public QObject
{
    Q_OBJECT

    QTemporaryDir root_;                      // home, configuration and desktop of the user
    std::unique_ptr<QTemporaryDir> setupDir_; // the installer's own folder
    std::unique_ptr<QTemporaryDir> target_;   // where installs go
    std::unique_ptr<TSetupForm> form_;
    std::unique_ptr<kit::PaintLog> paints_;
    kit::RecordingPlatform* os_ = nullptr;
    kit::Seams seams_;

    QString desktop() const { return root_.filePath(QStringLiteral("Desktop")); }
    QString at(const QString& relative) const { return target_->filePath(relative); }

    TSetupForm* open(const QByteArray& setupInfo = kSetupInfo)
    {
        paints_.reset();
        form_.reset();
        seams_ = kit::Seams();
        form_ = kit::makeForm(setupDir_->path(), os_, seams_, platform::createPlatform());
        if (!setupInfo.isNull())
            kit::writeFile(setupDir_->filePath(QStringLiteral("Setup.info")), setupInfo);
        form_->show();
        // Painting needs a window on screen; the program's is there long before a run.
        if (!QTest::qWaitForWindowExposed(form_.get()))
            qFatal("the window was never exposed");
        return form_.get();
    }

    QPushButton* button(const char* name) { return child<QPushButton>(form_.get(), name); }
    QString status() { return child<QLabel>(form_.get(), "SetupProgressBarLbl")->text(); }
    int position() { return child<QProgressBar>(form_.get(), "SetupProgressBar")->value(); }
    QTimer* timer() { return form_->findChild<QTimer*>(QStringLiteral("Timer")); }
    void next() { QTest::mouseClick(button("NextBtn"), Qt::LeftButton); }

    // Walks the wizard to the summary with the given choices; an empty folder keeps the one
    // the wizard offers.
    void walkToSummary(bool update, const QString& folder, bool shortcut)
    {
        next();
        child<QRadioButton>(form_.get(), update ? "UpdateRB" : "SetupRB")->setChecked(true);
        next();
        QCOMPARE(pageName(form_.get()), QStringLiteral("Tab3"));
        if (!folder.isEmpty())
            child<QLineEdit>(form_.get(), "SetupPath")->setText(folder);
        next();
        child<QCheckBox>(form_.get(), "ShortCutCB")->setChecked(shortcut);
        next();
        QCOMPARE(pageName(form_.get()), QStringLiteral("Tab5"));
    }

    // Next on the summary: the run, inside the click.
    void run()
    {
        paints_ =
            std::make_unique<kit::PaintLog>(child<QLabel>(form_.get(), "SetupProgressBarLbl"),
                                            child<QProgressBar>(form_.get(), "SetupProgressBar"));
        kit::reports().clear();
        next();
    }

    // The state a run leaves while it waits for, or instead of, the finish page.
    void checkRunPage(bool timerArmed)
    {
        QCOMPARE(pageName(form_.get()), QStringLiteral("TabSetup"));
        QCOMPARE(button("NextBtn")->text(), QStringLiteral("Finish"));
        QVERIFY(!button("NextBtn")->isEnabled());
        QVERIFY(!button("CancelBtn")->isVisible());
        QVERIFY(!button("PrevBtn")->isVisible());
        QCOMPARE(timer()->isActive(), timerArmed);
    }

    // After a failed run the page says so, with the error, and Close is there to press.
    void checkFailedPage(bool update)
    {
        QCOMPARE(pageName(form_.get()), QStringLiteral("TabSetup"));
        QCOMPARE(child<QLabel>(form_.get(), "Tab1TitleLbl5")->text(),
                 update ? QStringLiteral("Update failed") : QStringLiteral("Installation failed"));
        const QString body = child<QLabel>(form_.get(), "Tab1Lbl6")->text();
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
        form_->TimerTimer();
        QCOMPARE(status(), QStringLiteral("Setup completed."));
        QCOMPARE(position(), 100);
        QCOMPARE(pageName(form_.get()), QStringLiteral("FinishMessage"));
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

private slots:
    void initTestCase()
    {
        QVERIFY(root_.isValid());
        const QString home = root_.filePath(QStringLiteral("home"));
        const QString config = root_.filePath(QStringLiteral("config"));
        QVERIFY(QDir().mkpath(home) && QDir().mkpath(config) && QDir().mkpath(desktop()));
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
        qputenv("XDG_DESKTOP_DIR", QFile::encodeName(desktop()));
        kit::writeFile(config + "/user-dirs.dirs",
                       "XDG_DESKTOP_DIR=\"" + QFile::encodeName(desktop()) + "\"\n");
    }

    void init()
    {
        setupDir_ = std::make_unique<QTemporaryDir>();
        target_ = std::make_unique<QTemporaryDir>();
        QDir(root_.filePath(QStringLiteral("config/kestrovane-setup"))).removeRecursively();
        QDir(desktop()).removeRecursively();
        QDir().mkpath(desktop());
        kit::writeZip(setupDir_->filePath(QStringLiteral("SetupFiles.zip")), payload("new readme"));
    }

    void cleanup()
    {
        paints_.reset();
        form_.reset();
    }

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
        QCOMPARE(paints_->texts, texts);
        QList<int> positions{0, 30, 50};
        if (unpackFrom == 60)
            positions << 60;
        positions << unpackSteps(unpackFrom) << 90;
        QCOMPARE(paints_->positions, positions);
        checkRunPage(true);
        QCOMPARE(timer()->interval(), 4000);

        checkPayload(path, "new readme");
        // The wizard's run lists what it installed, as the command line's does.
        QVERIFY(QFileInfo(path + "/setup-manifest.txt").isFile());
        if (exists) {
            // Asked first, naming the files; the replaced one is kept and the run says so.
            QCOMPARE(seams_.questions.size(), 1);
            QVERIFY2(seams_.questions[0].contains("already holds 2 files"),
                     qPrintable(seams_.questions[0]));
            QCOMPARE(kit::readFile(path + "/keep.txt"), QByteArray("mine"));
            QCOMPARE(kit::readFile(path + "/readme.txt.bak"), QByteArray("old readme"));
            QCOMPARE(seams_.messages,
                     QStringList{"Your file readme.txt is kept as readme.txt.bak; the uninstall "
                                 "puts it back"});
        } else {
            QCOMPARE(seams_.questions, QStringList());
        }
        std::string value;
        QVERIFY(recorded(value));
        QCOMPARE(QString::fromStdString(value), path);
        QCOMPARE(os_->writes.size(), std::size_t(1));

        const QString link = desktop() + "/Tovrik Notes.desktop";
        if (shortcut) {
            QCOMPARE(os_->shortcuts.size(), std::size_t(1));
            // The install folder and the link target are joined as they stand.
            QCOMPARE(QString::fromStdString(os_->shortcuts[0].target), path + "/bin/tovrik");
            QCOMPARE(os_->shortcuts[0].name, std::string("Tovrik Notes"));
            QCOMPARE(os_->shortcuts[0].description, std::string("Tovrik Notes"));
            QVERIFY(QFileInfo(link).isFile());
        } else {
            QVERIFY(os_->shortcuts.empty());
            QVERIFY(!QFileInfo::exists(link));
        }

        tick();
        form_->PrevBtnClick(); // no way back from the end
        QCOMPARE(pageName(form_.get()), QStringLiteral("FinishMessage"));
        next();
        QVERIFY(!form_->isVisible());
    }

    // No SetupFiles.zip: the error report before anything is written (no record, no folder);
    // the finish page never comes, the page states the failure and Close ends the wizard.
    void installWithoutArchive()
    {
        QFile::remove(setupDir_->filePath(QStringLiteral("SetupFiles.zip")));
        const QString path = at("inst");
        open();
        walkToSummary(false, path, true);
        run();
        const QString archive = setupDir_->filePath(QStringLiteral("SetupFiles.zip"));
        QCOMPARE(kit::reports(), QStringList{TApplication::errorReportText(
                                     "Unable to open file \"" + archive + "\"")});
        QCOMPARE(status(), QStringLiteral("Starting setup"));
        QCOMPARE(position(), 30);
        checkFailedPage(false);
        QVERIFY(!QFileInfo::exists(path));
        std::string value;
        QVERIFY(!recorded(value));
        QVERIFY(os_->shortcuts.empty());
        QTest::qWait(50);
        QCOMPARE(pageName(form_.get()), QStringLiteral("TabSetup"));
        QVERIFY(!timer()->isActive()); // no finish page later either
        next();
        QVERIFY(!form_->isVisible());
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
        QVERIFY(os_->shortcuts.empty());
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
        os_->held["readme.txt"] = "Notepad";
        seams_.retry = [this, retry] {
            os_->held.clear();
            return retry;
        };
        walkToSummary(false, path, true);
        run();
        const QString refusal = QDir::toNativeSeparators(path + "/readme.txt") +
                                " is used by Notepad.\nClose it and try again.";
        QCOMPARE(seams_.retryQuestions, QStringList{refusal});
        QCOMPARE(kit::reports(), QStringList());
        if (retry) {
            tick();
            checkPayload(path, "new readme");
            return;
        }
        QCOMPARE(pageName(form_.get()), QStringLiteral("TabSetup"));
        QCOMPARE(child<QLabel>(form_.get(), "Tab1TitleLbl5")->text(),
                 QStringLiteral("Installation failed"));
        QVERIFY(child<QLabel>(form_.get(), "Tab1Lbl6")->text().endsWith(refusal));
        QCOMPARE(button("NextBtn")->text(), QStringLiteral("Close"));
        QVERIFY(button("NextBtn")->isEnabled());
        QVERIFY(!timer()->isActive());
        QCOMPARE(QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"readme.txt"});
        QCOMPARE(kit::readFile(path + "/readme.txt"), QByteArray("old readme"));
        QVERIFY(os_->shortcuts.empty());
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
            setupDir_->filePath(update ? QStringLiteral("UpdateFiles.zip") : "SetupFiles.zip");
        kit::writeZip(archive, entries);
        QByteArray bytes = kit::readFile(archive);
        bytes.replace("DAMAGE-ME-0123456789", "DAMAGE-ME-0123456780");
        kit::writeFile(archive, bytes);
        if (update)
            QVERIFY(platform::createPlatform()->writeRecord(kKey, kValue, path.toStdString()));

        open();
        walkToSummary(update, update ? QString() : path, true);
        run();
        QCOMPARE(kit::reports(), QStringList{TApplication::errorReportText(
                                     "Invalid CRC checksum while unzipping zz-bad.txt.")});
        QCOMPARE(status(), QStringLiteral("Copying files."));
        QCOMPARE(position(), from);
        QVERIFY2(paints_->positions.size() >= 2 && paints_->positions.last() == from &&
                     *std::max_element(paints_->positions.begin(), paints_->positions.end()) > from,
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
        QVERIFY(os_->shortcuts.empty());
    }

    void update_data()
    {
        QTest::addColumn<bool>("changeFolder");
        QTest::addColumn<bool>("shortcut");
        QTest::newRow("recorded folder") << false << true;
        QTest::newRow("recorded folder, no shortcut") << false << false;
        QTest::newRow("folder changed on the path page") << true << true;
    }

    // An update unpacks UpdateFiles.zip only: no folder check, no record written, even when the
    // user changed the folder.
    void update()
    {
        QFETCH(bool, changeFolder);
        QFETCH(bool, shortcut);
        const QString installed = at("inst");
        QVERIFY(QDir().mkpath(installed));
        kit::writeFile(installed + "/keep.txt", "mine");
        kit::writeFile(installed + "/readme.txt", "old readme");
        QVERIFY(platform::createPlatform()->writeRecord(kKey, kValue, installed.toStdString()));
        kit::writeZip(setupDir_->filePath(QStringLiteral("UpdateFiles.zip")),
                      payload("updated readme"));
        const QString path = changeFolder ? at("elsewhere") : installed;

        open();
        next();
        child<QRadioButton>(form_.get(), "UpdateRB")->setChecked(true);
        next();
        QCOMPARE(child<QLineEdit>(form_.get(), "SetupPath")->text(), installed);
        child<QLineEdit>(form_.get(), "SetupPath")->setText(path);
        next();
        child<QCheckBox>(form_.get(), "ShortCutCB")->setChecked(shortcut);
        next();
        run();
        QCOMPARE(kit::reports(), QStringList());
        QCOMPARE(paints_->texts,
                 QStringList({"The installation has started", "Starting update", "Copying files.",
                              "Copying files completed.", "About to finish the update"}));
        QCOMPARE(paints_->positions, QList<int>({0, 30}) + unpackSteps(30) + QList<int>{90});
        checkRunPage(true);

        checkPayload(path, "updated readme");
        if (!changeFolder) {
            QCOMPARE(kit::readFile(path + "/keep.txt"), QByteArray("mine"));
            QCOMPARE(kit::readFile(path + "/readme.txt.bak"), QByteArray("old readme"));
        }
        QVERIFY(os_->writes.empty());
        std::string value;
        QVERIFY(recorded(value));
        QCOMPARE(QString::fromStdString(value), installed);
        QCOMPARE(os_->shortcuts.size(), std::size_t(shortcut ? 1 : 0));
        QCOMPARE(QFileInfo::exists(desktop() + "/Tovrik Notes.desktop"), shortcut);
        tick();
    }

    void updateWithoutArchive()
    {
        const QString installed = at("missing");
        QVERIFY(platform::createPlatform()->writeRecord(kKey, kValue, installed.toStdString()));
        open();
        walkToSummary(true, QString(), true);
        run();
        const QString archive = setupDir_->filePath(QStringLiteral("UpdateFiles.zip"));
        QCOMPARE(kit::reports(), QStringList{TApplication::errorReportText(
                                     "Unable to open file \"" + archive + "\"")});
        QCOMPARE(status(), QStringLiteral("Starting update"));
        QCOMPARE(position(), 30);
        checkFailedPage(true);
        QVERIFY(!QFileInfo::exists(installed));
        QVERIFY(os_->writes.empty());
    }

    // The finish page comes by itself 4000 ms after the run, also after an update.
    void finishPageAfterFourSeconds()
    {
        const QString installed = at("inst");
        QVERIFY(platform::createPlatform()->writeRecord(kKey, kValue, installed.toStdString()));
        kit::writeZip(setupDir_->filePath(QStringLiteral("UpdateFiles.zip")), payload("u"));
        open();
        walkToSummary(true, QString(), false);
        run();
        QElapsedTimer clock;
        clock.start();
        checkRunPage(true);
        QTest::qWait(3500);
        QCOMPARE(pageName(form_.get()), QStringLiteral("TabSetup"));
        QTRY_COMPARE_WITH_TIMEOUT(pageName(form_.get()), QStringLiteral("FinishMessage"), 3000);
        QVERIFY(clock.elapsed() >= 3900);
        QCOMPARE(status(), QStringLiteral("Setup completed."));
        QCOMPARE(position(), 100);
        QVERIFY(button("NextBtn")->isEnabled());
        QVERIFY(!timer()->isActive()); // one tick only
        // Keyboard users can finish at once.
        QCOMPARE(form_->focusWidget(), button("NextBtn"));
    }

    // The record is written only when it differs, letter case included.
    void recordWrittenOnlyWhenDifferent()
    {
        const QString path = at("Inst");
        install(path);
        QCOMPARE(os_->writes, std::vector<std::string>{path.toStdString()});
        install(path);
        QVERIFY(os_->writes.empty());
        const QString other = at("INST");
        install(other);
        QCOMPARE(os_->writes, std::vector<std::string>{other.toStdString()});
        std::string value;
        QVERIFY(recorded(value));
        QCOMPARE(QString::fromStdString(value), other);
    }

    // A key that can be neither opened nor created: the run goes on without a record.
    void recordKeyCannotBeCreated()
    {
        open();
        os_->refuseKeys = true;
        walkToSummary(false, at("inst"), false);
        run();
        QVERIFY(kit::reports().isEmpty());
        checkRunPage(true);
        std::string value;
        QVERIFY(!recorded(value));
    }

    // A record value of another type ends the install run at the record step.
    void recordOfAnotherType()
    {
        open();
        walkToSummary(false, at("inst"), true);
        os_->readError = "Invalid registry data type: \"Tovrik NotesSetupPath\"";
        run();
        QCOMPARE(kit::reports(), QStringList{TApplication::errorReportText(
                                     "Invalid registry data type: \"Tovrik NotesSetupPath\"")});
        QCOMPARE(status(), QStringLiteral("Registry update"));
        QCOMPARE(position(), 30);
        checkFailedPage(false);
        QVERIFY(!QFileInfo::exists(at("inst")));
    }

    // Without Setup.info the wizard shows its built-in texts but stops before the run: nothing
    // is written under names the product never gave.
    void installWithoutSetupInfo()
    {
        open(QByteArray());
        walkToSummary(false, at("inst"), true);
        run();
        const QString file = setupDir_->filePath(QStringLiteral("Setup.info"));
        QCOMPARE(kit::reports(),
                 QStringList{TApplication::errorReportText("The setup description file \"" + file +
                                                           "\" is missing or cannot be read.")});
        checkFailedPage(false);
        QVERIFY(!QFileInfo::exists(at("inst")));
        QVERIFY(os_->writes.empty());
        QVERIFY(os_->shortcuts.empty());
    }
};

KV_SETUP_TEST_MAIN(TestSetupRuns)
#include "tst_setupruns.moc"
