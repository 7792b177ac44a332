// The wizard window: moving through its pages with the mouse and the keyboard, the folder and
// update checks on the way, and cancelling.

#include "FormFixture.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

#include "IniFile.h"

using kit::child;
using kit::pageName;
using namespace formfix;

class TestSetupWalk : public QObject, protected FormFixture
{
    Q_OBJECT

private slots:
    void cleanup() { closeForm(); }

    // ---- Navigation ----

    void walk()
    {
        struct Step
        {
            const char* action;
            const char* page;
            bool prev;
            const char* next;
            bool cancel;
        };
        const Step steps[] = {
            {"start", "Tab1", false, "Next >", true}, {"next", "Tab2", true, "Next >", true},
            {"prev", "Tab1", false, "Next >", true},  {"next", "Tab2", true, "Next >", true},
            {"next", "Tab3", true, "Next >", true},   {"prev", "Tab2", true, "Next >", true},
            {"next", "Tab3", true, "Next >", true},   {"next", "Tab4", true, "Next >", true},
            {"prev", "Tab3", true, "Next >", true},   {"next", "Tab4", true, "Next >", true},
            {"next", "Tab5", true, "Setup", true},    {"prev", "Tab4", true, "Next >", true},
            {"next", "Tab5", true, "Setup", true},    {"prev", "Tab4", true, "Next >", true},
            {"prev", "Tab3", true, "Next >", true},   {"prev", "Tab2", true, "Next >", true},
            {"prev", "Tab1", false, "Next >", true},
        };
        TSetupForm* form = open();
        setupPath()->setText(m_dir->filePath("inst")); // the home folder itself is refused
        auto* prevBtn = child<QPushButton>(form, "PrevBtn");
        auto* nextBtn = child<QPushButton>(form, "NextBtn");
        int i = 0;
        for (const Step& s : steps) {
            const QByteArray where = QByteArray::number(i++) + " " + s.action + " -> " + s.page;
            if (qstrcmp(s.action, "next") == 0)
                next();
            else if (qstrcmp(s.action, "prev") == 0)
                prev();
            QCOMPARE(pageName(form), QString::fromLatin1(s.page));
            QVERIFY2(prevBtn->isVisible() == s.prev, where);
            QVERIFY2(nextBtn->text() == QLatin1String(s.next), where);
            QVERIFY2(nextBtn->isEnabled(), where);
            QVERIFY2(child<QPushButton>(form, "CancelBtn")->isVisible() == s.cancel, where);
        }
        QCOMPARE(m_seams.messages, QStringList());
    }

