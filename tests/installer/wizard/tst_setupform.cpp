// The wizard window: start-up from Setup.info, its form and what it shows.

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

using kit::child;
using kit::pageName;
using namespace formfix;

class TestSetupForm : public QObject, protected FormFixture
{
    Q_OBJECT

private slots:
    void cleanup() { closeForm(); }

    // ---- Setup.info ----

    void setupInfo_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("linkText");
        QTest::addColumn<QString>("linkUrl");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("linkName");

        const QString noName = QStringLiteral("No Name");
        const QString morvendal = QStringLiteral("Morvendal");
        QTest::newRow("no file") << kNoFile << noName << morvendal << ""
                                 << "" << home() << "/MyApp";
        QTest::newRow("folder of that name") << kFolder << noName << morvendal << ""
                                             << "" << home() << "/MyApp";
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
        QTest::newRow("present but empty")
            << QByteArray("[General]\nAppName=\nLinkToSiteName=\nSetupPath=\nCompanyName=\n"
                          "[Shortcut]\nLinkName=\n")
            << ""
            << ""
            << ""
            << ""
            << ""
            << "";
        QTest::newRow("names in other case")
            << QByteArray("[general]\nappname=Lower\nCOMPANYNAME=Upper\n[SHORTCUT]\nlinkname=/x\n")
            << "Lower"
            << "Upper"
            << ""
            << "" << home() << "/x";
        QTest::newRow("quotes and blanks")
            << QByteArray("[General]\n  AppName   =   \"Quoted App\"  \nCompanyName = ' Co '\n"
                          "LinkToSiteName=\"\n")
            << "Quoted App"
            << " Co "
            << "\""
            << "" << home() << "/MyApp";
        QTest::newRow("two General sections")
            << QByteArray("[General]\nAppName=First\n[General]\nAppName=Second\nCompanyName=Lost\n")
            << "First" << morvendal << ""
            << "" << home() << "/MyApp";
        QTest::newRow("a key twice")
            << QByteArray("[General]\nAppName=One\nAppName=Two\n") << "One" << morvendal << ""
            << "" << home() << "/MyApp";
        QTest::newRow("commented key")
            << QByteArray("[General]\n;AppName=Hidden\n") << noName << morvendal << ""
            << "" << home() << "/MyApp";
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
        const QByteArray hebrew = QStringLiteral("[General]\nAppName=מערכת ניהול\n"
                                                 "CompanyName=חברה בע\"מ\n")
                                      .toUtf8();
        QTest::newRow("Hebrew, UTF-8")
            << hebrew << QStringLiteral("מערכת ניהול") << QStringLiteral("חברה בע\"מ") << ""
            << "" << home() << "/MyApp";
        QTest::newRow("Hebrew, UTF-8 with BOM")
            << QByteArray("\xEF\xBB\xBF") + hebrew << QStringLiteral("מערכת ניהול")
            << QStringLiteral("חברה בע\"מ") << ""
            << "" << home() << "/MyApp";
    }

    void setupInfo()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, app);
        TSetupForm* form = open(file);

        // The installer's own version shows in the title.
        QCOMPARE(form->windowTitle(), QStringLiteral("Setup 2.0.9"));
        QCOMPARE(text("AppNameLabel"), app);
        QCOMPARE(text("Tab1TitleLabel"), QStringLiteral("Setup ") + app);
        QCOMPARE(text("Tab1Lbl"), introduction(app));
        QTEST(text("CompanyNameLabel"), "company");
        QTEST(text("LinkToSiteLebel"), "linkText");
        QTEST(setupPath()->text(), "folder");
        const SetupChoices choices = form->Choices();
        QTEST(choices.product.siteUrl, "linkUrl");
        QTEST(choices.product.linkName, "linkName");
        // Read from the installer's folder: the run is given that folder.
        QCOMPARE(choices.installerFolder, m_dir->path() + QLatin1Char('/'));
        // The link opens the address, not the text shown.
        form->LinkToSiteLebelClick();
        QCOMPARE(m_os.opened(), std::vector<std::string>{choices.product.siteUrl.toStdString()});
        QTest::qWait(0);
        QCOMPARE(m_seams.messages, QStringList());
    }

    void startsOnFirstPageWithTheExecutablesFolder()
    {
        TSetupForm* form = open();
        QCOMPARE(pageName(form), QStringLiteral("Tab1"));
        QVERIFY(!child<QPushButton>(form, "PrevBtn")->isVisible());
        QCOMPARE(child<QPushButton>(form, "NextBtn")->text(), QStringLiteral("Next >"));
        QVERIFY(child<QPushButton>(form, "NextBtn")->isEnabled());
        QVERIFY(child<QPushButton>(form, "CancelBtn")->isVisible());
        QCOMPARE(form->Choices().installerFolder, m_dir->path() + QLatin1Char('/'));
    }

    // Without a folder given, the installer reads the Setup.info beside its executable, whatever
    // the current folder holds.
    void readsBesideTheExecutableNotTheCurrentFolder()
    {
        QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + "/Setup.info"));
        QTemporaryDir elsewhere;
        kit::writeFile(elsewhere.filePath(QStringLiteral("Setup.info")),
                       "[General]\nAppName=Wrong\n");
        const QString before = QDir::currentPath();
        QDir::setCurrent(elsewhere.path());
        kit::FakeOs os;
        kit::Seams seams;
        TSetupForm::Services services = kit::services(QString(), os, seams);
        TSetupForm form(std::move(services));
        form.show();
        QDir::setCurrent(before);
        QCOMPARE(form.Choices().installerFolder,
                 QCoreApplication::applicationDirPath() + QLatin1Char('/'));
        QCOMPARE(child<QLabel>(&form, "AppNameLabel")->text(), QStringLiteral("No Name"));
    }

    // A file that exists but cannot be read: built-in texts, one message naming the file and the
    // reason, and a window that still works and closes.
    void unreadableSetupInfo()
    {
        if (!QFileInfo(QStringLiteral("/proc/self/mem")).exists())
            QSKIP("needs /proc/self/mem, whose first page cannot be read");
        m_dir = std::make_unique<QTemporaryDir>();
        const QString file = m_dir->filePath(QStringLiteral("Setup.info"));
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), file));
        m_seams = kit::Seams();
        m_form = kit::makeForm(m_dir->path(), m_os, m_seams);
        m_form->show();

        QCOMPARE(text("AppNameLabel"), QStringLiteral("No Name"));
        QCOMPARE(setupPath()->text(), home());
        QCOMPARE(m_form->Choices().product.linkName, QStringLiteral("/MyApp"));
        QTRY_COMPARE(m_seams.messages.size(), 1);
        QVERIFY2(m_seams.messages[0].contains(file), qPrintable(m_seams.messages[0]));
        QVERIFY2(m_seams.messages[0].contains(QStringLiteral("Input/output error")),
                 qPrintable(m_seams.messages[0]));
        QTest::qWait(10);
        QCOMPARE(m_seams.messages.size(), 1);

        next();
        QCOMPARE(pageName(m_form.get()), QStringLiteral("Tab2"));
        QVERIFY(m_form->close());
        m_form.reset();
    }

    // One too large to be a description (16 GiB, sparse) is not read: built-in texts and one
    // message naming the file and why.
    void oversizedSetupInfo()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const QString file = m_dir->filePath(QStringLiteral("Setup.info"));
        kit::writeFile(file, "[General]\r\nAppName=Big\r\n");
        QVERIFY(QFile::resize(file, 16ll << 30));
        m_seams = kit::Seams();
        m_form = kit::makeForm(m_dir->path(), m_os, m_seams);
        m_form->show();

        QCOMPARE(text("AppNameLabel"), QStringLiteral("No Name"));
        QTRY_COMPARE(m_seams.messages.size(), 1);
        QVERIFY2(m_seams.messages[0].contains(file) &&
                     m_seams.messages[0].contains(QStringLiteral("larger than 1 MiB")),
                 qPrintable(m_seams.messages[0]));
        QVERIFY(m_form->close());
        m_form.reset();
    }

    void setupInfoIsNeverWritten()
    {
        const QByteArray bytes(
            "; comment\n[General]\nAppName = Kept  \nVersion=3\n\n\n[Shortcut]\n");
        open(bytes);
        const QString file = m_dir->filePath(QStringLiteral("Setup.info"));
        const QDateTime stamp = QFileInfo(file).lastModified();
        QCOMPARE(m_form->Choices().product.version, QStringLiteral("3"));
        m_form->FormDestroy();
        // Let go of: nothing is read from it any more.
        QCOMPARE(m_form->Choices().product.version, QString());
        m_form.reset();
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

        auto row = [](const char* name, const char* kind, const char* parent, QRect box,
                      const QString& text = QString()) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind)
                                << QString::fromLatin1(parent) << box << text;
        };
        auto at = [](int x, int y) { return QRect(x, y, -1, -1); };
        // The group box's labels sit in its client area, which begins below its title.
        auto inGroup = [](int x, int y) { return QRect(x, y + 16, -1, -1); };
        const QString nl = kCrLf;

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
        row("StartAtLoginCB", "QCheckBox", "Tab4", at(22, 133), "Start at login");
        row("Tab1TitleLbl4", "QLabel", "Tab5", at(11, 17), "Installation summary");
        row("Tab1Lbl5", "QLabel", "Tab5", at(11, 49),
            "Below is a summary of the options selected for installation:");
        row("SetupDeteilsGroupBox", "QGroupBox", "Tab5", QRect(30, 75, 272, 230),
            "Installation details");
        row("Label2", "QLabel", "SetupDeteilsGroupBox", inGroup(16, 8), "Installation path:");
        row("SetupDestLbl", "QLabel", "SetupDeteilsGroupBox", inGroup(16, 32), "");
        row("Label3", "QLabel", "SetupDeteilsGroupBox", inGroup(16, 69), "Installation type:");
        row("SetuptypeLbl", "QLabel", "SetupDeteilsGroupBox", inGroup(16, 90),
            QStringLiteral("התקנה"));
        row("Label4", "QLabel", "SetupDeteilsGroupBox", inGroup(16, 117), "shortcut:");
        row("ShortCutLbl", "QLabel", "SetupDeteilsGroupBox", inGroup(16, 138),
            QStringLiteral("קיצור דרך בשולחן העבודה"));
        row("StartMenuLbl", "QLabel", "SetupDeteilsGroupBox", inGroup(16, 159), "");
        row("StartAtLoginLbl", "QLabel", "SetupDeteilsGroupBox", inGroup(16, 180), "");
        row("Tab1TitleLbl5", "QLabel", "TabSetup", at(11, 17), "Installation is in progress");
        row("Tab1Lbl6", "QLabel", "TabSetup", at(11, 48),
            "At this point the installation is in progress.");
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
            QVERIFY(qAbs(w->geometry().center().x() - box.center().x()) <= 1);
            QVERIFY(w->width() >= box.width());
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
        const int room = up->parentWidget() == child<QWidget>(form, "SetupPageControl")
                             ? up->parentWidget()->width()
                             : up->width();
        QVERIFY2(w->geometry().right() < room, qPrintable(name));
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->pixmap().isNull())
                QCOMPARE(label->text(), text);
            else
                QCOMPARE(label->size(), QSize(24, 24));
            if (!label->wordWrap() && label->pixmap().isNull())
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(name));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            QCOMPARE(button->text(), text);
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
        TSetupForm* form = open("[General]\nAppName=Tovrik Notes Studio Edition\n");
        auto* name = child<QLabel>(form, "AppNameLabel");
        QVERIFY(name->fontInfo().pixelSize() < 15);
        QVERIFY(name->font().bold());
        QVERIFY(name->geometry().right() < child<QWidget>(form, "SidePanel")->width());
        QVERIFY(name->width() >= name->sizeHint().width());
    }

    void window()
    {
        TSetupForm* form = open();
        QCOMPARE(form->size(), QSize(524, 364));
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
        // Next is the one default button (Enter presses it from any control but another button).
        for (QPushButton* b : form->findChildren<QPushButton*>())
            QVERIFY2(b->isDefault() == (b->objectName() == QLatin1String("NextBtn")),
                     qPrintable(b->objectName()));
        QCOMPARE(child<QLabel>(form, "MainTitleLbl")->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(child<QLabel>(form, "SetupProgressBarLbl")->layoutDirection(), Qt::RightToLeft);
        for (const char* centred : {"AppNameLabel", "LinkToSiteLebel", "SetupProgressBarLbl"})
            QVERIFY2(child<QLabel>(form, centred)->alignment() & Qt::AlignHCenter, centred);
        QVERIFY(child<QLabel>(form, "Tab1Lbl")->wordWrap());
        QVERIFY(!form->windowIcon().isNull());
        auto* timer = form->findChild<QTimer*>(QStringLiteral("Timer"));
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 4000);
        QVERIFY(!timer->isActive());
    }
};

KV_SETUP_TEST_MAIN(TestSetupForm)
#include "tst_setupform.moc"
