// The wizard window: its form, start-up from Setup.info, navigation, keyboard and seams.

#include "SetupTestKit.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "IniFile.h"

using kit::child;
using kit::pageName;

namespace {
// Sentinels passed through the same QByteArray parameter as real file contents. open() compares
// them by value, so a data row must not use either text as the contents of Setup.info.
const QByteArray kNoFile = QByteArrayLiteral("<no file>");
const QByteArray kFolder = QByteArrayLiteral("<folder>");
// The long label texts are compared with CR LF line ends, so an expected text built with a bare
// "\n" would fail although it looks the same in the output.
const QString kCrLf = QStringLiteral("\r\n");

// The folder the wizard is expected to show when Setup.info gives none, with the platform's own
// separators, because the path edit is compared as plain text.
QString home()
{
    return QDir::toNativeSeparators(QDir::homePath());
}

// Expected text of Tab1Lbl. The name goes in exactly as read, so an empty AppName leaves two
// spaces in a row: "a version, of  software". Both setupInfo() and controls() build on this, so a
// change of wording belongs here only.
QString introduction(const QString& app)
{
    return QStringLiteral("The purpose of this process is to install or update a version, of ") +
           app + QStringLiteral(" software on this computer.") + kCrLf + kCrLf +
           QStringLiteral("Tap the \"Next\" button to start the process.");
}
} // namespace

// Drives a real TSetupForm through clicks and keys and reads the result back from its widgets by
// object name. Each test starts with open(), which builds a fresh folder, seams and window; two
// start-up tests build the window themselves. Input goes in through Setup.info, os_ (recorded
// values) and seams_ (answers to questions and to the folder picker), and what the form did is
// read from the widgets, from those two objects and from kit::reports(). A test must set records
// and answers after open(), which replaces the earlier ones, and before the click that uses them.
class TestSetupForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Declared after dir_, so that if both are still alive at the end the window is destroyed
    // before its folder is removed.
    std::unique_ptr<TSetupForm> form_;
    // Not owned. It is null until kit::makeForm() has filled it in, and it belongs to the form
    // made in that call, so it must not be used after form_ is reset.
    kit::RecordingPlatform* os_ = nullptr;
    // Tests change this object after the window exists, for example seams_.answer, and the form
    // sees the change. It therefore has to outlive the window, which cleanup() ensures by
    // destroying form_ while this member is still there.
    kit::Seams seams_;

    // A shown window beside the given Setup.info (kNoFile: none; kFolder: a folder of that name).
    TSetupForm* open(const QByteArray& setupInfo = kNoFile)
    {
        // The old window goes first, because the next lines replace the seams and the folder it
        // was working with.
        form_.reset();
        seams_ = kit::Seams();
        // The reports are shared by the whole program, not held per form. Without this, a report
        // from an earlier test would spoil checks such as reports().size() being 1.
        kit::reports().clear();
        dir_ = std::make_unique<QTemporaryDir>();
        // Setup.info has to be in place before the form is made and shown, since it is read during
        // start-up. With kNoFile neither branch runs and the folder stays empty.
        if (setupInfo == kFolder)
            QDir(dir_->path()).mkdir(QStringLiteral("Setup.info"));
        else if (setupInfo != kNoFile)
            kit::writeFile(dir_->filePath(QStringLiteral("Setup.info")), setupInfo);
        form_ = kit::makeForm(dir_->path(), os_, seams_);
        // Needed for more than looks: isVisible() is false for any child of a window that is not
        // shown, so the button checks depend on it.
        form_->show();
        return form_.get();
    }

    // A real mouse click, so the test goes through the button's own signal and not straight to a
    // handler. The handler has finished when this returns, so the page can be checked on the next
    // line.
    void next() { QTest::mouseClick(child<QPushButton>(form_.get(), "NextBtn"), Qt::LeftButton); }
    void prev() { QTest::mouseClick(child<QPushButton>(form_.get(), "PrevBtn"), Qt::LeftButton); }
    QLineEdit* setupPath() { return child<QLineEdit>(form_.get(), "SetupPath"); }
    QString text(const char* label) { return child<QLabel>(form_.get(), label)->text(); }

