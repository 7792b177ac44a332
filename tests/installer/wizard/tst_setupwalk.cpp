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
#include "run/SetupRun.h"
#include "wizard/FolderText.h"

using kit::child;
using kit::pageName;
using namespace formfix;

// Moves the open form by clicks and keys and checks the page, the widgets and the collected
// messages after each step. Each test opens its own form, passing the text of Setup.info where
// names, folder or start at login matter. Message boxes, questions and the folder dialog are
// replaced by m_seams, which keeps what was asked and gives preset answers; m_os holds the install
// record and the addresses opened. Clicks are handled before they return, so an answer, a record
// or an error must be in place before the click that uses it. The functions ending in _data supply
// the rows for the test of the same name.
class TestSetupWalk : public QObject, protected FormFixture
{
    Q_OBJECT

private slots:
    void cleanup() { closeForm(); }

    // ---- Navigation ----

    void walk()
    {
        // What must hold after one step: the page, whether Previous is visible, the caption of
        // Next and whether Cancel is visible. That Next is enabled is the same for all steps and
        // therefore not in the table.
        struct Step
        {
            // "start" is neither "next" nor "prev", so the first row presses nothing and checks
            // the form as it opens.
            const char* action;
            const char* page;
            bool prev;
            const char* next;
            bool cancel;
        };
        // Each border between two pages is crossed forwards, back and forwards again before the
        // walk goes on, and the end goes back from Tab5 to Tab1 in one go. The caption "Setup" has
        // to turn into "Next >" again on leaving Tab5. Next is not pressed on Tab5 itself, as that
        // would start the run.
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
            // Names the row in a failure text, for example "0 start -> Tab1", since all steps
            // share one test function.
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
        // No page check may have complained during the whole walk, going back included.
        QCOMPARE(m_seams.messages, QStringList());
    }

