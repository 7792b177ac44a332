// The X11 hotkey's key names: every key the settings may name has its keysym, as
// X11/keysymdef.h numbers them, and a desktop without X11 registers nothing.

#include "posix/X11Hotkey.h"

#include <QGuiApplication>
#include <QTest>

class TestX11Hotkey : public QObject
{
    Q_OBJECT

private slots:
    void keysyms_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<uint>("keysym");
        QTest::newRow("letter: lower case keysym") << int(Qt::Key_K) << 0x6bu;
        QTest::newRow("digit") << int(Qt::Key_7) << 0x37u;
        QTest::newRow("space") << int(Qt::Key_Space) << 0x20u;
        QTest::newRow("punctuation") << int(Qt::Key_Comma) << 0x2cu;
        QTest::newRow("Latin-1 letter") << int(Qt::Key_Udiaeresis) << 0xdcu;
        QTest::newRow("F1") << int(Qt::Key_F1) << 0xffbeu;
        QTest::newRow("F24") << int(Qt::Key_F24) << 0xffd5u;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0xff1bu;
        QTest::newRow("Return") << int(Qt::Key_Return) << 0xff0du;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << 0xff8du;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 0xffffu;
        QTest::newRow("Print") << int(Qt::Key_Print) << 0xff61u;
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0xff56u;
        QTest::newRow("Left") << int(Qt::Key_Left) << 0xff51u;
        QTest::newRow("none: F25") << int(Qt::Key_F25) << 0u;
        QTest::newRow("none: outside Latin-1") << 0x416 << 0u;
    }
    void keysyms()
    {
        QFETCH(int, key);
        QTEST(uint(platform::posix::keysymForKey(key)), "keysym");
    }

    // A second start's startup ID: the time of the user's action in it, and the message that
    // ends the desktop's busy cursor for it.
    void startupIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<uint>("time");
        QTest::addColumn<QString>("message");
        QTest::newRow("GNOME") << "gnome-shell/Term/123-0-host_TIME4242" << 4242u
                               << "remove: ID=\"gnome-shell/Term/123-0-host_TIME4242\"";
        QTest::newRow("no time") << "kwin-12" << 0u << "remove: ID=\"kwin-12\"";
        QTest::newRow("time is not a number") << "x_TIME12a" << 0u << "remove: ID=\"x_TIME12a\"";
        QTest::newRow("time past 32 bits")
            << "x_TIME4294967296" << 0u << "remove: ID=\"x_TIME4294967296\"";
        QTest::newRow("quote and backslash") << "a\"b\\c" << 0u << "remove: ID=\"a\\\"b\\\\c\"";
    }
    void startupIds()
    {
        QFETCH(QString, id);
        QTEST(uint(platform::posix::startupIdTime(id.toStdString())), "time");
        QTEST(QString::fromStdString(platform::posix::startupRemoveMessage(id.toStdString())),
              "message");
    }

    // The tests' offscreen platform has no X server: nothing to grab, nothing to report.
    void offscreenHasNoDesktop()
    {
        auto hotkey = platform::createGlobalHotkey();
        QCOMPARE(hotkey->registerHotkey(platform::HotkeyCtrl, 'K', [] {}),
                 platform::GlobalHotkey::Status::NoDesktop);
        hotkey->activateWindow(0, {});
    }
};

QTEST_MAIN(TestX11Hotkey)
#include "tst_x11hotkey.moc"
