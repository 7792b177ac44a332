// setup's exit codes, one row per outcome a script or winget tells apart: each caused as it
// happens to a user (a second setup holding the folder, a program holding a file, a disk too small
// for the files, a "no" to the uninstall's question). The runs that only the program entry
// decides (bad arguments) and the full disk (a small tmpfs in a mount namespace of its own) start
// the real setup; the others run the command line in this process.
#include "FakeBusyFiles.h"
#include "FakeInstallRecord.h"
#include "cli/SetupExit.h"
#include "run/RunFixture.h"
#include "run/RunJournal.h"

#include <QProcess>

namespace {

enum Cause { Done, Failed, BadArguments, FolderBusy, FileInUse, DiskFull, Cancelled };

} // namespace

class TestExitCodes : public QObject
{
    Q_OBJECT

    fixture::Machine m_machine;

    QString folder() const { return m_machine.folder(); }

    // The real setup from the distribution folder, so that it reads the fixture's Setup.info and
    // archives; `wrapper` comes before it on the command line.
    int runProgram(const QStringList& wrapper, const QStringList& arguments, QString& errors)
    {
        const QString setup = m_machine.dist->filePath("setup");
        QFile::remove(setup);
        if (!QFile::copy(QStringLiteral(KV_SETUP_BINARY), setup))
            return -1;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        process.setProcessEnvironment(env);
        const QStringList line = wrapper + QStringList{setup} + arguments;
        process.start(line.first(), line.mid(1));
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        errors = QString::fromUtf8(process.readAllStandardError());
        return process.exitCode();
    }

private slots:
    void initTestCase() { m_machine.prepare(); }
    void init() { m_machine.reset(); }

    void exitCode_data()
    {
        QTest::addColumn<int>("cause");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error"); // a part of what standard error says
        QTest::newRow("done") << int(Done) << int(ExitOk) << QString();
        QTest::newRow("failed: a damaged archive")
            << int(Failed) << int(ExitRunError) << "Unable to open file";
        QTest::newRow("bad arguments") << int(BadArguments) << int(ExitBadArguments) << "--silent";
        QTest::newRow("another setup works on the folder")
            << int(FolderBusy) << int(ExitFolderBusy) << "Another setup is working on";
        QTest::newRow("a file is in use") << int(FileInUse) << int(ExitFileInUse) << "is used by";
        QTest::newRow("the disk is full")
            << int(DiskFull) << int(ExitDiskFull) << "Not enough disk space in";
        QTest::newRow("cancelled by the user") << int(Cancelled) << int(ExitCancelled) << QString();
    }

    void exitCode()
    {
        QFETCH(int, cause);
        QFETCH(int, code);
        QFETCH(QString, error);
        const QStringList install{"--silent", "--dir", folder()};
        QString errors;
        int rc = -1;
        switch (Cause(cause)) {
        case Done:
            rc = m_machine.run(install);
            break;
        case Failed:
            kit::writeFile(m_machine.dist->filePath("SetupFiles.zip"), "no archive");
            rc = m_machine.run(install);
            break;
        case BadArguments:
            rc = runProgram({}, {"--silent", "--bogus"}, errors);
            break;
        case FolderBusy: {
            QDir().mkpath(folder());
            const RunLock other(folder());
            QVERIFY(other.acquired());
            rc = m_machine.run(install);
            break;
        }
        case FileInUse: {
            QCOMPARE(m_machine.run(install), 0);
            kit::writeZip(m_machine.dist->filePath("UpdateFiles.zip"),
                          fixture::payload("second readme"));
            const SystemTargets system;
            const InstallTargets onSystem = system.targets();
            fake::FakeInstallRecord record(platform::createInstallRecord());
            fake::FakeBusyFiles busyFiles;
            busyFiles.held["readme.txt"] = "Notepad";
            const InstallTargets os{record, onSystem.shortcuts, onSystem.programs, busyFiles,
                                    onSystem.autostart};
            rc = m_machine.run({"--silent", "--update", "--dir", folder()}, Console(), QString(),
                               &os);
            break;
        }
        case DiskFull: {
            // 1 MiB: less than the margin the unpacker keeps free beside the files.
            const QString disk = m_machine.work->filePath("small disk");
            QDir().mkpath(disk);
            if (QProcess::execute("unshare", {"-m", "true"}) != 0)
                QSKIP("no mount namespace for a small disk (needs root)");
            rc = runProgram({"unshare", "-m", "sh", "-c",
                             "mount -t tmpfs -o size=1m kvsmall \"$1\" && shift && exec \"$@\"",
                             "sh", disk},
                            {"--silent", "--dir", disk + "/app"}, errors);
            QVERIFY(!QFileInfo::exists(disk + "/app"));
            break;
        }
        case Cancelled: {
            QCOMPARE(m_machine.run(install), 0);
            Console no;
            no.confirm = [](const QString&) { return false; };
            rc = m_machine.run({"--uninstall", "--dir", folder()}, no);
            QVERIFY(QFileInfo::exists(folder() + "/readme.txt"));
            break;
        }
        }
        if (errors.isEmpty())
            errors = m_machine.err.join('\n');
        QCOMPARE(rc, code);
        if (error.isEmpty())
            QCOMPARE(errors, QString());
        else
            QVERIFY2(errors.contains(error), qPrintable(errors));
    }
};

QTEST_GUILESS_MAIN(TestExitCodes)
#include "tst_exitcodes.moc"