    void emptyFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("shown"); // the folder on the path page afterwards
        // The %1 is filled with the refused folder in each row, so the message must name exactly
        // the folder that was typed.
        const QString refused = "The folder \"%1\" cannot be an install folder: it holds the "
                                "system's or your own files. Choose a folder of its own, for "
                                "example a new folder inside it.";
        QTest::newRow("empty") << ""
                               << "Tab3" << QStringList{"You must choose a directory for the setup"}
                               << "";
        // Three blanks are not an empty text. They are taken as a relative name and put below the
        // home folder, so trimming the input would turn this row into the "empty" one.
        QTest::newRow("blanks pass: below the home folder")
            << "   "
            << "Tab4" << QStringList() << QDir::homePath() + "/   ";
        // The field is rewritten with the full path on the way to Tab4, so "x" is shown as the
        // home folder followed by "/x".
        QTest::newRow("relative: below the home folder")
            << "x"
            << "Tab4" << QStringList() << QDir::homePath() + "/x";
        // A refused folder stays in the field as typed, for the user to correct it; the page stays
        // Tab3.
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
        // Two clicks have led to Tab3, whose folder check runs on the next click. QTEST then
        // compares each result with the column of the given name.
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
        // One of the two files lies in a subfolder, so the count of 2 in the question is reached
        // only when subfolders are searched as well.
        kit::writeFile(folder + "/sub/b.txt", "b");
        next();
        next();
        setupPath()->setText(folder);
        // Must be set before the click, because the question is asked and answered while next()
        // runs.
        m_seams.answer = answer;
        next();
        QTEST(pageName(form), "page");
        // One question whatever the answer is: a "no" must not ask again, and a "yes" must not
        // lead to a second one.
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
        // The record is present in the clean install rows too, where the typed folder must win
        // over it. Its key is built from CompanyName and AppName, and its value name is AppName
        // followed by "SetupPath".
        m_os.record->records["\\SOFTWARE\\Lunebrook\\Tovrik"]["TovrikSetupPath"] = "/srv/recorded";
        next();
        child<QRadioButton>(form, update ? "UpdateRB" : "SetupRB")->setChecked(true);
        next();
        QCOMPARE(pageName(form), QStringLiteral("Tab3"));
        // An update leaves the field alone, so that the recorded folder itself has to reach the
        // summary.
        if (!update)
            setupPath()->setText(QStringLiteral("/srv/typed here"));
        next();
        child<QCheckBox>(form, "ShortCutCB")->setChecked(shortcut);
        next();
        QCOMPARE(pageName(form), QStringLiteral("Tab5"));
        // Compared through folderFromLabel, since the label's text is prepared for wrapping and
        // need not equal the plain path.
        QCOMPARE(folderFromLabel(text("SetupDestLbl")),
                 update ? "/srv/recorded" : "/srv/typed here");
        QTEST(text("SetuptypeLbl"), "kind");
        QTEST(text("ShortCutLbl"), "shortcutText");
        QCOMPARE(child<QPushButton>(form, "NextBtn")->text(), QStringLiteral("Setup"));
        // Reaching the summary must not touch the record; writing belongs to the run.
        QVERIFY(m_os.record->writes.empty());
    }

    void summaryEntries_data()
    {
        QTest::addColumn<bool>("menu");
        QTest::addColumn<QByteArray>("startAtLogin"); // Setup.info's value; empty: not named
        QTest::addColumn<bool>("login");              // the box left checked
        QTest::addColumn<QString>("menuText");
        QTest::addColumn<QString>("loginText"); // empty: the line is not shown
        QTest::newRow("menu, login")
            << true << QByteArray("yes") << true << "Add an entry to the Start menu"
            << "Start at login";
        QTest::newRow("no menu, login refused")
            << false << QByteArray("yes") << false << "Without a Start menu entry"
            << "Not started at login";
        // The box is left checked but is not offered, so a checked box alone must not bring the
        // line into the summary.
        QTest::newRow("login not offered")
            << true << QByteArray() << true << "Add an entry to the Start menu"
            << "";
    }

    // The summary names the Start menu entry and, where offered, the start at login.
    void summaryEntries()
    {
        QFETCH(bool, menu);
        QFETCH(QByteArray, startAtLogin);
        QFETCH(bool, login);
        QFETCH(QString, loginText);
        // With an empty value the key is still written, with nothing after the equals sign. The
        // test startAtLogin covers the key being left out.
        TSetupForm* form = open("[Shortcut]\nStartAtLogin=" + startAtLogin + "\n");
        setupPath()->setText(m_dir->filePath("inst"));
        next();
        next();
        next();
        child<QCheckBox>(form, "StartMenuCB")->setChecked(menu);
        child<QCheckBox>(form, "StartAtLoginCB")->setChecked(login);
        next();
        QCOMPARE(pageName(form), QStringLiteral("Tab5"));
        QTEST(text("StartMenuLbl"), "menuText");
        auto* loginLabel = child<QLabel>(form, "StartAtLoginLbl");
        // Asked with isVisible() while Tab5 is the current page, because a widget on a hidden page
        // counts as invisible in any case.
        QCOMPARE(loginLabel->isVisible(), !loginText.isEmpty());
        if (!loginText.isEmpty())
            QCOMPARE(loginLabel->text(), loginText);
        // Every line inside the details box.
        auto* group = child<QWidget>(form, "SetupDeteilsGroupBox");
        // A label's geometry is relative to its parent, and bottom() is the last row of pixels
        // inside it. A label at 100 with a height of 20 has its bottom at 119 and still fits a box
        // 120 high.
        for (const char* name : {"ShortCutLbl", "StartMenuLbl", "StartAtLoginLbl"})
            QVERIFY2(child<QLabel>(form, name)->geometry().bottom() < group->height(), name);
    }

    void summaryFolder_data()
    {
        QTest::addColumn<QString>("tail"); // below the test's folder
        QTest::addColumn<bool>("whole");
        QTest::newRow("short") << "inst" << true;
        QTest::newRow("long, wrapped") << "Users/Joerg/AppData/Local/Programs/Kestrovane" << true;
        // Thirty times "deep/" makes 150 characters before the last name, too many for the box
        // even when wrapped after each separator.
        QTest::newRow("very long, cut in the middle")
            << QString("deep/").repeated(30) + "Kestrovane" << false;
        // 120 letters without a separator offer no place for a break, so the cut has to fall
        // inside the name.
        QTest::newRow("one long name, cut in the middle") << QString(120, u'k') << false;
    }

    // The summary shows the folder whole, broken after separators, and cuts only what cannot fit
    // in its box out of the middle: the start and the program's folder stay.
    void summaryFolder()
    {
        QFETCH(QString, tail);
        QFETCH(bool, whole);
        TSetupForm* form = open();
        // The native form is typed, because the label and the tooltip are compared with this same
        // string.
        const QString folder = QDir::toNativeSeparators(m_dir->filePath(tail));
        setupPath()->setText(folder);
        next();
        next();
        next();
        next();
        QCOMPARE(pageName(form), QStringLiteral("Tab5"));
        auto* dest = child<QLabel>(form, "SetupDestLbl");
        const QString shown = folderFromLabel(dest->text());
        // Checks both directions: a folder that fits must be shown unchanged, and one that does
        // not fit must differ.
        QCOMPARE(shown == folder, whole);
        if (!whole) {
            QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
            // section(…, 0, 0) is the part before the ellipsis and section(…, 1) all that follows
            // it. For "/a/bbb/c" shown as "/a/…/c" these are "/a/" and "/c", which must be the
            // real start and end of the folder.
            QVERIFY(folder.startsWith(shown.section(QChar(0x2026), 0, 0)));
            QVERIFY(folder.endsWith(shown.section(QChar(0x2026), 1)));
            // At least the last eight characters must survive the cut. Without this, a label
            // ending in the ellipsis would pass, as every string ends with an empty one.
            QVERIFY(shown.endsWith(folder.right(8)));
        }
        // The tooltip carries the uncut folder in all rows, so a shortened path can still be read
        // in full.
        QCOMPARE(dest->toolTip(), folder);
        // It fits the label's box, as painted.
        const QRect need = dest->fontMetrics().boundingRect(QRect(0, 0, dest->width(), 1 << 20),
                                                            Qt::TextWordWrap, dest->text());
        QVERIFY2(need.width() <= dest->width() && need.height() <= dest->height(),
                 qPrintable(QStringLiteral("%1x%2").arg(need.width()).arg(need.height())));
    }

    void startAtLogin_data()
    {
        QTest::addColumn<QByteArray>("value"); // of StartAtLogin=; empty: not named
        QTest::addColumn<bool>("untick");      // the user unticks the box
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("yes") << QByteArray("yes") << false << true << true;
        // The capital letter checks that the value is compared without regard to case.
        QTest::newRow("yes, unticked") << QByteArray("Yes") << true << true << false;
        // The box is checked although it is hidden, so the choice handed to the run must also
        // depend on the offer, not on the box alone.
        QTest::newRow("no") << QByteArray("no") << false << false << false;
        QTest::newRow("not named") << QByteArray() << false << false << false;
    }

    // The shortcut page offers it where Setup.info says so, checked; the run gets the choice.
    void startAtLogin()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, untick);
        QFETCH(bool, offered);
        TSetupForm* form = open(value.isEmpty() ? QByteArray("[Shortcut]\n")
                                                : "[Shortcut]\nStartAtLogin=" + value + "\n");
        setupPath()->setText(m_dir->filePath("inst"));
        next();
        next();
        next();
        QCOMPARE(pageName(form), QStringLiteral("Tab4"));
        auto* box = child<QCheckBox>(form, "StartAtLoginCB");
        QCOMPARE(box->isVisible(), offered);
        QCOMPARE(box->text(), QStringLiteral("Start at login"));
        QVERIFY(box->isChecked());
        // Clicked 8 pixels from the left edge, on the tick box itself. The middle of a wide check
        // box can lie beyond its caption, where Qt does not take the click.
        if (untick)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QTEST(form->Choices().autostart, "chosen");
    }

    void updateWithoutRecord()
    {
        TSetupForm* form = open();
        next();
        child<QRadioButton>(form, "UpdateRB")->setChecked(true);
        next();
        // Without a record the page must not change: the message comes up and the field keeps the
        // folder it had from the start.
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
        // A second record under the names used when Setup.info gives none. Finding "/wrong" would
        // mean that the lookup ignored the names given to open().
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
        // The lookup has overwritten the field, and going back does not restore the earlier text.
        QCOMPARE(setupPath()->text(), QStringLiteral("/srv/Tovrik"));
        QCOMPARE(m_seams.messages, QStringList());
        QVERIFY(m_os.record->writes.empty());
    }

    void updateKeyWithoutValue()
    {
        TSetupForm* form = open();
        // Naming the key with operator[] is enough to create it, with no value inside.
        m_os.record->records["\\SOFTWARE\\Morvendal\\No Name"]; // the key alone
        next();
        child<QRadioButton>(form, "UpdateRB")->setChecked(true);
        next();
        // An existing key counts as found, unlike no key at all, which holds the user on Tab2. The
        // folder is then empty, and the check for an empty folder on Tab3 stops the next click.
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
        // Set once the form is open and before Next on Tab2, the click that looks up the record.
        m_os.record->readError = "Invalid registry data type: \"No NameSetupPath\"";
        next();
        child<QRadioButton>(form, "UpdateRB")->setChecked(true);
        next();
        // The error ends the click before the page is changed, so the user is still where the
        // choice was made.
        QCOMPARE(pageName(form), QStringLiteral("Tab2"));
        QCOMPARE(kit::reports().size(), 1);
        QCOMPARE(kit::reports()[0],
                 TApplication::errorReportText("Invalid registry data type: \"No NameSetupPath\""));
        // The failure goes to the error report alone; the message about a directory not found
        // belongs to a record that does not exist.
        QCOMPARE(m_seams.messages, QStringList());
    }

    void cancelClosesAtOnce_data()
    {
        QTest::addColumn<int>("nexts");
        QTest::addColumn<QString>("page");
        const char* pages[] = {"Tab1", "Tab2", "Tab3", "Tab4", "Tab5"};
        // The index is also the number of clicks needed: the row "Tab3" has index 2 and is reached
        // by two clicks from Tab1.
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
        // The caller tells a cancelled wizard from a finished one by this code, so closing the
        // window is not enough.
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
        // The user leaves the dialog without choosing. A choice is set all the same, to show that
        // it is not taken over.
        m_seams.pickerAnswers = false;
        m_seams.pickerChoice = QStringLiteral("/ignored");
        QTest::mouseClick(browse, Qt::LeftButton);
        // The dialog starts in the folder that stands in the field, which here came from SetupPath
        // in Setup.info.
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
        // A label without width would give the click below nothing to hit.
        QVERIFY(link->width() > 0);
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(m_os.opened(), std::vector<std::string>{"https://example.org/notes"});
        QTest::mouseClick(link, Qt::RightButton);
        // The count stays at 1 after the right click: only the left button opens the address.
        QCOMPARE(m_os.opened().size(), std::size_t(1));
        // The unused mouse-down method opens the caption of the label that sends it.
        form->LinkToSiteLblMouseDown(link, Qt::LeftButton, Qt::NoModifier, 1, 1);
        QCOMPARE(m_os.opened().back(), std::string("Our site"));
        // The form is not a label and so has no caption to open. The count stays at 2, one from
        // the left click and one from the direct call above.
        form->LinkToSiteLblMouseDown(form, Qt::LeftButton, Qt::NoModifier, 1, 1);
        QCOMPARE(m_os.opened().size(), std::size_t(2));
    }

    // ---- Keyboard ----

    void tabOrder()
    {
        TSetupForm* form = open();
        QStringList chain;
        // The focus chain is a ring, so the walk may start anywhere; it starts at Next and ends on
        // meeting it again.
        QWidget* w = child<QPushButton>(form, "NextBtn");
        do {
            // Labels, boxes and other widgets without Tab focus are in the chain as well and are
            // left out here. Hidden widgets are not, so the controls of all pages appear although
            // one page is shown; the real Tab key passes over the hidden ones.
            if (w->focusPolicy() & Qt::TabFocus)
                chain << w->objectName();
            w = w->nextInFocusChain();
        } while (w && w->objectName() != QLatin1String("NextBtn"));
        // The pages' controls in the order they are shown, then Next, Previous, Cancel.
        QCOMPARE(chain,
                 QStringList({"NextBtn", "PrevBtn", "CancelBtn", "SetupRB", "UpdateRB", "SetupPath",
                              "PathToSetupBtn", "ShortCutCB", "StartMenuCB", "StartAtLoginCB"}));
    }

    // Only the keyboard: Tab runs through the page, then Next, Previous and Cancel; Enter
    // presses Next wherever the focus is but on another button; the arrow keys choose Update.
    void keyboardWalk()
    {
        TSetupForm* form = open("[General]\nAppName=Tovrik\nCompanyName=Lunebrook\n");
        // Lies below the test's own folder and holds no files, so Tab3 lets it pass without a
        // refusal or a question.
        const QString recorded = m_dir->filePath("recorded");
        m_os.record->records["\\SOFTWARE\\Lunebrook\\Tovrik"]["TovrikSetupPath"] =
            recorded.toStdString();
        form->activateWindow();
        // Only an active window gives a widget the keyboard focus. Until then focusWidget() can be
        // null, and both helpers below use it without a check.
        QVERIFY(QTest::qWaitForWindowActive(form));
        auto focused = [] { return QApplication::focusWidget()->objectName(); };
        // The key goes to whichever widget has the focus at that moment, as from a real keyboard.
        // The widget is looked up anew for each key, because a page change can move the focus.
        auto key = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
        };
        QCOMPARE(focused(), QStringLiteral("NextBtn"));
        key(Qt::Key_Return);
        QCOMPARE(pageName(form), QStringLiteral("Tab2"));

        // Next stays visible over the page change and so keeps the focus. Previous does the same
        // near the end of this test.
        QCOMPARE(focused(), QStringLiteral("NextBtn"));
        key(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("PrevBtn"));
        key(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("CancelBtn"));
        // After Cancel the ring goes on to the first control of the page shown.
        key(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("SetupRB"));
        // The arrow key moves the focus within the group of radio buttons and checks the one it
        // reaches, so no Space is needed.
        key(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("UpdateRB"));
        QVERIFY(child<QRadioButton>(form, "UpdateRB")->isChecked());
        // From the last radio button Tab leaves the group for Next, and Shift+Tab comes back to
        // the checked one.
        key(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("NextBtn"));
        key(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focused(), QStringLiteral("UpdateRB"));
        key(Qt::Key_Enter); // the keypad's Enter too
        QCOMPARE(pageName(form), QStringLiteral("Tab3"));
        QCOMPARE(setupPath()->text(), recorded);

        // The new page's first control has the focus; Escape closes nothing.
        QCOMPARE(focused(), QStringLiteral("SetupPath"));
        key(Qt::Key_Escape);
        QVERIFY(form->isVisible());
        key(Qt::Key_Return);
        QCOMPARE(pageName(form), QStringLiteral("Tab4"));
        // The control that had the focus was hidden with its page, so the focus passes to the
        // first one of the new page.
        QCOMPARE(focused(), QStringLiteral("ShortCutCB"));
        // The box starts checked, so one Space clears it, and the summary below must say so.
        key(Qt::Key_Space);
        QVERIFY(!child<QCheckBox>(form, "ShortCutCB")->isChecked());
        key(Qt::Key_Return);
        QCOMPARE(pageName(form), QStringLiteral("Tab5"));
        QCOMPARE(text("ShortCutLbl"), QStringLiteral("Without a shortcut on the desktop"));

        // A page without controls gives Next the focus; a focused button takes its own Enter.
        QCOMPARE(focused(), QStringLiteral("NextBtn"));
        key(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("PrevBtn"));
        // Previous has to act here and not Next, which on Tab5 would start the run.
        key(Qt::Key_Return);
        QCOMPARE(pageName(form), QStringLiteral("Tab4"));
        QCOMPARE(m_seams.messages, QStringList());
        QCOMPARE(focused(), QStringLiteral("PrevBtn"));
        key(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("CancelBtn"));
        // Space presses a focused button as well, so Cancel closes the window without the mouse.
        key(Qt::Key_Space);
        QVERIFY(!form->isVisible());
    }

    void enterOnEveryPage_data()
    {
        QTest::addColumn<int>("nexts");        // Next pressed this often first
        QTest::addColumn<QString>("control");  // the focus when Enter comes
        QTest::addColumn<QString>("after");    // the page afterwards, or "closed"
        QTest::addColumn<int>("pickerStarts"); // the folder dialog opened
        // One page with the controls that can have the focus on it, the page that Enter leads to,
        // and the page behind Previous. The rows are made by crossing each page with its own
        // controls.
        struct Page
        {
            const char* name;
            QStringList controls;
            const char* next;
            const char* prev;
        };
        const QStringList buttons{"NextBtn", "PrevBtn", "CancelBtn"};
        const Page pages[] = {
            {"Tab1", {"NextBtn", "CancelBtn"}, "Tab2", ""},
            {"Tab2", QStringList{"SetupRB", "UpdateRB"} + buttons, "Tab3", "Tab1"},
            {"Tab3", QStringList{"SetupPath", "PathToSetupBtn"} + buttons, "Tab4", "Tab2"},
            {"Tab4", QStringList{"ShortCutCB", "StartMenuCB", "StartAtLoginCB"} + buttons, "Tab5",
             "Tab3"},
            // Next on the summary starts the run: without an archive it fails at once.
            {"Tab5", buttons, "TabSetup", "Tab4"},
        };
        int nexts = 0;
        for (const Page& page : pages) {
            for (const QString& control : page.controls) {
                // Next is the result unless the focus is on a button with an action of its own.
                // The three cases below are those buttons.
                QString after = QString::fromLatin1(page.next);
                if (control == QLatin1String("PrevBtn"))
                    after = QString::fromLatin1(page.prev);
                else if (control == QLatin1String("CancelBtn"))
                    after = QStringLiteral("closed");
                else if (control == QLatin1String("PathToSetupBtn"))
                    after = QString::fromLatin1(page.name);
                // For example, "Tab3 PathToSetupBtn" gets 2 clicks, stays on Tab3 and expects the
                // folder dialog once, where the other controls expect it 0 times.
                QTest::addRow("%s %s", page.name, qPrintable(control))
                    << nexts << control << after
                    << (control == QLatin1String("PathToSetupBtn") ? 1 : 0);
            }
            // Counts along with the pages, which must therefore stand in the order in which they
            // are walked.
            ++nexts;
        }
        // The failed run's page: Enter presses Close.
        QTest::newRow("TabSetup failed NextBtn") << 5 << "NextBtn"
                                                 << "closed" << 0;
    }

    void enterOnEveryPage()
    {
        QFETCH(int, nexts);
        QFETCH(QString, control);
        QFETCH(QString, after);
        QFETCH(int, pickerStarts);
        // Start at login is offered so that its box is visible on Tab4; otherwise the row for that
        // box would stop at the visibility check.
        TSetupForm* form = open("[Shortcut]\nStartAtLogin=yes\n");
        setupPath()->setText(m_dir->filePath("inst")); // the home folder itself is refused
        for (int i = 0; i < nexts; ++i)
            next();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QWidget* target = child<QWidget>(form, qPrintable(control));
        QVERIFY(target->isVisible());
        // The focus is set directly, as the way there by Tab is covered by keyboardWalk. It is
        // checked before the key is sent, since a refused focus would make the row test something
        // else.
        target->setFocus();
        QCOMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Return);
        if (after == QLatin1String("closed"))
            QVERIFY(!form->isVisible());
        else
            QCOMPARE(pageName(form), after);
        // Also proves the rows that expect 0: Enter in the folder field must press Next and not
        // open the dialog.
        QCOMPARE(m_seams.pickerStarts.size(), pickerStarts);
    }
};

KV_SETUP_TEST_MAIN(TestSetupWalk)
#include "tst_setupwalk.moc"
