// The files an update set aside while they ran go at the next start; nothing else does, and a
// link at such a name goes without what it points to.
#include "SetAsideFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// QVERIFY and QCOMPARE return from this helper alone, so after a failure here the calling test is
// marked failed but still runs on. The file is closed when f goes out of scope, so the bytes are
// on hand for the next step.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestSetAside : public QObject
{
    Q_OBJECT

private slots:
    void removesOnlySetAsideFiles()
    {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QDir outside(work.filePath("outside"));
        QVERIFY(QDir().mkpath(outside.path()) && QDir().mkpath(work.filePath("app/sub")));
        const QDir app(work.filePath("app"));
        writeFile(outside.filePath("target"), "keep");
        writeFile(app.filePath(".kvunzip-aside-00000000000000a1"), "old program");
        writeFile(app.filePath(".kvunzip-aside-00000000000000a2"), "read-only");
        // On Windows a read-only file cannot be deleted until that attribute is cleared, so this
        // entry covers a case a plain delete would miss there.
        QVERIFY(QFile::setPermissions(app.filePath(".kvunzip-aside-00000000000000a2"),
                                      QFileDevice::ReadOwner));
        QVERIFY(QFile::link(outside.filePath("target"), app.filePath(".kvunzip-aside-link")));
        QVERIFY(app.mkdir(".kvunzip-aside-folder"));
        writeFile(app.filePath(".kvunzip-0123-0.old"), "a backup of a run");
        writeFile(app.filePath("sub/.kvunzip-aside-00000000000000a3"), "below");
        writeFile(app.filePath("Kestrovane"), "program");

        QCOMPARE(setaside::removeIn(app.path()), QStringList());
        // Hidden is needed to see the dot names, and System to see links whose target is gone. The
        // a1, a2 and link entries must be absent, while the folder stays although its name has the
        // same prefix.
        QCOMPARE(
            app.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDir::Name),
            (QStringList{".kvunzip-0123-0.old", ".kvunzip-aside-folder", "Kestrovane", "sub"}));
        QVERIFY(QFileInfo::exists(app.filePath("sub/.kvunzip-aside-00000000000000a3")));
        // Had the removal followed the link, this file would be gone or changed.
        QFile target(outside.filePath("target"));
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), QByteArray("keep"));
    }

    void missingFolder()
    {
        QTemporaryDir work;
        QCOMPARE(setaside::removeIn(work.filePath("none")), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSetAside)
#include "tst_setaside.moc"