private slots:
    // Qt Test calls this after each test function and each data row, also when a check failed and
    // returned early. The window is destroyed before the folder that holds its Setup.info.
    void cleanup()
    {
        form_.reset();
        dir_.reset();
    }

    // ---- Setup.info ----

    void setupInfo_data()
    {
        // The values streamed into a row are matched to these columns by position, and QFETCH
        // needs the same type as declared here. A new column therefore means a new value in each
        // row below.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("linkText");
        QTest::addColumn<QString>("linkUrl");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("linkName");

        // The built-in names, expected wherever a key is missing. The rows below state them
        // explicitly, so a row shows which values came from the file and which did not.
        const QString noName = QStringLiteral("No Name");
        const QString morvendal = QStringLiteral("Morvendal");
        QTest::newRow("no file") << kNoFile << noName << morvendal << ""
                                 << "" << home() << "/MyApp";
        QTest::newRow("folder of that name") << kFolder << noName << morvendal << ""
                                             << "" << home() << "/MyApp";
        // The one row with CR LF line ends; the others use a bare LF. Both have to give values
        // without a stray "\r". Each value differs from its default, so a key that was not read
        // would show.
        QTest::newRow("every key") << QByteArray("[General]\r\n"
                                                 "AppName=Tovrik Notes\r\n"
                                                 "LinkToSiteName=Our site\r\n"
                                                 "LinkToSiteURL=https://example.org/notes\r\n"
                                                 "SetupPath=/opt/tovrik\r\n"
                                                 "CompanyName=Lunebrook\r\n"
                                                 "[Shortcut]\r\n"
                                                 "LinkName=/bin/tovrik\r\n")
                                   << "Tovrik Notes"
                                   << "Lunebrook"
                                   << "Our site"
                                   << "https://example.org/notes"
                                   << "/opt/tovrik"
                                   << "/bin/tovrik";
        // A key that is present with no value counts as an answer: the result is an empty text,
        // not the default. Compare "no file", where the same keys are missing and the defaults
        // appear.
        QTest::newRow("present but empty")
            << QByteArray("[General]\nAppName=\nLinkToSiteName=\nSetupPath=\nCompanyName=\n"
                          "[Shortcut]\nLinkName=\n")
            << ""
            << ""
            << ""
            << ""
            << ""
            << "";
        // Section and key names match in any case: [general] with appname gives "Lower", and
        // [SHORTCUT] with linkname gives "/x". The values keep their own case.
        QTest::newRow("names in other case")
            << QByteArray("[general]\nappname=Lower\nCOMPANYNAME=Upper\n[SHORTCUT]\nlinkname=/x\n")
            << "Lower"
            << "Upper"
            << ""
            << "" << home() << "/x";
        // Blanks around names and values are dropped, then one matching pair of quotes. "Quoted
        // App" loses its quotes, ' Co ' keeps the blanks inside them and becomes " Co ", and a
        // single quote mark alone has no partner and stays.
        QTest::newRow("quotes and blanks")
            << QByteArray("[General]\n  AppName   =   \"Quoted App\"  \nCompanyName = ' Co '\n"
                          "LinkToSiteName=\"\n")
            << "Quoted App"
            << " Co "
            << "\""
            << "" << home() << "/MyApp";
        // Only the first section of a name counts, and a later one is not merged into it. AppName
        // is "First", and CompanyName, which stands only in the second section, is not found, so
        // the default company appears.
        QTest::newRow("two General sections")
            << QByteArray("[General]\nAppName=First\n[General]\nAppName=Second\nCompanyName=Lost\n")
            << "First" << morvendal << ""
            << "" << home() << "/MyApp";
        // The first of two equal keys wins, so AppName is "One".
        QTest::newRow("a key twice")
            << QByteArray("[General]\nAppName=One\nAppName=Two\n") << "One" << morvendal << ""
            << "" << home() << "/MyApp";
        // A line that begins with a semicolon is no key, so the name falls back to the default and
        // "Hidden" appears nowhere.
        QTest::newRow("commented key")
            << QByteArray("[General]\n;AppName=Hidden\n") << noName << morvendal << ""
            << "" << home() << "/MyApp";
        // A key counts only in its own section. AppName under [Shortcut] and LinkName under
        // [General] are both ignored, which leaves the two defaults.
        QTest::newRow("keys in the wrong section")
            << QByteArray("[Shortcut]\nAppName=Misplaced\n[General]\nLinkName=/misplaced\n")
            << noName << morvendal << ""
            << "" << home() << "/MyApp";
        // "~/" is the home of whoever runs the installer; other uses of "~" stay as written.
        QTest::newRow("home folder") << QByteArray("[General]\nSetupPath=~/Applications/Tovrik\n")
                                     << noName << morvendal << ""
                                     << "" << home() + "/Applications/Tovrik"
                                     << "/MyApp";
        QTest::newRow("home folder alone")
            << QByteArray("[General]\nSetupPath=~\n") << noName << morvendal << ""
            << "" << home() << "/MyApp";
        QTest::newRow("tilde elsewhere")
            << QByteArray("[General]\nSetupPath=~other/x\n") << noName << morvendal << ""
            << "" << QDir::homePath() + "/~other/x" // relative: below the home folder
            << "/MyApp";
        // Non-Latin text together with a quote mark inside a value. That quote is neither first
        // nor last, so it has to survive the quote removal shown in "quotes and blanks".
        const QByteArray hebrew = QStringLiteral("[General]\nAppName=מערכת ניהול\n"
                                                 "CompanyName=חברה בע\"מ\n")
                                      .toUtf8();
        QTest::newRow("Hebrew, UTF-8")
            << hebrew << QStringLiteral("מערכת ניהול") << QStringLiteral("חברה בע\"מ") << ""
            << "" << home() << "/MyApp";
        // The three mark bytes stand directly before "[General]". They have to be dropped before
        // parsing, or the first line would not be recognised as a section header and both names
        // would fall back to the defaults.
        QTest::newRow("Hebrew, UTF-8 with BOM")
            << QByteArray("\xEF\xBB\xBF") + hebrew << QStringLiteral("מערכת ניהול")
            << QStringLiteral("חברה בע\"מ") << ""
            << "" << home() << "/MyApp";
    }

    // One body for all the rows: it opens the window on the row's file and checks each place a
    // value ends up in. The application name has three such places: its own label, the title of
    // the first page and the introduction. QTEST compares with the column of the given name, which
    // is why only two columns are fetched.
    void setupInfo()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, app);
        TSetupForm* form = open(file);

        QCOMPARE(form->windowTitle(), QStringLiteral("Setup 2.0.9"));
        QCOMPARE(form->VERSION, QStringLiteral("2.0.9"));
        QCOMPARE(text("AppNameLabel"), app);
        QCOMPARE(text("Tab1TitleLabel"), QStringLiteral("Setup ") + app);
        QCOMPARE(text("Tab1Lbl"), introduction(app));
        QTEST(text("CompanyNameLabel"), "company");
        QTEST(text("LinkToSiteLebel"), "linkText");
        QTEST(form->SETUPDATA_LINKTOSITEURL, "linkUrl");
        QTEST(setupPath()->text(), "folder");
        QTEST(form->SHORTCUTLINKNAME, "linkName");
        // The settings object exists even when there was no file or a folder stood in its place,
        // and its name is the full path of Setup.info in the given folder.
        QVERIFY(form->SETUPDATA);
        QCOMPARE(QString::fromStdString(form->SETUPDATA->FileName()),
                 dir_->filePath(QStringLiteral("Setup.info")));
        // Lets pending events run before the check, so that a message queued during start-up would
        // be counted. unreadableSetupInfo() shows that such a message can come after show().
        QTest::qWait(0);
        QCOMPARE(seams_.messages, QStringList());
    }

    void startsOnFirstPageWithTheExecutablesFolder()
    {
        TSetupForm* form = open();
        QCOMPARE(pageName(form), QStringLiteral("Tab1"));
        QVERIFY(!child<QPushButton>(form, "PrevBtn")->isVisible());
        QCOMPARE(child<QPushButton>(form, "NextBtn")->text(), QStringLiteral("Next >"));
        QVERIFY(child<QPushButton>(form, "NextBtn")->isEnabled());
        QVERIFY(child<QPushButton>(form, "CancelBtn")->isVisible());
        // The path ends in a slash, so a file name can be appended to it directly.
        QCOMPARE(form->THE_PATH, dir_->path() + QLatin1Char('/'));
    }

    // Without a folder given, the installer reads the Setup.info beside its executable, whatever
    // the current folder holds.
    void readsBesideTheExecutableNotTheCurrentFolder()
    {
        // A precondition of the test: with a Setup.info beside the test program, "No Name" below
        // would no longer show which folder was read.
        QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + "/Setup.info"));
        QTemporaryDir elsewhere;
        kit::writeFile(elsewhere.filePath(QStringLiteral("Setup.info")),
                       "[General]\nAppName=Wrong\n");
        const QString before = QDir::currentPath();
        // The current folder is changed only while the form is made and shown, and it is put back
        // before the first comparison. A failing QCOMPARE returns from the function at once and
        // would otherwise leave later tests running in a folder that has been deleted.
        QDir::setCurrent(elsewhere.path());
        // Made directly and not with open(), because open() passes a folder, and the case here is
        // the one without. The recording platform is set before show(), so start-up already runs
        // against it.
        TSetupForm form;
        form.setPlatform(std::make_unique<kit::RecordingPlatform>());
        form.show();
        QDir::setCurrent(before);
        QCOMPARE(form.THE_PATH, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
        QCOMPARE(child<QLabel>(&form, "AppNameLabel")->text(), QStringLiteral("No Name"));
    }

    // A file that exists but cannot be read: built-in texts, one message naming the file and the
    // reason, and a window that still works and closes.
    void unreadableSetupInfo()
    {
        // On Linux this file opens normally but reading from its start fails, because the first
        // page of the process is not mapped. That gives a read error which does not depend on file
        // permissions, so the test also works when run as root.
        if (!QFileInfo(QStringLiteral("/proc/self/mem")).exists())
            QSKIP("needs /proc/self/mem, whose first page cannot be read");
        dir_ = std::make_unique<QTemporaryDir>();
        const QString file = dir_->filePath(QStringLiteral("Setup.info"));
        // A link named Setup.info makes the form meet the unreadable file under the expected name.
        // This is why the set-up steps of open() are repeated here: open() can only write a file
        // or make a folder.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), file));
        seams_ = kit::Seams();
        form_ = kit::makeForm(dir_->path(), os_, seams_);
        form_->show();

        QCOMPARE(text("AppNameLabel"), QStringLiteral("No Name"));
        QCOMPARE(setupPath()->text(), home());
        QCOMPARE(form_->SHORTCUTLINKNAME, QStringLiteral("/MyApp"));
        // The message arrives after show() has returned, from the event loop, so the check has to
        // wait for it. The further 10 ms below give a second message time to appear, and the count
        // must still be 1.
        QTRY_COMPARE(seams_.messages.size(), 1);
        QVERIFY2(seams_.messages[0].contains(file), qPrintable(seams_.messages[0]));
        QVERIFY2(seams_.messages[0].contains(QStringLiteral("Input/output error")),
                 qPrintable(seams_.messages[0]));
        QTest::qWait(10);
        QCOMPARE(seams_.messages.size(), 1);

        next();
        QCOMPARE(pageName(form_.get()), QStringLiteral("Tab2"));
        QVERIFY(form_->close());
        form_.reset();
    }

    void setupInfoIsNeverWritten()
    {
        // The comment, the blanks around the equals sign, the trailing blanks and the empty lines
        // are there on purpose: a parser that wrote its data back would hardly reproduce them byte
        // for byte.
        const QByteArray bytes("; comment\n[General]\nAppName = Kept  \n\n\n[Shortcut]\n");
        open(bytes);
        const QString file = dir_->filePath(QStringLiteral("Setup.info"));
        // Taken after start-up and before the form closes its settings. It catches a rewrite with
        // the same bytes during FormDestroy() or destruction; a change made earlier, in open(),
        // shows only in the comparison of the bytes.
        const QDateTime stamp = QFileInfo(file).lastModified();
        // Called by hand to see SETUPDATA released. The form is then destroyed as usual, so
        // destruction has to cope with settings that are already gone.
        form_->FormDestroy();
        QVERIFY(!form_->SETUPDATA);
        form_.reset();
        QCOMPARE(kit::readFile(file), bytes);
        QCOMPARE(QFileInfo(file).lastModified(), stamp);
    }

    // ---- The form ----

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("box"); // width/height -1: sized by its text
        QTest::addColumn<QString>("text");

        // The object name is also the row's tag, so a failure names its control. The text is left
        // out for frames, images and the progress bar, for which controls() compares none.
        auto row = [](const char* name, const char* kind, const char* parent, QRect box,
                      const QString& text = QString()) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind)
                                << QString::fromLatin1(parent) << box << text;
        };
        // The width and height of -1 tell controls() to skip those two comparisons, because they
        // depend on the font the system has.
        auto at = [](int x, int y) { return QRect(x, y, -1, -1); };
        // The group box's labels sit in its client area, which begins below its title.
        auto inGroup = [](int x, int y) { return QRect(x, y + 16, -1, -1); };
        const QString nl = kCrLf;

        // The three main areas tile the fixed window of 524 by 364: side panel 170 plus pages 354
        // make the width, and 314 plus this bar's 50 make the height. Changing one of them means
        // changing its neighbour and window().
        row("NavPanel", "QFrame", "TSetupForm", QRect(0, 314, 524, 50));
        row("PrevBtn", "QPushButton", "NavPanel", QRect(263, 12, 75, 25), "< Previous");
        row("NextBtn", "QPushButton", "NavPanel", QRect(344, 12, 75, 25), "Next >");
        row("CancelBtn", "QPushButton", "NavPanel", QRect(432, 12, 75, 25), "Cancel");
        row("SidePanel", "QFrame", "TSetupForm", QRect(0, 0, 170, 314));
        row("SetupImage", "QLabel", "SidePanel", QRect(15, 7, 24, 24));
        row("MainTitleLbl", "QLabel", "SidePanel", at(48, 9), "Setup");
        row("CompanyNameLabel", "QLabel", "SidePanel", at(32, 58), "Morvendal");
        row("AppNameLabel", "QLabel", "SidePanel", at(32, 84), "No Name");
        row("LinkToSiteLebel", "QLabel", "SidePanel", at(32, 115), "");
        row("ShieldImage", "QLabel", "SidePanel", QRect(34, 279, 24, 24));
        row("ShieldLbl", "QLabel", "SidePanel", at(62, 284), "Secure setup");
        row("SetupPageControl", "QStackedWidget", "TSetupForm", QRect(170, 0, 354, 314));
        row("Tab1TitleLabel", "QLabel", "Tab1", at(11, 17), "Setup No Name");
        row("Tab1Lbl", "QLabel", "Tab1", QRect(11, 52, 310, 60), introduction("No Name"));
        // The numbers in the label names do not follow the pages: Tab1TitleLbl1 sits on Tab2,
        // Tab1TitleLbl2 on Tab3, and so on. The parent column is what tells where a control is.
        row("Tab1TitleLbl1", "QLabel", "Tab2", at(11, 17), "Select installation or update version");
        row("Tab1Lbl1", "QLabel", "Tab2", at(11, 52),
            "Select the desired installation type." + nl + nl +
                "Setup - A new installation of the system will be performed" + nl +
                " and delete previous settings and data." + nl + nl +
                "Update - The software files will be updated" + nl +
                " while saving data and settings.");
        row("SetupRB", "QRadioButton", "Tab2", at(93, 191), "Setup (Clean Install)");
        row("UpdateRB", "QRadioButton", "Tab2", at(93, 225), "Update existing setup");
        row("Tab1TitleLbl2", "QLabel", "Tab3", at(11, 17), "Choosing a path to install the system");
        row("Tab1Lbl2", "QLabel", "Tab3", at(11, 52), "Select the desired installation path");
        row("Label1", "QLabel", "Tab3", at(26, 88), "Installation path:");
        row("SetupPath", "QLineEdit", "Tab3", QRect(24, 104, 281, 23), home());
        row("PathToSetupBtn", "QPushButton", "Tab3", QRect(24, 137, 75, 25), "browse ...");
        row("Tab1Lbl3", "QLabel", "Tab3", at(26, 172),
            "You can choose a different installation path by" + nl + "Clicking the browse button");
        row("Tab1TitleLbl3", "QLabel", "Tab4", at(11, 17), "Create a shortcut");
        row("Tab1Lbl4", "QLabel", "Tab4", at(11, 49),
            "Confirm creating a shortcut to the software");
        row("ShortCutCB", "QCheckBox", "Tab4", at(22, 77),
            "A shortcut to the software on the desktop");
        row("StartMenuCB", "QCheckBox", "Tab4", at(22, 105), "Start menu");
        row("Tab1TitleLbl4", "QLabel", "Tab5", at(11, 17), "Installation summary");
        row("Tab1Lbl5", "QLabel", "Tab5", at(11, 49),
            "Below is a summary of the options selected for installation:");
        row("SetupDeteilsGroupBox", "QGroupBox", "Tab5", QRect(30, 75, 272, 190),
            "Installation details");
        row("Label2", "QLabel", "SetupDeteilsGroupBox", inGroup(16, 8), "Installation path:");
        row("SetupDestLbl", "QLabel", "SetupDeteilsGroupBox", inGroup(16, 32), "");
        row("Label3", "QLabel", "SetupDeteilsGroupBox", inGroup(16, 69), "Installation type:");
        // The text before the summary page has been filled in. On the way to Tab5 it is replaced
        // by "Setup" or "Update", and ShortCutLbl gets its English text in the same way; summary()
        // checks both.
        row("SetuptypeLbl", "QLabel", "SetupDeteilsGroupBox", inGroup(16, 90),
            QStringLiteral("התקנה"));
        row("Label4", "QLabel", "SetupDeteilsGroupBox", inGroup(16, 117), "shortcut:");
        row("ShortCutLbl", "QLabel", "SetupDeteilsGroupBox", inGroup(16, 138),
            QStringLiteral("קיצור דרך בשולחן העבודה"));
        row("Tab1TitleLbl5", "QLabel", "TabSetup", at(11, 17), "Installation is in progress");
        row("Tab1Lbl6", "QLabel", "TabSetup", at(11, 48),
            "At this point the installation is in progress.");
        // The only control with a fixed width and a free height. Here 140 is a minimum, not an
        // exact width; controls() treats this label separately.
        row("SetupProgressBarLbl", "QLabel", "TabSetup", QRect(103, 152, 140, -1),
            "The installation has started");
        row("SetupProgressBar", "QProgressBar", "TabSetup", QRect(48, 176, 268, 20));
        row("Tab1TitleLbl6", "QLabel", "FinishMessage", at(11, 22),
            "Installation completed successfully");
        row("Tab1Lbl7", "QLabel", "FinishMessage", at(11, 59),
            "Installation completed successfully." + nl +
                "You can run the software using the shortcut" + nl +
                "on the desktop, or directly from the installation partition.");
    }

    // Looks the control up by name anywhere in the window and checks its class, parent, place and
    // text. The class name has to match exactly, so replacing a control by a subclass with its own
    // Q_OBJECT fails here even if it looks the same.
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, parent);
        QFETCH(QRect, box);
        QFETCH(QString, text);
        TSetupForm* form = open();
        auto* w = form->findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        if (name == QLatin1String("SetupProgressBarLbl")) {
            // The status line stays centred on its place and widens for a longer text.
            QCOMPARE(w->y(), box.y());
            // The expected box runs from x = 103 to 242, so its centre is 172. A label widened to
            // 160 has to start near 93 to keep that centre. The one pixel of tolerance covers the
            // rounding of odd and even widths.
            QVERIFY(qAbs(w->geometry().center().x() - box.center().x()) <= 1);
            QVERIFY(w->width() >= box.width());
            // Takes over the actual width, so that the exact comparison below, meant for the other
            // controls, cannot fail for a label that was allowed to widen.
            box.setWidth(w->width());
        } else {
            QCOMPARE(w->pos(), box.topLeft());
        }
        if (box.width() >= 0)
            QCOMPARE(w->width(), box.width());
        if (box.height() >= 0)
            QCOMPARE(w->height(), box.height());
        // Nothing is cut off: a control fits its text and its parent (a hidden page is not laid
        // out yet: the page stack gives its width).
        QWidget* up = w->parentWidget();
        // A control placed directly on a page is measured against the page stack, 354 wide. For
        // other controls the parent's own width is right: the labels in the group box have to fit
        // its 272 pixels, not the whole page.
        const int room = up->parentWidget() == child<QWidget>(form, "SetupPageControl")
                             ? up->parentWidget()->width()
                             : up->width();
        // right() is the last pixel inside the control, so strictly less than the room means it
        // just fits: the page stack ends at 523 in a window 524 wide.
        QVERIFY2(w->geometry().right() < room, qPrintable(name));
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // A label with a picture has no text to compare, so its size is checked instead. The
            // width check below leaves out the word-wrapped introduction, whose text is meant to
            // break into the width it is given.
            if (label->pixmap().isNull())
                QCOMPARE(label->text(), text);
            else
                QCOMPARE(label->size(), QSize(24, 24));
            if (!label->wordWrap() && label->pixmap().isNull())
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(name));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            QCOMPARE(button->text(), text);
            // The button size is fixed, while the size hint includes the style's margins. Up to 8
            // pixels may be taken from those: a button of 75 passes with a hint of up to 83.
            QVERIFY2(button->width() >= button->sizeHint().width() - 8, qPrintable(name));
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            QCOMPARE(group->title(), text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            QCOMPARE(edit->text(), text);
        }
    }

    void hints()
    {
        TSetupForm* form = open();
        QCOMPARE(setupPath()->toolTip(), QStringLiteral("הנתיב אליו תותקן המערכת"));
        QCOMPARE(child<QPushButton>(form, "PathToSetupBtn")->toolTip(),
                 QStringLiteral("בחירת נתיב התקנה שונה"));
    }

    void pagesInOrder()
    {
        TSetupForm* form = open();
        auto* pages = child<QStackedWidget>(form, "SetupPageControl");
        QStringList names;
        // Goes through the stack by index, so an added, missing or moved page fails, including the
        // last two, which the navigation tests below do not reach.
        for (int i = 0; i < pages->count(); ++i)
            names << pages->widget(i)->objectName();
        QCOMPARE(names, QStringList(
                            {"Tab1", "Tab2", "Tab3", "Tab4", "Tab5", "TabSetup", "FinishMessage"}));
    }

    void fonts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<QColor>("color");
        // The nine headings share one look, so they are generated from a list; a new heading needs
        // only its name here.
        for (const char* title :
             {"MainTitleLbl", "AppNameLabel", "Tab1TitleLabel", "Tab1TitleLbl1", "Tab1TitleLbl2",
              "Tab1TitleLbl3", "Tab1TitleLbl4", "Tab1TitleLbl5", "Tab1TitleLbl6"})
            QTest::newRow(title) << title << 15 << true << false << QColor(Qt::black);
        QTest::newRow("link") << "LinkToSiteLebel" << 12 << false << true << QColor(Qt::blue);
        QTest::newRow("shield") << "ShieldLbl" << 12 << false << false << QColor(0, 128, 0);
    }

    void fonts()
    {
        QFETCH(QString, name);
        TSetupForm* form = open();
        auto* label = form->findChild<QLabel*>(name);
        QVERIFY(label);
        // Font and palette settings may be applied only when a widget is first polished, and most
        // of these labels sit on pages that have not been shown. Without this call the values read
        // below could be the unpolished ones.
        label->ensurePolished();
        const QFont font = label->font();
        QCOMPARE(font.family(), QStringLiteral("Segoe UI")); // the system picks a fallback
        QTEST(font.pixelSize(), "pixels");
        QTEST(font.bold(), "bold");
        QTEST(font.underline(), "underline");
        QTEST(label->palette().color(QPalette::WindowText), "color");
    }

    // A name wider than the side panel (in whatever font the system has) is set smaller, not cut.
    void longNameIsSetSmallerNotCut()
    {
        // The label starts at x = 32 in a panel 170 wide, which leaves too little room for this
        // name at the normal 15 pixels.
        TSetupForm* form = open("[General]\nAppName=Tovrik Notes Studio Edition\n");
        auto* name = child<QLabel>(form, "AppNameLabel");
        // fontInfo() gives the font really used, while font() gives the one asked for. The size
        // has to have shrunk in fact, and the weight must not be lost when the smaller font is
        // set.
        QVERIFY(name->fontInfo().pixelSize() < 15);
        QVERIFY(name->font().bold());
        QVERIFY(name->geometry().right() < child<QWidget>(form, "SidePanel")->width());
        // Together with the line above this rules out both ways of losing text: running past the
        // panel, and clipping inside a label narrower than its own text.
        QVERIFY(name->width() >= name->sizeHint().width());
    }

    void window()
    {
        TSetupForm* form = open();
        QCOMPARE(form->size(), QSize(524, 364));
        // Equal minimum and maximum sizes are what keep the user from resizing the window; the
        // missing maximise button below belongs to the same rule.
        QCOMPARE(form->minimumSize(), QSize(524, 364));
        QCOMPARE(form->maximumSize(), QSize(524, 364));
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(form->palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(form->autoFillBackground());
        const QPoint centre = form->screen()->availableGeometry().center();
        // Within the window frame's margins of the centre.
        QVERIFY(qAbs(form->geometry().center().x() - centre.x()) <= 4);
        QVERIFY(qAbs(form->geometry().center().y() - centre.y()) <= 4);
        // No default button: Enter and Escape act only on the control with the focus.
        for (QPushButton* b : form->findChildren<QPushButton*>())
            QVERIFY2(!b->isDefault(), qPrintable(b->objectName()));
        QCOMPARE(child<QLabel>(form, "MainTitleLbl")->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(child<QLabel>(form, "SetupProgressBarLbl")->layoutDirection(), Qt::RightToLeft);
        for (const char* centred : {"AppNameLabel", "LinkToSiteLebel", "SetupProgressBarLbl"})
            QVERIFY2(child<QLabel>(form, centred)->alignment() & Qt::AlignHCenter, centred);
        QVERIFY(child<QLabel>(form, "Tab1Lbl")->wordWrap());
        QVERIFY(!form->windowIcon().isNull());
        // The timer is looked up by object name. It has to exist with its interval set but must
        // not run yet, since a window that has only been opened has nothing to wait for.
        auto* timer = form->findChild<QTimer*>(QStringLiteral("Timer"));
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 4000);
        QVERIFY(!timer->isActive());
    }

    // ---- Navigation ----

    void walk()
    {
        // One step of the walk: the click to make, then the state expected after it. prev and
        // cancel say whether those buttons are visible, and next is the caption of the Next
        // button.
        struct Step
        {
            const char* action;
            const char* page;
            bool prev;
            const char* next;
            bool cancel;
        };
        // The walk goes back from each page, also twice from Tab5, to show that leaving it
        // restores the caption "Next >". It turns round at Tab5 and does not click the button
        // while it reads "Setup". The "start" step matches neither action, so it checks the
        // opening state without a click.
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
        setupPath()->setText(dir_->filePath("inst")); // the home folder itself is refused
        auto* prevBtn = child<QPushButton>(form, "PrevBtn");
        auto* nextBtn = child<QPushButton>(form, "NextBtn");
        int i = 0;
        for (const Step& s : steps) {
            // The running number tells equal steps apart: "1 next -> Tab2" and "3 next -> Tab2"
            // check the same thing after a different history.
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
        QCOMPARE(seams_.messages, QStringList());
    }

    void emptyFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("shown"); // the folder on the path page afterwards
        // Rows fill %1 with the folder as it was typed, so the message has to name exactly that
        // folder.
        const QString refused = "The folder \"%1\" cannot be an install folder: it holds the "
                                "system's or your own files. Choose a folder of its own, for "
                                "example a new folder inside it.";
        QTest::newRow("empty") << ""
                               << "Tab3" << QStringList{"You must choose a directory for the setup"}
                               << "";
        // Blanks are not trimmed to an empty text: three blanks are a valid relative name and end
        // up as a folder of that name below the home folder. Only a truly empty edit gives the
        // message of the row above.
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
        // Set only once Tab3 is showing, so the third click is the one that judges it. An accepted
        // relative folder is written back to the edit in full, "x" becoming home plus "/x",
        // whereas a refused one stays as typed for the user to correct.
        setupPath()->setText(folder);
        next();
        QTEST(pageName(form), "page");
        QTEST(seams_.messages, "messages");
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
        // One file lies directly in the folder and one in a subfolder, so the expected count of 2
        // also shows that files are counted through the whole tree.
        const QString folder = dir_->filePath("mine");
        kit::writeFile(folder + "/a.txt", "a");
        kit::writeFile(folder + "/sub/b.txt", "b");
        next();
        next();
        setupPath()->setText(folder);
        seams_.answer = answer;
        next();
        QTEST(pageName(form), "page");
        // Exactly one question in both rows: the answer decides only whether the page changes.
        QCOMPARE(seams_.questions.size(), 1);
        QVERIFY2(seams_.questions[0].contains("already holds 2 files"),
                 qPrintable(seams_.questions[0]));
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
        // The record's key is made of the company and application names, and the value name is the
        // application name followed by "SetupPath", here "TovrikSetupPath". The update rows find
        // their folder through it.
        os_->records["\\SOFTWARE\\Lunebrook\\Tovrik"]["TovrikSetupPath"] = "/srv/recorded";
        next();
        child<QRadioButton>(form, update ? "UpdateRB" : "SetupRB")->setChecked(true);
        next();
        QCOMPARE(pageName(form), QStringLiteral("Tab3"));
        // In the update rows the edit is left alone, so the summary has to show the recorded
        // folder. The clean-install rows type another one, which would reveal a record used
        // without being asked for.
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
        // Reaching the summary must leave the system untouched: up to this page the wizard only
        // collects choices.
        QVERIFY(os_->writes.empty());
    }

    void updateWithoutRecord()
    {
        TSetupForm* form = open();
        next();
        child<QRadioButton>(form, "UpdateRB")->setChecked(true);
        next();
        QCOMPARE(pageName(form), QStringLiteral("Tab2"));
        QCOMPARE(seams_.messages, QStringList{"Didnt find a directory for update."});
        // A failed lookup must not clear or change the folder, because the user can still switch
        // to a clean install and needs a usable default there.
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
        os_->records["\\SOFTWARE\\Lunebrook\\Tovrik"]["TovrikSetupPath"] = "/srv/Tovrik";
        // A decoy under the built-in names. If the lookup ignored the names from Setup.info, the
        // edit would show "/wrong".
        os_->records["\\SOFTWARE\\Morvendal\\No Name"]["No NameSetupPath"] = "/wrong";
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
        QCOMPARE(seams_.messages, QStringList());
        QVERIFY(os_->writes.empty());
    }

    void updateKeyWithoutValue()
    {
        TSetupForm* form = open();
        // Indexing creates the entry with no values in it. A key without a value differs from no
        // key at all: the wizard goes on to Tab3 with an empty folder and no message, whereas
        // updateWithoutRecord() stays on Tab2. The empty folder is then stopped by the usual check
        // on Tab3.
        os_->records["\\SOFTWARE\\Morvendal\\No Name"]; // the key alone
        next();
        child<QRadioButton>(form, "UpdateRB")->setChecked(true);
        next();
        QCOMPARE(pageName(form), QStringLiteral("Tab3"));
        QCOMPARE(setupPath()->text(), QString());
        next();
        QCOMPARE(pageName(form), QStringLiteral("Tab3"));
        QCOMPARE(seams_.messages, QStringList{"You must choose a directory for the setup"});
    }

    // A record value of another type ends the click in the top-level error report.
    void updateRecordOfAnotherType()
    {
        TSetupForm* form = open();
        // Makes the lookup fail with this text during the click. The page is still Tab2 afterwards
        // because the error ends the click before the page changes, and it appears in the reports,
        // not among the form's own messages.
        os_->readError = "Invalid registry data type: \"No NameSetupPath\"";
        next();
        child<QRadioButton>(form, "UpdateRB")->setChecked(true);
        next();
        QCOMPARE(pageName(form), QStringLiteral("Tab2"));
        QCOMPARE(kit::reports().size(), 1);
        QCOMPARE(kit::reports()[0],
                 TApplication::errorReportText("Invalid registry data type: \"No NameSetupPath\""));
        QCOMPARE(seams_.messages, QStringList());
    }

    void cancelClosesAtOnce_data()
    {
        QTest::addColumn<int>("nexts");
        QTest::addColumn<QString>("page");
        const char* pages[] = {"Tab1", "Tab2", "Tab3", "Tab4", "Tab5"};
        // The number of clicks equals the page's index, so i = 0 cancels on Tab1 and i = 4 on
        // Tab5.
        for (int i = 0; i < 5; ++i)
            QTest::newRow(pages[i]) << i << pages[i];
    }

    void cancelClosesAtOnce()
    {
        QFETCH(int, nexts);
        TSetupForm* form = open();
        setupPath()->setText(dir_->filePath("inst")); // the home folder itself is refused
        for (int i = 0; i < nexts; ++i)
            next();
        QTEST(pageName(form), "page");
        QTest::mouseClick(child<QPushButton>(form, "CancelBtn"), Qt::LeftButton);
        // Only hidden, not destroyed: form_ still owns the window, so the pointer stays valid for
        // this check.
        QVERIFY(!form->isVisible());
        QCOMPARE(seams_.messages, QStringList());
        QVERIFY(kit::reports().isEmpty());
    }

    void folderPicker()
    {
        TSetupForm* form = open("[General]\nSetupPath=/opt/start\n");
        next();
        next();
        auto* browse = child<QPushButton>(form, "PathToSetupBtn");
        // The picker is cancelled although a choice is set. This shows that the form goes by the
        // answer and does not take over a path from a cancelled picker.
        seams_.pickerAnswers = false;
        seams_.pickerChoice = QStringLiteral("/ignored");
        QTest::mouseClick(browse, Qt::LeftButton);
        // The picker starts in the folder now in the edit, which here comes from Setup.info.
        QCOMPARE(seams_.pickerStarts, QStringList{"/opt/start"});
        QCOMPARE(setupPath()->text(), QStringLiteral("/opt/start"));
        seams_.pickerAnswers = true;
        seams_.pickerChoice = QStringLiteral("/srv/chosen folder");
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(setupPath()->text(), QStringLiteral("/srv/chosen folder"));
    }

    void linkOpensTheAddressNotTheText()
    {
        TSetupForm* form = open("[General]\nLinkToSiteName=Our site\n"
                                "LinkToSiteURL=https://example.org/notes\n");
        auto* link = child<QLabel>(form, "LinkToSiteLebel");
        // The click aims at the middle of the label, so the label needs some width to be hit at
        // all.
        QVERIFY(link->width() > 0);
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(os_->opened, std::vector<std::string>{"https://example.org/notes"});
        QTest::mouseClick(link, Qt::RightButton);
        // The right click adds nothing, so the count is still the one from the left click.
        QCOMPARE(os_->opened.size(), std::size_t(1));
        // The unused mouse-down method opens the caption of the label that sends it.
        form->LinkToSiteLblMouseDown(link, Qt::LeftButton, Qt::NoModifier, 1, 1);
        QCOMPARE(os_->opened.back(), std::string("Our site"));
        // The sender here is the form, not a label, so there is no caption to open and the count
        // stays at 2.
        form->LinkToSiteLblMouseDown(form, Qt::LeftButton, Qt::NoModifier, 1, 1);
        QCOMPARE(os_->opened.size(), std::size_t(2));
    }

    // ---- Keyboard ----

    void tabOrder()
    {
        TSetupForm* form = open();
        QStringList chain;
        QWidget* w = child<QPushButton>(form, "NextBtn");
        // The focus chain is a ring that also holds labels, panels and controls on hidden pages.
        // Starting and stopping at NextBtn goes round it once, and the filter keeps what Tab can
        // stop at. The loop tests at its end because the start is also the stop. keyboardWalk()
        // checks the same order with real keys, where hidden pages are skipped.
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
        // There is no focus widget until the window is active, and sending a key to a null widget
        // would break the test, so activation has to be waited for.
        QVERIFY(QTest::qWaitForWindowActive(form));
        // Asked anew for each key, since nearly every key press below moves the focus.
        auto focused = [] { return QApplication::focusWidget(); };
        QCOMPARE(focused()->objectName(), QStringLiteral("NextBtn"));

        // Enter works on the focused button even though window() requires that no button is the
        // default one. NextBtn lies outside the pages and so keeps the focus when the page
        // changes, which is why the next Tab starts from it.
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(pageName(form), QStringLiteral("Tab2"));
        // Tab reaches the install type, Update first; Space or the arrow keys choose.
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused()->objectName(), QStringLiteral("UpdateRB"));
        QTest::keyClick(focused(), Qt::Key_Space);
        QVERIFY(child<QRadioButton>(form, "UpdateRB")->isChecked());
        // SetupRB stands above UpdateRB on the page, at y = 191 against 225, so Up leads to it
        // although Tab reaches UpdateRB first. The arrow also moves the choice, which is needed
        // here: no record exists, so an update would not get past Tab2.
        QTest::keyClick(focused(), Qt::Key_Up);
        QCOMPARE(focused()->objectName(), QStringLiteral("SetupRB"));
        QVERIFY(child<QRadioButton>(form, "SetupRB")->isChecked());
        // The two radio buttons count as one stop: from SetupRB the focus goes straight to
        // NextBtn, although UpdateRB lies between them in the tab order.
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
        // The count covers the whole walk, so it also shows that Enter in the folder edit did not
        // open the picker.
        QCOMPARE(seams_.pickerStarts.size(), 1);
        QCOMPARE(pageName(form), QStringLiteral("Tab3"));

        // Previous and Cancel are reached the same way.
        QTest::keyClick(focused(), Qt::Key_Tab); // ShortCutCB is on a hidden page: skipped
        QCOMPARE(focused()->objectName(), QStringLiteral("PrevBtn"));
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(pageName(form), QStringLiteral("Tab2"));
        // PrevBtn is still visible on Tab2 and keeps the focus, so a single Tab from it reaches
        // CancelBtn.
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused()->objectName(), QStringLiteral("CancelBtn"));
        QTest::keyClick(focused(), Qt::Key_Space);
        QVERIFY(!form->isVisible());
    }
};

// Supplies the program's main function for this class. The moc file is included after it because a
// Q_OBJECT class defined in a .cpp file needs its generated code in the same translation unit,
// below the class.
KV_SETUP_TEST_MAIN(TestSetupForm)
#include "tst_setupform.moc"
