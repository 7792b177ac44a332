// The wizard's update runs, and the install record: written only when it differs, and a key or
// value that cannot be used.

#include "WizardRunFixture.h"

#include <QElapsedTimer>
#include <algorithm>

using kit::child;
using kit::pageName;
using namespace wizardrun;

// Takes the wizard through whole install and update runs and compares what was reported, painted,
// unpacked, linked and recorded. A test first seeds the install record or the archive, then opens
// the form, walks to the summary, calls run() and reads what the fixture collected in m_os,
// m_paints and kit::reports(). The user is prepared once for the class, while folders and form are
// new for each test. Faults such as refuseKeys and readError have to be set before the step that
// should meet them.
class TestSetupUpdates : public QObject, protected WizardRunFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareUser(); }
    void init() { resetFolders(); }
    // Qt Test calls this after a failed check too, which leaves the test function early, so no
    // open form is carried into the next test.
    void cleanup() { closeForm(); }

    void update_data()
    {
        QTest::addColumn<bool>("changeFolder");
        QTest::addColumn<bool>("shortcut");
        QTest::newRow("recorded folder") << false << true;
        QTest::newRow("recorded folder, no shortcut") << false << false;
        // Here the recorded and the chosen folder differ: the files must go to the chosen one
        // while the record goes on naming the old one.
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
        // Two files with contents of their own: keep.txt must survive the update untouched, and
        // readme.txt must come back as readme.txt.bak beside the new one.
        kit::writeFile(installed + "/keep.txt", "mine");
        kit::writeFile(installed + "/readme.txt", "old readme");
        // The record has to exist before Next is pressed on the page with UpdateRB, because the
        // folder shown in SetupPath is taken from it.
        QVERIFY(
            platform::createInstallRecord()->writeRecord(kKey, kValue, installed.toStdString()));
        kit::writeZip(m_setupDir->filePath(QStringLiteral("UpdateFiles.zip")),
                      payload("updated readme"));
        const QString path = changeFolder ? at("elsewhere") : installed;

        open();
        next();
        child<QRadioButton>(m_form.get(), "UpdateRB")->setChecked(true);
        next();
        // Checked before the text is overwritten, so that it proves the folder came from the
        // record and not from the test.
        QCOMPARE(child<QLineEdit>(m_form.get(), "SetupPath")->text(), installed);
        child<QLineEdit>(m_form.get(), "SetupPath")->setText(path);
        next();
        child<QCheckBox>(m_form.get(), "ShortCutCB")->setChecked(shortcut);
        next();
        run();
        QCOMPARE(kit::reports(), QStringList());
        QCOMPARE(m_paints->texts,
                 QStringList({"The installation has started", "Starting update", "Copying files.",
                              "Copying files completed.", "About to finish the update"}));
        // The bar goes from 0 to 30 as the update starts, then through the steps of unpacking
        // counted from 30, and ends at 90 for the finish.
        QCOMPARE(m_paints->positions, QList<int>({0, 30}) + unpackSteps(30) + QList<int>{90});
        checkRunPage(true);

        checkPayload(path, "updated readme");
        // Only the recorded folder was filled beforehand; "elsewhere" had no files that could be
        // kept or backed up.
        if (!changeFolder) {
            QCOMPARE(kit::readFile(path + "/keep.txt"), QByteArray("mine"));
            QCOMPARE(kit::readFile(path + "/readme.txt.bak"), QByteArray("old readme"));
        }
        QVERIFY(m_os.record->writes.empty());
        std::string value;
        QVERIFY(recorded(value));
        // Still the old folder, also in the row where the files went to "elsewhere".
        QCOMPARE(QString::fromStdString(value), installed);
        QCOMPARE(m_os.shortcuts->desktopShortcuts.size(), std::size_t(shortcut ? 1 : 0));
        QCOMPARE(QFileInfo::exists(desktop() + "/Tovrik Notes.desktop"), shortcut);
        tick();
    }

    void updateWithoutArchive()
    {
        // Recorded but never created on disk, so the check at the end can tell that a failed
        // update leaves no folder behind.
        const QString installed = at("missing");
        QVERIFY(
            platform::createInstallRecord()->writeRecord(kKey, kValue, installed.toStdString()));
        open();
        walkToSummary(true, QString(), true);
        run();
        const QString archive = m_setupDir->filePath(QStringLiteral("UpdateFiles.zip"));
        QCOMPARE(kit::reports(), QStringList{TApplication::errorReportText(
                                     "Unable to open file \"" + archive + "\"")});
        QCOMPARE(status(), QStringLiteral("Starting update"));
        // The same 30 that a good update paints at its start: the run stopped before the first
        // step of unpacking.
        QCOMPARE(position(), 30);
        checkFailedPage(true);
        QVERIFY(!QFileInfo::exists(installed));
        QVERIFY(m_os.record->writes.empty());
    }

    // The record is written only when it differs, letter case included.
    void recordWrittenOnlyWhenDifferent()
    {
        const QString path = at("Inst");
        install(path);
        QCOMPARE(m_os.record->writes, std::vector<std::string>{path.toStdString()});
        install(path);
        // An equal path must add no write. The list holds the writes of the latest install alone,
        // or the first one would still be in it.
        QVERIFY(m_os.record->writes.empty());
        // Differs from "Inst" in letter case only, so a comparison that ignores case would skip
        // this write and leave the old spelling recorded.
        const QString other = at("INST");
        install(other);
        QCOMPARE(m_os.record->writes, std::vector<std::string>{other.toStdString()});
        std::string value;
        QVERIFY(recorded(value));
        QCOMPARE(QString::fromStdString(value), other);
    }

    // A key that can be neither opened nor created: the run goes on without a record.
    void recordKeyCannotBeCreated()
    {
        open();
        m_os.record->refuseKeys = true;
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
        // Set after the walk to the summary, so the error can only be met by the run itself.
        m_os.record->readError = "Invalid registry data type: \"Tovrik NotesSetupPath\"";
        run();
        QCOMPARE(kit::reports(), QStringList{TApplication::errorReportText(
                                     "Invalid registry data type: \"Tovrik NotesSetupPath\"")});
        QCOMPARE(status(), QStringLiteral("Registry update"));
        // Stopped at 30 with the registry step still shown, before unpacking, which is why the
        // install folder must not exist.
        QCOMPARE(position(), 30);
        checkFailedPage(false);
        QVERIFY(!QFileInfo::exists(at("inst")));
    }
};

// A class with Q_OBJECT that is declared in a .cpp needs its moc output included in the same file,
// or its meta-object code is missing at link time.
KV_SETUP_TEST_MAIN(TestSetupUpdates)
#include "tst_setupupdates.moc"
