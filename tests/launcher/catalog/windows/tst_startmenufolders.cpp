// The Start menu as Windows keeps it: shortcuts in the user's and in all users' Programs folder,
// read through the shell's own reader, and a program started from one of them.
#include "catalog/InstalledPrograms.h"
#include "catalog/ProgramStarter.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <objbase.h>
#include <shobjidl.h>

namespace {

// The folder comes from Windows, so the test does not rely on a fixed drive or folder name. It has
// no backslash at its end, which is why the caller adds one.
QString systemFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetSystemDirectoryW(path, MAX_PATH);
    return QString::fromWCharArray(path);
}

// Writes a real .lnk file through the shell's COM objects, so COM must already be initialised on
// this thread. It returns false when the link cannot be created or saved. The casts hold because
// wchar_t has 16 bits on Windows, as QString's units do.
bool makeShortcut(const QString& file, const QString& target, const QString& arguments)
{
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    link->SetPath(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(target).utf16()));
    link->SetArguments(reinterpret_cast<const wchar_t*>(arguments.utf16()));
    IPersistFile* persist = nullptr;
    bool saved = false;
    // The link is filled in through one interface and saved through another of the same object.
    // QueryInterface adds a reference, so both pointers are released separately.
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
        saved = SUCCEEDED(persist->Save(
            reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(file).utf16()), TRUE));
        persist->Release();
    }
    link->Release();
    return saved;
}

} // namespace

// Works on the machine's real Start menu: initTestCase puts four shortcuts into the user's and the
// all-users folder, the tests look for them through the catalog, and cleanupTestCase removes them.
// The account must be allowed to write to both folders.
class TestStartMenuFolders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void bothFoldersRead();
    void startedThroughTheShell();

private:
    // The shortcuts to delete at the end. m_mark is the file that "Kv Mark" creates when it is
    // started.
    QStringList m_made;
    QString m_mark;
};

void TestStartMenuFolders::initTestCase()
{
    // Has to come before the first makeShortcut, and is paired with CoUninitialize in
    // cleanupTestCase.
    QVERIFY(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // The order matters below: the first folder is used as the user's, the second as that of all
    // users.
    const QStringList folders = catalog::programFolders();
    QCOMPARE(folders.size(), 2);
    const QString cmd = systemFolder() + QStringLiteral("\\cmd.exe");
    m_mark = QDir::tempPath() + QStringLiteral("/kv-startmenu-\u00fcbung.mark");
    // A mark left by an earlier run would let startedThroughTheShell pass without anything having
    // started.
    QFile::remove(m_mark);
    // The name mixes letters of different scripts, so it would not survive a conversion to a
    // single 8-bit code page.
    const QString user = folders[0] + QStringLiteral("/Kv \u00dcbung \u13e6ira.lnk");
    const QString userMark = folders[0] + QStringLiteral("/Kv Mark.lnk");
    QDir(folders[1]).mkpath(QStringLiteral("Kv Tools"));
    const QString all = folders[1] + QStringLiteral("/Kv Tools/Kv Same Target.lnk");
    const QString other = folders[1] + QStringLiteral("/Kv Other Arguments.lnk");
    QVERIFY(makeShortcut(user, cmd, QStringLiteral("/c exit")));
    QVERIFY(makeShortcut(all, cmd, QStringLiteral("/c exit")));
    QVERIFY(makeShortcut(other, cmd, QStringLiteral("/c exit 1")));
    // The command writes an empty file, so the mark appears only if the arguments arrive along
    // with the program. The quotes keep a path with blanks in one piece.
    QVERIFY(
        makeShortcut(userMark, cmd,
                     QStringLiteral("/c type nul > \"%1\"").arg(QDir::toNativeSeparators(m_mark))));
    m_made = {user, userMark, all, other};
}

void TestStartMenuFolders::cleanupTestCase()
{
    for (const QString& file : m_made)
        QFile::remove(file);
    QFile::remove(m_mark);
    CoUninitialize();
}

// The machine's own programs are listed too, so only names starting with "Kv " are kept, and
// sorting makes the check independent of the order. "exit" and "exit 1" differ only in their
// arguments and stay two entries.
void TestStartMenuFolders::bothFoldersRead()
{
    QStringList names;
    for (const Program& program : catalog::installedPrograms())
        if (program.name.startsWith(QStringLiteral("Kv ")))
            names << program.name;
    names.sort();
    // The all-users shortcut to the same target with the same arguments counts once.
    QCOMPARE(names, (QStringList{"Kv Mark", "Kv Other Arguments", "Kv \u00dcbung \u13e6ira"}));
}

void TestStartMenuFolders::startedThroughTheShell()
{
    for (const Program& program : catalog::installedPrograms()) {
        if (program.name != QStringLiteral("Kv Mark"))
            continue;
        // An empty string means that the start was accepted. The program then runs on its own, so
        // the mark is waited for, up to 20 seconds.
        QCOMPARE(catalog::start(program), QString());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_mark), 20000);
        return;
    }
    // Reached only when the loop ends without finding "Kv Mark", so a missing entry cannot pass
    // unnoticed.
    QFAIL("the shortcut was not listed");
}

QTEST_GUILESS_MAIN(TestStartMenuFolders)
#include "tst_startmenufolders.moc"
