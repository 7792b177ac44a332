// The hotkey as the desktop's shortcut portal writes triggers: modifiers by their xkbcommon
// names, the key by its keysym name.

#include "posix/PortalTrigger.h"

#include "GlobalHotkey.h"

#include <QTest>

class TestPortalTrigger : public QObject
{
    Q_OBJECT

private slots:
    void triggers_data()
    {
        // QTest wants the streamed type to match the column's exactly, hence the unsigned() and
        // int() casts and the 0u in the rows.
        QTest::addColumn<unsigned>("modifiers");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("trigger");
        using namespace platform;
        QTest::newRow("default") << unsigned(HotkeyCtrl | HotkeyAlt) << int(Qt::Key_K)
                                 << "CTRL+ALT+k";
        // The order in the result is fixed as CTRL, ALT, SHIFT, LOGO: Meta is named first here,
        // yet SHIFT comes out first.
        QTest::newRow("Meta is LOGO")
            << unsigned(HotkeyMeta | HotkeyShift) << int(Qt::Key_F12) << "SHIFT+LOGO+F12";
        QTest::newRow("all four") << unsigned(HotkeyCtrl | HotkeyAlt | HotkeyShift | HotkeyMeta)
                                  << int(Qt::Key_A) << "CTRL+ALT+SHIFT+LOGO+a";
        QTest::newRow("space") << unsigned(HotkeyAlt) << int(Qt::Key_Space) << "ALT+space";
        QTest::newRow("digit") << unsigned(HotkeyCtrl) << int(Qt::Key_1) << "CTRL+1";
        QTest::newRow("punctuation by name")
            << unsigned(HotkeyCtrl) << int(Qt::Key_Comma) << "CTRL+comma";
        // Qt's key code stands for the capital letter; the trigger needs the small letter's
        // keysym, as with K and k.
        QTest::newRow("Latin-1 letter in lower case")
            << unsigned(HotkeyCtrl) << int(Qt::Key_Udiaeresis) << "CTRL+udiaeresis";
        QTest::newRow("key alone") << 0u << int(Qt::Key_F9) << "F9";
        QTest::newRow("Return") << unsigned(HotkeyMeta) << int(Qt::Key_Return) << "LOGO+Return";
        // Next is the keysym name of Page Down.
        QTest::newRow("Page Down") << unsigned(HotkeyCtrl) << int(Qt::Key_PageDown) << "CTRL+Next";
        // A key that cannot be named empties the whole trigger: the result is "" and not "CTRL+"
        // with nothing after it.
        QTest::newRow("no keysym") << unsigned(HotkeyCtrl) << int(Qt::Key_F25) << "";
    }
    void triggers()
    {
        QFETCH(unsigned, modifiers);
        QFETCH(int, key);
        QTEST(QString::fromStdString(platform::posix::portalTrigger(modifiers, key)), "trigger");
    }
};

QTEST_MAIN(TestPortalTrigger)
#include "tst_portaltrigger.moc"
