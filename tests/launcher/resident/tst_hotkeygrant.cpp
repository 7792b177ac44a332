// A hotkey that the desktop grants later (its shortcut portal): what the window logs of the
// way, the trigger granted or changed and a refusal, and what Escape does meanwhile; and the
// tokens a later start brings reaching the window's activation.

#include "LauncherTestKit.h"

using kit::Launcher;
using Grant = platform::GlobalHotkey::Grant;
using Status = platform::GlobalHotkey::Status;

Q_DECLARE_METATYPE(std::vector<platform::GlobalHotkey::Grant>)

namespace {

const char* const kAsking = "Info: Hotkey Ctrl+Alt+K: asking the desktop shortcut portal";
const QString kPortal = QStringLiteral("desktop shortcut portal");

QStringList hotkeyLines(const QStringList& entries)
{
    QStringList out;
    for (const QString& e : entries)
        if (e.contains(QLatin1String("Hotkey ")))
            out.append(e);
    return out;
}

} // namespace

class TestHotkeyGrant : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kit::installPrompt(); }
    void init() { kit::takeReports(); }
    void cleanup() { QVERIFY(kit::takeReports().isEmpty()); }

    void grants_data()
    {
        QTest::addColumn<std::vector<Grant>>("grants");
        QTest::addColumn<QStringList>("lines"); // after the asking line
        QTest::addColumn<bool>("escapeHides");
        QTest::addColumn<QString>("way"); // once answered

        QTest::newRow("granted as asked")
            << std::vector<Grant>{{true, false, "Ctrl+Alt+K", "CTRL+ALT+k", {}}}
            << QStringList{"Info: Hotkey Ctrl+Alt+K through the desktop shortcut portal: the "
                           "desktop grants Ctrl+Alt+K (asked for CTRL+ALT+k)"}
            << true << kPortal;
        QTest::newRow("granted without a trigger yet")
            << std::vector<Grant>{{true, false, {}, "CTRL+ALT+k", {}}}
            << QStringList{"Info: Hotkey Ctrl+Alt+K through the desktop shortcut portal: the "
                           "desktop names no trigger for it yet (set one in its keyboard "
                           "settings) (asked for CTRL+ALT+k)"}
            << true << kPortal;
        QTest::newRow("trigger changed later")
            << std::vector<Grant>{{true, false, "Ctrl+Alt+K", "CTRL+ALT+k", {}},
                                  {true, true, "Meta+Space", "CTRL+ALT+k", {}}}
            << QStringList{"Info: Hotkey Ctrl+Alt+K through the desktop shortcut portal: the "
                           "desktop grants Ctrl+Alt+K (asked for CTRL+ALT+k)",
                           "Info: Hotkey Ctrl+Alt+K through the desktop shortcut portal: the "
                           "desktop changed its trigger to Meta+Space"}
            << true << kPortal;
        QTest::newRow("refused")
            << std::vector<Grant>{{false,
                                   false,
                                   {},
                                   "CTRL+ALT+k",
                                   "the desktop refused the shortcut"}}
            << QStringList{"Error: Hotkey Ctrl+Alt+K is off: the desktop refused the shortcut" +
                           kit::toggleHint()}
            << false << kPortal;
        // No portal to ask: the way taken instead has no trigger of the desktop's, only a limit.
        QTest::newRow("another way, with a limit")
            << std::vector<Grant>{{true, false, {}, {}, "no portal; X11 windows only"}}
            << QStringList{"Info: Hotkey Ctrl+Alt+K through the X11 grab; no portal; X11 windows "
                           "only" +
                           kit::toggleHint()}
            << true << "X11 grab";
        QTest::newRow("no answer yet") << std::vector<Grant>{} << QStringList{} << false << kPortal;
    }
    void grants()
    {
        QFETCH(std::vector<Grant>, grants);
        QFETCH(QStringList, lines);
        QFETCH(bool, escapeHides);
        QFETCH(QString, way);
        Launcher l;
        l.hotkey = std::make_shared<kit::HotkeyCalls>();
        l.hotkey->answer = Status::Pending;
        l.hotkey->way = kPortal.toStdString();
        TMainForm* form = l.start();
        l.hotkey->way = way.toStdString();
        for (const Grant& grant : grants)
            l.hotkey->grant(grant);
        lines.prepend(QString::fromLatin1(kAsking));
        QCOMPARE(hotkeyLines(l.logEntries()), lines);
        QTest::keyClick(l.console(), Qt::Key_Escape);
        QCOMPARE(!form->isVisible(), escapeHides);
        // A press (the portal's Activated) summons as the X11 hotkey does.
        QVERIFY(l.hotkey->press());
        QVERIFY(form->isVisible());
        QCOMPARE(l.frontPanel(), QStringLiteral("TextPanel"));
    }

    // A way with a limit says so on its line (the grab through XWayland).
    void registeredWithALimit()
    {
        Launcher l;
        l.hotkey = std::make_shared<kit::HotkeyCalls>();
        l.hotkey->reason = "no portal";
        l.start();
        QCOMPARE(hotkeyLines(l.logEntries()),
                 QStringList{"Info: Hotkey Ctrl+Alt+K through the X11 grab; no portal" +
                             kit::toggleHint()});
    }

    // Summon and Toggle pass a later start's tokens to the activation of the window.
    void tokensReachTheActivation()
    {
        Launcher l;
        l.hotkey = std::make_shared<kit::HotkeyCalls>();
        TMainForm* form = l.start();
        form->hide();
        form->Summon({"wl-token", {}});
        form->hide();
        form->Toggle({{}, "id_TIME5"});
        QCOMPARE(l.hotkey->tokens.size(), std::size_t(2));
        QCOMPARE(l.hotkey->tokens[0].activationToken, std::string("wl-token"));
        QCOMPARE(l.hotkey->tokens[1].startupId, std::string("id_TIME5"));
        QCOMPARE(l.hotkey->activated, (std::vector<std::uintptr_t>(2, form->winId())));
    }
};

QTEST_MAIN(TestHotkeyGrant)
#include "tst_hotkeygrant.moc"
