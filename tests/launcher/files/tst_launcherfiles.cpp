/*
 * Runs prepareLauncherFiles() on a throwaway directory and looks at the folders, contents and
 * modes it leaves behind. init() runs before each test and puts the directory back to a single
 * read-only sample file, so the tests share m_dir but not each other's results. The folder set
 * comes from packaged(), except in the last test, which builds its own and leaves userFolders
 * alone. The outcome is read back from the disk, with mode() and read() as helpers.
 */
#include "files/LauncherFiles.h"

#include <QtTest>

#include <sys/stat.h>

// A first start in the user's folders: the folders are made (0700, their missing parents too) and
// the install's sample clips file is copied there once (0600); the user's own clips file is never
// replaced, and folders already there keep their mode.
class TestLauncherFiles : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    platform::LauncherFolders packaged() const
    {
        platform::LauncherFolders f;
        f.userFolders = true;
        // The closing slash matters: the tests get the clips file's path by appending its name
        // straight to files.config.
        f.config = path(QStringLiteral("config/kestrovane/")).toStdString();
        f.state = path(QStringLiteral("state/kestrovane/")).toStdString();
        f.sampleClips = path(QStringLiteral("sample.clip")).toStdString();
        return f;
    }
    static int mode(const QString& file)
    {
        struct stat st = {};
        // The mask drops the file type and keeps the permission bits. A file that cannot be looked
        // up gives -1, which equals no mode.
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }
    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString& file, const QByteArray& data)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // This removes the directory itself too, so it has to be made again before the sample is
        // written.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        write(path(QStringLiteral("sample.clip")), "[Commands]\r\nhome=site;x\r\n");
        // With a read-only sample, a copy that took over its mode would leave the user a file that
        // cannot be edited; the isWritable() and 0600 checks would show that.
        QFile(path(QStringLiteral("sample.clip"))).setPermissions(QFileDevice::ReadOwner);
    }

    void firstStartSeedsTheClipsFile()
    {
        const LauncherFiles files = prepareLauncherFiles(packaged());
        QCOMPARE(files.config, path(QStringLiteral("config/kestrovane/")));
        QCOMPARE(files.log, path(QStringLiteral("state/kestrovane/")));
        QVERIFY(QFileInfo(files.log).isDir());
        QCOMPARE(read(files.config + "Kestrovane.clip"),
                 QByteArray("[Commands]\r\nhome=site;x\r\n"));
        QVERIFY(QFileInfo(files.config + "Kestrovane.clip").isWritable());
        QCOMPARE(mode(files.config + "Kestrovane.clip"), 0600);
        for (const char* made : {"config", "config/kestrovane", "state", "state/kestrovane"})
            QCOMPARE(mode(path(QLatin1String(made))), 0700);
    }

    void foldersThereKeepTheirMode()
    {
        QVERIFY(QDir().mkpath(path(QStringLiteral("config"))));
        // The mode mkpath() gives depends on the umask, so 0755 is set outright. It has to differ
        // from 0700, or the check below would prove nothing.
        QCOMPARE(::chmod(QFile::encodeName(path(QStringLiteral("config"))).constData(), 0755), 0);
        prepareLauncherFiles(packaged());
        QCOMPARE(mode(path(QStringLiteral("config"))), 0755);
        QCOMPARE(mode(path(QStringLiteral("config/kestrovane"))), 0700);
    }

    void theUsersClipsFileStays()
    {
        QDir().mkpath(path(QStringLiteral("config/kestrovane")));
        write(path(QStringLiteral("config/kestrovane/Kestrovane.clip")), "mine");
        prepareLauncherFiles(packaged());
        QCOMPARE(read(path(QStringLiteral("config/kestrovane/Kestrovane.clip"))),
                 QByteArray("mine"));
    }

    void withoutSampleNoClipsFile()
    {
        platform::LauncherFolders f = packaged();
        f.sampleClips = path(QStringLiteral("missing.clip")).toStdString();
        const LauncherFiles files = prepareLauncherFiles(f);
        QVERIFY(QFileInfo(files.config).isDir());
        QVERIFY(!QFileInfo::exists(files.config + "Kestrovane.clip"));
    }

    void besideTheProgramTouchesNothing()
    {
        // userFolders keeps its default here: the path is handed back as given and the missing
        // folder is not created.
        platform::LauncherFolders f;
        f.config = f.state = path(QStringLiteral("app/")).toStdString();
        const LauncherFiles files = prepareLauncherFiles(f);
        QCOMPARE(files.config, path(QStringLiteral("app/")));
        QVERIFY(!QFileInfo::exists(files.config));
    }
};

QTEST_GUILESS_MAIN(TestLauncherFiles)
#include "tst_launcherfiles.moc"
