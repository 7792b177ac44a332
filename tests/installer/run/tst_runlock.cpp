// The lock that keeps two runs off one install folder: held by the system for its process, so a
// lock file left behind (empty, or with an old run's text) is taken over, and a holder that is
// killed frees it at once. The same rows on Windows (LockFileEx) under Wine.
#include "run/RunJournal.h"
#include "run/RunPlace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// The child's part: holds the lock named in the environment until it is killed.
const char kHoldVariable[] = "KV_TEST_HOLD_LOCK";

int holdUntilKilled(const QString& file)
{
    std::unique_ptr<runplace::HeldLock> lock;
    if (runplace::takeLock(file, lock) != runplace::Take::Taken)
        return 3;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 3;
    out.write("held\n");
    out.flush();
    for (;;)
        QThread::sleep(1);
}

} // namespace

class TestRunLock : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // The journals' folder in the test's own place (XDG_DATA_HOME on Linux, a test folder of
        // Qt's on Windows).
        QVERIFY(m_dir.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath("data")));
        QStandardPaths::setTestModeEnabled(true);
    }

    void takeOver_data()
    {
        QTest::addColumn<QString>("left");
        QTest::newRow("no lock file") << "none";
        QTest::newRow("empty lock file") << "empty";
        QTest::newRow("lock file of an old run") << "text";
        QTest::newRow("holder killed") << "killed";
    }

    // Whatever a run that is gone left, the next one takes the lock; while a holder lives, no
    // other process gets it.
    void takeOver()
    {
        QFETCH(QString, left);
        const QString file = m_dir.filePath(left + ".lock");
        if (left == "empty" || left == "text") {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            if (left == "text")
                out.write("4242\nsetup\nsomehost\n");
        }
        QProcess holder;
        if (left == "killed") {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(kHoldVariable, file);
            holder.setProcessEnvironment(env);
            holder.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(holder.waitForReadyRead(30000));
            QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
            std::unique_ptr<runplace::HeldLock> mine;
            QCOMPARE(runplace::takeLock(file, mine), runplace::Take::Held);
            holder.kill();
            QVERIFY(holder.waitForFinished(30000));
        }
        std::unique_ptr<runplace::HeldLock> lock;
        QCOMPARE(runplace::takeLock(file, lock), runplace::Take::Taken);
        std::unique_ptr<runplace::HeldLock> second;
        QCOMPARE(runplace::takeLock(file, second), runplace::Take::Held);
        lock.reset();
        QCOMPARE(runplace::takeLock(file, second), runplace::Take::Taken);
    }

    // Two runs on one folder in one process: the second is held off and told nothing is wrong
    // with the lock; once the first ends, the folder is free.
    void oneRunPerFolder()
    {
        const QString folder = m_dir.filePath("Tovrik Apps");
        auto first = std::make_unique<RunLock>(folder);
        QVERIFY(first->acquired());
        const RunLock second(QDir::toNativeSeparators(folder + "/"));
        QVERIFY(!second.acquired());
        QCOMPARE(second.problem(), QString());
        first.reset();
        QVERIFY(RunLock(folder).acquired());
    }

    // A folder where the lock file should be: refused, naming it.
    void lockNameTaken()
    {
        const QString folder = m_dir.filePath("Other Apps");
        const QString file = RunJournal::store() + "/" + RunJournal::fileName(folder, ".lock");
        QVERIFY(QDir().mkpath(file));
        const RunLock lock(folder);
        QVERIFY(!lock.acquired());
        QVERIFY2(lock.problem().contains(QDir::toNativeSeparators(file)),
                 qPrintable(lock.problem()));
        QVERIFY(QDir().rmdir(file));
    }
};

int main(int argc, char** argv)
{
    const QByteArray hold = qgetenv(kHoldVariable);
    if (!hold.isEmpty())
        return holdUntilKilled(QString::fromLocal8Bit(hold));
    QCoreApplication app(argc, argv);
    TestRunLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_runlock.moc"