    void emptyFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("shown"); // the folder on the path page afterwards
        const QString refused = "The folder \"%1\" cannot be an install folder: it holds the "
                                "system's or your own files. Choose a folder of its own, for "
                                "example a new folder inside it.";
        QTest::newRow("empty") << ""
                               << "Tab3" << QStringList{"You must choose a directory for the setup"}
                               << "";
        QTest::newRow("blanks pass: below the home folder")
            << "   "
            << "Tab4" << QStringList() << QDir::homePath() + "/   ";
        QTest::newRow("relative: below the home folder")
            << "x"
            << "Tab4" << QStringList() << QDir::homePath() + "/x";
        QTest::newRow("root refused") << "/"
                                      << "Tab3" << QStringList{refused.arg("/")} << "/";
        QTest::newRow("system folder refused")
            << "/usr"
            << "Tab3" << QStringList{refused.arg("/usr")} << "/usr";
        QTest::newRow("home folder refused")
            << QDir::homePath() << "Tab3" << QStringList{refused.arg(QDir::homePath())}
            << QDir::homePath();
    }

    void emptyFolder()
    {
        QFETCH(QString, folder);
        TSetupForm* form = open();
        next();
        next();
        setupPath()->setText(folder);
        next();
        QTEST(pageName(form), "page");
        QTEST(m_seams.messages, "messages");
        QTEST(setupPath()->text(), "shown");
    }

    void folderWithFiles_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("page");
        QTest::newRow("yes: on") << true << "Tab4";
        QTest::newRow("no: stays") << false << "Tab3";
    }

    // A folder with files of no earlier install: asked first, naming how many.
    void folderWithFiles()
    {
        QFETCH(bool, answer);
        TSetupForm* form = open();
        const QString folder = m_dir->filePath("mine");
        kit::writeFile(folder + "/a.txt", "a");
        kit::writeFile(folder + "/sub/b.txt", "b");
        next();
        next();
        setupPath()->setText(folder);
        m_seams.answer = answer;
        next();
        QTEST(pageName(form), "page");
        QCOMPARE(m_seams.questions.size(), 1);
        QVERIFY2(m_seams.questions[0].contains("already holds 2 files"),
                 qPrintable(m_seams.questions[0]));
    }

    void summary_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<bool>("shortcut");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("shortcutText");
        QTest::newRow("setup, shortcut") << false << true << "Setup"
                                         << "Add shortcut on the desktop";
        QTest::newRow("setup, none") << false << false << "Setup"
                                     << "Without a shortcut on the desktop";
        QTest::newRow("update, shortcut") << true << true << "Update"
                                          << "Add shortcut on the desktop";
        QTest::newRow("update, none") << true << false << "Update"
                                      << "Without a shortcut on the desktop";
    }

    void summary()
    {
        QFETCH(bool, update);
        QFETCH(bool, shortcut);
        TSetupForm* form = open("[General]\nAppName=Tovrik\nCompanyName=Lunebrook\n");
        m_os.record->records["\\SOFTWARE\\Lunebrook\\Tovrik"]["TovrikSetupPath"] = "/srv/recorded";
        next();
        child<QRadioButton>(form, update ? "UpdateRB" : "SetupRB")->setChecked(true);
        next();
        QCOMPARE(pageName(form), QStringLiteral("Tab3"));
        if (!update)
            setupPath()->setText(QStringLiteral("/srv/typed here"));
        next();
        child<QCheckBox>(form, "ShortCutCB")->setChecked(shortcut);
        next();
        QCOMPARE(pageName(form), QStringLiteral("Tab5"));
        QCOMPARE(text("SetupDestLbl"), update ? "/srv/recorded" : "/srv/typed here");
        QTEST(text("SetuptypeLbl"), "kind");
        QTEST(text("ShortCutLbl"), "shortcutText");
        QCOMPARE(child<QPushButton>(form, "NextBtn")->text(), QStringLiteral("Setup"));
        QVERIFY(m_os.record->writes.empty());
    }

    void updateWithoutRecord()
    {
        TSetupForm* form = open();
        next();
        child<QRadioButton>(form, "UpdateRB")->setChecked(true);
        next();
        QCOMPARE(pageName(form), QStringLiteral("Tab2"));
        QCOMPARE(m_seams.messages, QStringList{"Didnt find a directory for update."});
        QCOMPARE(setupPath()->text(), home());
        // The user may go on with a clean install instead.
        child<QRadioButton>(form, "SetupRB")->setChecked(true);
        next();
        QCOMPARE(pageName(form), QStringLiteral("Tab3"));
    }

    // The record is looked up under the names from Setup.info; the folder found stays editable
    // and is kept when the user goes back and chooses a clean install.
    void updateWithRecord()
    {
        TSetupForm* form = open("[General]\nAppName=Tovrik\nCompanyName=Lunebrook\n");
        m_os.record->records["\\SOFTWARE\\Lunebrook\\Tovrik"]["TovrikSetupPath"] = "/srv/Tovrik";
        m_os.record->records["\\SOFTWARE\\Morvendal\\No Name"]["No NameSetupPath"] = "/wrong";
        next();
        child<QRadioButton>(form, "UpdateRB")->setChecked(true);
        next();
        QCOMPARE(pageName(form), QStringLiteral("Tab3"));
        QCOMPARE(setupPath()->text(), QStringLiteral("/srv/Tovrik"));
        QVERIFY(setupPath()->isEnabled() && !setupPath()->isReadOnly());
        prev();
        child<QRadioButton>(form, "SetupRB")->setChecked(true);
        next();
        QCOMPARE(setupPath()->text(), QStringLiteral("/srv/Tovrik"));
        QCOMPARE(m_seams.messages, QStringList());
        QVERIFY(m_os.record->writes.empty());
    }

    void updateKeyWithoutValue()
    {
        TSetupForm* form = open();
        m_os.record->records["\\SOFTWARE\\Morvendal\\No Name"]; // the key alone
        next();
        child<QRadioButton>(form, "UpdateRB")->setChecked(true);
        next();
        QCOMPARE(pageName(form), QStringLiteral("Tab3"));
        QCOMPARE(setupPath()->text(), QString());
        next();
        QCOMPARE(pageName(form), QStringLiteral("Tab3"));
        QCOMPARE(m_seams.messages, QStringList{"You must choose a directory for the setup"});
    }

    // A record value of another type ends the click in the top-level error report.
    void updateRecordOfAnotherType()
    {
        TSetupForm* form = open();
        m_os.record->readError = "Invalid registry data type: \"No NameSetupPath\"";
        next();
        child<QRadioButton>(form, "UpdateRB")->setChecked(true);
        next();
        QCOMPARE(pageName(form), QStringLiteral("Tab2"));
        QCOMPARE(kit::reports().size(), 1);
        QCOMPARE(kit::reports()[0],
                 TApplication::errorReportText("Invalid registry data type: \"No NameSetupPath\""));
        QCOMPARE(m_seams.messages, QStringList());
    }

    void cancelClosesAtOnce_data()
    {
        QTest::addColumn<int>("nexts");
        QTest::addColumn<QString>("page");
        const char* pages[] = {"Tab1", "Tab2", "Tab3", "Tab4", "Tab5"};
        for (int i = 0; i < 5; ++i)
            QTest::newRow(pages[i]) << i << pages[i];
    }

    void cancelClosesAtOnce()
    {
        QFETCH(int, nexts);
        TSetupForm* form = open();
        setupPath()->setText(m_dir->filePath("inst")); // the home folder itself is refused
        for (int i = 0; i < nexts; ++i)
            next();
        QTEST(pageName(form), "page");
        QTest::mouseClick(child<QPushButton>(form, "CancelBtn"), Qt::LeftButton);
        QVERIFY(!form->isVisible());
        QCOMPARE(form->exitCode(), ExitCancelled);
        QCOMPARE(m_seams.messages, QStringList());
        QVERIFY(kit::reports().isEmpty());
    }

    void folderPicker()
    {
        TSetupForm* form = open("[General]\nSetupPath=/opt/start\n");
        next();
        next();
        auto* browse = child<QPushButton>(form, "PathToSetupBtn");
        m_seams.pickerAnswers = false;
        m_seams.pickerChoice = QStringLiteral("/ignored");
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(m_seams.pickerStarts, QStringList{"/opt/start"});
        QCOMPARE(setupPath()->text(), QStringLiteral("/opt/start"));
        m_seams.pickerAnswers = true;
        m_seams.pickerChoice = QStringLiteral("/srv/chosen folder");
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(setupPath()->text(), QStringLiteral("/srv/chosen folder"));
    }

    void linkOpensTheAddressNotTheText()
    {
        TSetupForm* form = open("[General]\nLinkToSiteName=Our site\n"
                                "LinkToSiteURL=https://example.org/notes\n");
        auto* link = child<QLabel>(form, "LinkToSiteLebel");
        QVERIFY(link->width() > 0);
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(m_os.opened(), std::vector<std::string>{"https://example.org/notes"});
        QTest::mouseClick(link, Qt::RightButton);
        QCOMPARE(m_os.opened().size(), std::size_t(1));
        // The unused mouse-down method opens the caption of the label that sends it.
        form->LinkToSiteLblMouseDown(link, Qt::LeftButton, Qt::NoModifier, 1, 1);
        QCOMPARE(m_os.opened().back(), std::string("Our site"));
        form->LinkToSiteLblMouseDown(form, Qt::LeftButton, Qt::NoModifier, 1, 1);
        QCOMPARE(m_os.opened().size(), std::size_t(2));
    }

    // ---- Keyboard ----

    void tabOrder()
    {
        TSetupForm* form = open();
        QStringList chain;
        QWidget* w = child<QPushButton>(form, "NextBtn");
        do {
            if (w->focusPolicy() & Qt::TabFocus)
                chain << w->objectName();
            w = w->nextInFocusChain();
        } while (w && w->objectName() != QLatin1String("NextBtn"));
        QCOMPARE(chain,
                 QStringList({"NextBtn", "UpdateRB", "SetupRB", "SetupPath", "PathToSetupBtn",
                              "ShortCutCB", "StartMenuCB", "PrevBtn", "CancelBtn"}));
    }

    void keyboardWalk()
    {
        TSetupForm* form = open();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        auto focused = [] { return QApplication::focusWidget(); };
        QCOMPARE(focused()->objectName(), QStringLiteral("NextBtn"));

        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(pageName(form), QStringLiteral("Tab2"));
        // Tab reaches the install type, Update first; Space or the arrow keys choose.
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused()->objectName(), QStringLiteral("UpdateRB"));
        QTest::keyClick(focused(), Qt::Key_Space);
        QVERIFY(child<QRadioButton>(form, "UpdateRB")->isChecked());
        QTest::keyClick(focused(), Qt::Key_Up);
        QCOMPARE(focused()->objectName(), QStringLiteral("SetupRB"));
        QVERIFY(child<QRadioButton>(form, "SetupRB")->isChecked());
        QTest::keyClick(focused(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focused()->objectName(), QStringLiteral("NextBtn"));
        QTest::keyClick(focused(), Qt::Key_Space);
        QCOMPARE(pageName(form), QStringLiteral("Tab3"));

        // Enter in the folder edit presses no button; Escape closes nothing.
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused()->objectName(), QStringLiteral("SetupPath"));
        QTest::keyClick(focused(), Qt::Key_Return);
        QTest::keyClick(focused(), Qt::Key_Escape);
        QCOMPARE(pageName(form), QStringLiteral("Tab3"));
        QVERIFY(form->isVisible());

        // Enter on the browse button opens the picker, and only that.
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused()->objectName(), QStringLiteral("PathToSetupBtn"));
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(m_seams.pickerStarts.size(), 1);
        QCOMPARE(pageName(form), QStringLiteral("Tab3"));

        // Previous and Cancel are reached the same way.
        QTest::keyClick(focused(), Qt::Key_Tab); // ShortCutCB is on a hidden page: skipped
        QCOMPARE(focused()->objectName(), QStringLiteral("PrevBtn"));
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(pageName(form), QStringLiteral("Tab2"));
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused()->objectName(), QStringLiteral("CancelBtn"));
        QTest::keyClick(focused(), Qt::Key_Space);
        QVERIFY(!form->isVisible());
    }
};

KV_SETUP_TEST_MAIN(TestSetupWalk)
#include "tst_setupwalk.moc"
