// The clip editor: saving the clips file and what the lookup finds after a save.

#include "LauncherTestKit.h"

#include <QStringEncoder>

using kit::Launcher;

namespace {

// A text as UTF-16 with its byte-order mark.
QByteArray utf16(const QString& text, bool littleEndian)
{
    QStringEncoder encoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                           QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

} // namespace

class TestClipEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kit::installPrompt(); }
    void init() { kit::takeReports(); }

    void clipEditorSave_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("shown");    // the memo after the load
        QTest::addColumn<QString>("typed");    // replaces the memo's text; null: left as loaded
        QTest::addColumn<QByteArray>("saved"); // the file after the save

        const QString longLine = QStringLiteral("x=text;") + QString(5000, QLatin1Char('w'));
        QTest::newRow("LF only") << QByteArray("[Commands]\nhi=text;yo\n")
                                 << "[Commands]\nhi=text;yo\n"
                                 << QString() << QByteArray("[Commands]\r\nhi=text;yo\r\n");
        QTest::newRow("CR only, no break at the end") << QByteArray("a\rb") << "a\nb\n"
                                                      << QString() << QByteArray("a\r\nb\r\n");
        QTest::newRow("BOM kept") << QByteArray("\xEF\xBB\xBF[Commands]\r\n") << "[Commands]\n"
                                  << QString() << QByteArray("\xEF\xBB\xBF[Commands]\r\n");
        QTest::newRow("empty last line kept") << QByteArray("a\r\n\r\n") << "a\n\n"
                                              << QString() << QByteArray("a\r\n\r\n");
        QTest::newRow("long line stays one line")
            << QByteArray("") << "" << longLine << (longLine + QStringLiteral("\r\n")).toUtf8();
        QTest::newRow("empty memo")
            << QByteArray("[Commands]\r\nhi=text;yo\r\n") << "[Commands]\nhi=text;yo\n"
            << "" << QByteArray("");
        QTest::newRow("no break at the end") << QByteArray("") << ""
                                             << "[Commands]\nnbsp=text;a\u00a0b"
                                             << QByteArray("[Commands]\r\nnbsp=text;a\xC2\xA0"
                                                           "b\r\n");
        QTest::newRow("not INI") << QByteArray("") << ""
                                 << "}{ = ;;\n[" << QByteArray("}{ = ;;\r\n[\r\n");
        const QString words = QStringLiteral("[Commands]\r\nhi=text;ünï ✓\r\n");
        QTest::newRow("UTF-16 LE kept") << utf16(words, true) << "[Commands]\nhi=text;ünï ✓\n"
                                        << QString() << utf16(words, true);
        QTest::newRow("UTF-16 BE, typed")
            << utf16(words, false) << "[Commands]\nhi=text;ünï ✓\n"
            << "[Commands]\nho=text;ö" << utf16("[Commands]\r\nho=text;ö\r\n", false);
        QTest::newRow("empty memo after a mark")
            << utf16(words, true) << "[Commands]\nhi=text;ünï ✓\n"
            << "" << QByteArray("");
        QTest::newRow("not UTF-8 kept")
            << QByteArray("[Commands]\r\ncaf\xE9=text;x\r\n") << "[Commands]\ncaf\uFFFD=text;x\n"
            << QString() << QByteArray("[Commands]\r\ncaf\xE9=text;x\r\n");
    }
    void clipEditorSave()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QByteArray, saved);
        Launcher l;
        TMainForm* f = l.start(file);
        QCOMPARE(l.clipMemo()->toPlainText(), shown);
        if (!typed.isNull())
            l.clipMemo()->setPlainText(typed);
        const qsizetype before = l.logEntries().size();
        l.child<QToolButton>("ClipPanelButton")->click();
        l.child<QToolButton>("SaveClipButton")->click();
        QCOMPARE(l.read("Kestrovane.clip"), saved);
        QCOMPARE(l.logEntriesFrom(before),
                 QStringList({QStringLiteral("Info: SaveClipButtonClick"),
                              QStringLiteral("Info: LoadClipsFromFile")}));
        QVERIFY(kit::takeReports().isEmpty());
        // The memo shows the file just written, and saving again changes nothing.
        f->SaveClipButtonClick();
        QCOMPARE(l.read("Kestrovane.clip"), saved);
    }

    void longRunWrapsAnywhere_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("mode");
        QTest::newRow("words")
            << QString(100000, QLatin1Char(' ')).replace(QLatin1String("  "), QLatin1String("a "))
            << int(QTextOption::WrapAtWordBoundaryOrAnywhere);
        QTest::newRow("one run of 200,000 letters")
            << QString(200000, QLatin1Char('w')) << int(QTextOption::WrapAnywhere);
    }

    // A long run without a blank would take Qt minutes to wrap at word boundaries: the editor
    // wraps it anywhere, and the text stays as it was.
    void longRunWrapsAnywhere()
    {
        QFETCH(QString, value);
        QFETCH(int, mode);
        Launcher l;
        l.start("[Commands]\r\nbig=text;" + value.toUtf8() + "\r\n");
        QCOMPARE(int(l.clipMemo()->wordWrapMode()), mode);
        QCOMPARE(l.clipMemo()->toPlainText(), "[Commands]\nbig=text;" + value + "\n");
    }

    void savedEntryIsFoundAtOnce()
    {
        Launcher l;
        l.start("[Commands]\r\n");
        l.enter("fresh");
        l.clipMemo()->setPlainText(QStringLiteral("[Commands]\nfresh=text;new entry\n"));
        l.child<QToolButton>("ClipPanelButton")->click();
        // The side list's Text leaves the save button as it is; the save still works.
        auto* list = l.child<QListWidget>("LeftPanelListView");
        list->setCurrentRow(0);
        l.form->LeftPanelListViewClick();
        QVERIFY(!l.child<QToolButton>("SaveClipButton")->isHidden());
        l.child<QToolButton>("SaveClipButton")->click();
        l.enter("fresh");
        QVERIFY(l.console()->toPlainText().endsWith(
            QStringLiteral("fresh\nUnknown command: fresh\nfresh\nnew entry\n")));
        // An empty file finds nothing afterwards.
        l.clipMemo()->clear();
        l.form->SaveClipButtonClick();
        l.enter("fresh");
        QVERIFY(l.console()->toPlainText().endsWith(QStringLiteral("Unknown command: fresh\n")));
    }

    // A UTF-16 clips file saved as loaded still answers its words.
    void utf16ClipsSavedUnchanged()
    {
        Launcher l;
        const QByteArray file = utf16(QStringLiteral("[Commands]\r\nwort=text;größer ✓\r\n"), true);
        l.start(file);
        l.child<QToolButton>("ClipPanelButton")->click();
        l.child<QToolButton>("SaveClipButton")->click();
        QCOMPARE(l.read("Kestrovane.clip"), file);
        l.enter("wort");
        QVERIFY(l.console()->toPlainText().endsWith(QStringLiteral("wort\ngrößer ✓\n")));
        QVERIFY(kit::takeReports().isEmpty());
    }

    // A changed line that held bytes of no valid text: the save is refused, the file, the memo
    // and the clips object stay.
    void saveRefusedForChangedUnreadableLine()
    {
        Launcher l;
        const QByteArray file("[Commands]\r\nold=text;caf\xE9\r\n");
        l.start(file);
        QString text = l.clipMemo()->toPlainText();
        text.replace(QStringLiteral("old="), QStringLiteral("new="));
        l.clipMemo()->setPlainText(text);
        l.child<QToolButton>("ClipPanelButton")->click();
        l.child<QToolButton>("SaveClipButton")->click();
        // Its Error line only: no box.
        QVERIFY(kit::takeReports().isEmpty());
        const QString error = QStringLiteral("Error: Unable to save file \"") +
                              l.path("Kestrovane.clip") + QStringLiteral("\": line 2 was changed");
        QVERIFY2(l.console()->toPlainText().contains(error),
                 qPrintable(l.console()->toPlainText()));
        QCOMPARE(l.read("Kestrovane.clip"), file);
        QCOMPARE(l.clipMemo()->toPlainText(), text);
        l.enter("old");
        QVERIFY(l.console()->toPlainText().endsWith(QStringLiteral("old\ncaf\uFFFD\n")));
    }

    void saveOntoUnwritableClipsFile()
    {
        // A folder in the file's place: not writable, even for root.
        Launcher l;
        QVERIFY(QDir(l.dir.path()).mkdir("Kestrovane.clip"));
        l.start(QByteArray());
        // The load at start-up and the failed save: an Error line each, no box.
        const QString openError = QStringLiteral("Error: Unable to open file \"") +
                                  l.path("Kestrovane.clip") + QStringLiteral("\": ");
        QVERIFY(l.console()->toPlainText().contains(openError));
        const QString typed = QStringLiteral("[Commands]\nhi2=text;kept\n");
        l.clipMemo()->setPlainText(typed);
        l.child<QToolButton>("SaveClipButton")->click();
        QVERIFY(kit::takeReports().isEmpty());
        QVERIFY(l.console()->toPlainText().contains(
            QStringLiteral("Error: Unable to create file \"") + l.path("Kestrovane.clip") +
            QStringLiteral("\": Is a directory")));
        QCOMPARE(l.clipMemo()->toPlainText(), typed);
        QVERIFY(QFileInfo(l.path("Kestrovane.clip")).isDir());
        QCOMPARE(
            l.logEntries().mid(l.logEntries().size() - 2),
            QStringList({QStringLiteral("Info: SaveClipButtonClick"),
                         QStringLiteral("Error: Unable to create file \"") +
                             l.path("Kestrovane.clip") + QStringLiteral("\": Is a directory")}));
        // No clips object until the next good save: nothing found, list prints its frame only.
        l.console()->clear();
        l.enter("hi2");
        l.enter("list");
        QCOMPARE(l.console()->toPlainText(),
                 QStringLiteral("hi2\nUnknown command: hi2\nlist\n\nThis are your external "
                                "commands:\n\n"));
    }
};

QTEST_MAIN(TestClipEditor)
#include "tst_clipeditor.moc"
