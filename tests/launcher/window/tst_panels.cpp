// The launcher window's panels: the side list, the speed buttons and the side panel.

#include "LauncherTestKit.h"

#include <QStringListModel>

using kit::Launcher;

class TestPanels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kit::installPrompt(); }
    void init() { kit::takeReports(); }

    void navigation_data()
    {
        QTest::addColumn<QString>("action"); // "list:<item>" or a button name
        QTest::addColumn<bool>("saveBefore");
        QTest::addColumn<QString>("front");
        QTest::addColumn<bool>("saveAfter");
        QTest::addColumn<QString>("focus"); // control with the focus afterwards
        QTest::addColumn<bool>("lastLogSelected");

        QTest::newRow("list Text")
            << "list:Text" << true << "TextPanel" << true << "CommandMemo" << false;
        QTest::newRow("list Clip")
            << "list:Clip" << false << "ClipPanel" << false << "ClipMemo" << false;
        QTest::newRow("list Clip, button shown")
            << "list:Clip" << true << "ClipPanel" << true << "ClipMemo" << false;
        QTest::newRow("list Log") << "list:Log" << true << "LogPanel" << false << "LogPanel"
                                  << true;
        // The buttons give the focus to the view they bring forward, as the side list does.
        QTest::newRow("TextPanelButton")
            << "TextPanelButton" << true << "TextPanel" << false << "CommandMemo" << false;
        QTest::newRow("ClipPanelButton")
            << "ClipPanelButton" << false << "ClipPanel" << true << "ClipMemo" << false;
        QTest::newRow("LogPanelButton")
            << "LogPanelButton" << true << "LogPanel" << false << "LogPanel" << true;
    }
    void navigation()
    {
        QFETCH(QString, action);
        QFETCH(bool, saveBefore);
        QFETCH(QString, front);
        QFETCH(bool, saveAfter);
        QFETCH(QString, focus);
        QFETCH(bool, lastLogSelected);

        Launcher l;
        TMainForm* f = l.start();
        QVERIFY(QTest::qWaitForWindowActive(f));
        // Start with the focus in a view that is not in front, so that the move can be seen.
        (action.contains(QLatin1String("Clip")) ? static_cast<QWidget*>(l.console()) : l.clipMemo())
            ->setFocus();
        l.child<QToolButton>("SaveClipButton")->setVisible(saveBefore);
        auto* log = l.child<QListView>("LBlog");
        log->setCurrentIndex(QModelIndex());

        if (action.startsWith(QLatin1String("list:"))) {
            auto* list = l.child<QListWidget>("LeftPanelListView");
            QListWidgetItem* item = list->findItems(action.mid(5), Qt::MatchExactly).value(0);
            QVERIFY(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(item).center());
        } else {
            QTest::mouseClick(l.child<QToolButton>(action.toLatin1().constData()), Qt::LeftButton);
        }

        QCOMPARE(l.frontPanel(), front);
        QCOMPARE(!l.child<QToolButton>("SaveClipButton")->isHidden(), saveAfter);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        const int rows = log->model()->rowCount();
        QCOMPARE(log->currentIndex().row(), lastLogSelected ? rows - 1 : -1);
        QVERIFY(kit::takeReports().isEmpty());
    }

    // The keyboard reaches what the mouse does: Ctrl+S saves the clip editor, Tab reaches the
    // buttons above the panels, Enter on the side list chooses.
    void keyboardReachesWhatTheMouseDoes()
    {
        Launcher l;
        TMainForm* f = l.start("[Commands]\r\n");
        QVERIFY(QTest::qWaitForWindowActive(f));
        l.child<QToolButton>("ClipPanelButton")->click();
        QTest::keyClicks(l.clipMemo(), "; mine");
        QTest::keyClick(l.clipMemo(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(l.read("Kestrovane.clip"), QByteArray("; mine[Commands]\r\n"));
        QVERIFY(!l.clipMemo()->document()->isModified());

        auto* logButton = l.child<QToolButton>("LogPanelButton");
        QVERIFY(logButton->focusPolicy() & Qt::TabFocus);
        logButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(logButton, Qt::Key_Space);
        QCOMPARE(l.frontPanel(), QStringLiteral("LogPanel"));

        auto* list = l.child<QListWidget>("LeftPanelListView");
        list->setFocus();
        list->setCurrentRow(0);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(l.frontPanel(), QStringLiteral("TextPanel"));
    }

    void sideListEmptyAreaAndEmptyLog()
    {
        Launcher l;
        TMainForm* f = l.start();
        auto* list = l.child<QListWidget>("LeftPanelListView");
        list->clearSelection();
        f->LeftPanelListViewClick(); // a click with nothing selected
        QCOMPARE(l.frontPanel(), QStringLiteral("TextPanel"));
        // An empty log list selects nothing and raises nothing.
        qobject_cast<QStringListModel*>(l.child<QListView>("LBlog")->model())->setStringList({});
        list->setCurrentRow(2);
        f->LeftPanelListViewClick();
        QCOMPARE(l.frontPanel(), QStringLiteral("LogPanel"));
        QCOMPARE(l.child<QListView>("LBlog")->currentIndex().row(), -1);
    }

    void sideListErrorDisablesTheItem()
    {
        Launcher l;
        TMainForm* f = l.start();
        auto* list = l.child<QListWidget>("LeftPanelListView");
        l.clipMemo()->setEnabled(false); // its focus step fails
        list->setCurrentRow(1);
        f->LeftPanelListViewClick();
        QCOMPARE(l.frontPanel(), QStringLiteral("TextPanel"));
        QCOMPARE(list->item(1)->text(), QString());
        QVERIFY(kit::takeReports().isEmpty()); // the error goes no further

        l.clipMemo()->setEnabled(true);
        f->LeftPanelListViewClick();
        QCOMPARE(l.frontPanel(), QStringLiteral("TextPanel"));
        list->setCurrentRow(2);
        f->LeftPanelListViewClick(); // the other items still work
        QCOMPARE(l.frontPanel(), QStringLiteral("LogPanel"));
    }

    void sidePanelToggles()
    {
        Launcher l;
        TMainForm* f = l.start();
        auto* button = l.child<QToolButton>("SidePanelButton");
        QCOMPARE(l.leftPanelWidth(), 80);
        button->click();
        QCOMPARE(l.leftPanelWidth(), 0);
        button->click();
        QCOMPARE(l.leftPanelWidth(), 80);
        // Dragged wider, then hidden and shown: back to 80.
        auto* splitter = l.child<QSplitter>("LeftSplitter");
        const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
        splitter->setSizes({150, total - 150});
        QCOMPARE(l.leftPanelWidth(), 150);
        button->click();
        QCOMPARE(l.leftPanelWidth(), 0);
        button->click();
        QCOMPARE(l.leftPanelWidth(), 80);
        // The console's "panel" toggles the same state.
        splitter->setSizes({150, total - 150});
        l.enter("panel");
        QCOMPARE(l.leftPanelWidth(), 0);
        l.enter("panel");
        QCOMPARE(l.leftPanelWidth(), 80);
        // The right-hand area takes every change of the window's width.
        f->resize(f->width() + 200, f->height());
        QCoreApplication::processEvents();
        QCOMPARE(l.leftPanelWidth(), 80);
        f->ClientPanelClick();
        QTest::mouseClick(l.child<QWidget>("ClientPanel"), Qt::LeftButton);
        QVERIFY(kit::takeReports().isEmpty());
    }

    // The side panel follows a drag of the splitter to any width, down to 0.
    void splitterDraggedToAnyWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wider") << 150;
        QTest::newRow("narrower") << 40;
        QTest::newRow("a few pixels") << 3;
        QTest::newRow("none") << 0;
    }
    void splitterDraggedToAnyWidth()
    {
        QFETCH(int, width);
        Launcher l;
        l.start();
        QCOMPARE(l.leftPanelWidth(), 80);
        QSplitterHandle* handle = l.child<QSplitter>("LeftSplitter")->handle(1);
        const QPoint grip(handle->width() / 2, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip + QPoint(width - 80, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(width - 80, 0));
        QCOMPARE(l.leftPanelWidth(), width);
    }
};

QTEST_MAIN(TestPanels)
#include "tst_panels.moc"
