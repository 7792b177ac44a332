// The install list written from a run's own list and the earlier list read an entry at a time.
#include "manifest/ManifestList.h"

#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

namespace {

// Checks that writeMerged(), which joins a run's Listing to the list already in a folder, gives
// the same result as merging whole manifests in memory, matches names by the letter-case rule it
// is given, and refuses a damaged list while leaving it as it was. Short helpers build the
// manifests, listing() turns one into the form writeMerged() takes, and lines() renders what
// read() returns as text to compare. An earlier list must be on disk before writeMerged() is
// called, since the call gets only the folder and a flag for it.
manifest::Digest digest(char fill)
{
    manifest::Digest d;
    d.fill(fill);
    return d;
}

manifest::Entry file(const QString& path, qint64 size, char hash, quint64 identity = 0)
{
    return manifest::Entry{false, size, digest(hash), path, false, {}, identity};
}

manifest::Entry folder(const QString& path)
{
    return manifest::Entry{true, 0, {}, path, false, {}};
}

manifest::Entry saved(const QString& path, const QString& backup, char hash)
{
    // The size is fixed at 5, which is where the "saved 5" in the expected lines of
    // letterCase_data() comes from.
    return manifest::Entry{false, 5, digest(hash), path, true, backup};
}

manifest::Manifest list(std::vector<manifest::Entry> entries, int parents = 0)
{
    manifest::Manifest m;
    m.entries = std::move(entries);
    m.createdParents = parents;
    return m;
}

// The run's list as a listing: its saved files apart, as the run keeps them.
manifest::Listing listing(const manifest::Manifest& m)
{
    manifest::Listing l;
    for (const manifest::Entry& e : m.entries) {
        // Saved entries leave the sequence here, so a manifest with a saved entry ahead of a plain
        // one would lose that order. The rows without an earlier list compare with the run's own
        // order and therefore put saved entries last.
        if (e.saved) {
            l.saved.push_back(e);
            continue;
        }
        // The view handed to add() borrows these bytes, so the array has to outlive that call.
        const QByteArray path = e.path.toUtf8();
        l.add(std::string_view(path.constData(), static_cast<std::size_t>(path.size())),
              e.folder ? manifest::Listing::Item::ofFolder()
                       : manifest::Listing::Item::ofFile(e.size, e.sha256, e.identity));
    }
    l.createdParents = m.createdParents;
    return l;
}

// One text line per entry, then the parents count, so a failed comparison shows readable text.
// file("bin/tovrik", 3, 'a') gives "file 3 6161 bin/tovrik " with a trailing space, because the
// backup name is empty. Four hex digits of the hash are enough, as digest() repeats a single byte.
// An identity is added in hex only when it is not zero.
QStringList lines(const manifest::Manifest& m)
{
    QStringList out;
    for (const manifest::Entry& e : m.entries)
        out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(e.saved    ? "saved"
                            : e.folder ? "folder"
                                       : "file")
                       .arg(e.size)
                       .arg(QString::fromLatin1(manifest::toHex(e.sha256).left(4)), e.path,
                            e.backup) +
                   (e.identity ? QStringLiteral(" #%1").arg(e.identity, 0, 16) : QString());
    out << QStringLiteral("parents %1").arg(m.createdParents);
    return out;
}

} // namespace

// Lets a Manifest be a test data column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(manifest::Manifest)

class TestManifestList : public QObject
{
    Q_OBJECT

private slots:
    void sameAsWholeMerge_data()
    {
        QTest::addColumn<manifest::Manifest>("earlier");
        QTest::addColumn<manifest::Manifest>("run");
        const manifest::Manifest installed =
            list({folder("."), folder("bin"), file("bin/tovrik", 3, 'a'),
                  file("readme.txt", 4, 'b'), saved("Kestrovane.clip", "Kestrovane.clip.bak", 'c')},
                 2);
        QTest::newRow("replaced where it stands")
            << installed << list({folder("bin"), file("bin/tovrik", 7, 'd')});
        QTest::newRow("new folder and its file after")
            << installed
            << list({folder("plugins"), file("plugins/extra.so", 5, 'e'),
                     file("readme.txt", 9, 'f')});
        QTest::newRow("a saved file stays saved")
            << installed << list({file("Kestrovane.clip", 1, 'g')});
        // The run names readme.txt twice, as a plain file and as a saved one; listing() sends the
        // two to different places, so the merge meets both.
        QTest::newRow("saved again replaces the saved")
            << installed
            << list({file("readme.txt", 2, 'h'), saved("readme.txt", "readme.txt.bak", 'i'),
                     saved("Kestrovane.clip", "Kestrovane.clip.bak1", 'j')});
        QTest::newRow("kind changed")
            << installed << list({file("bin", 1, 'k'), folder("readme.txt")});
        // Files' identities as placed: an earlier one stays with its file until the run places
        // that file again; one above 2^63 reads back as written.
        QTest::newRow("identities")
            << list({folder("bin"), file("bin/tovrik", 3, 'a', 0xfedcba9876543210ull),
                     file("readme.txt", 4, 'b', 0x1234)})
            << list({file("readme.txt", 9, 'f', 0x5678), file("new.txt", 1, 'g', 0x9abc),
                     file("old.txt", 2, 'h')});
        QTest::newRow("no earlier list")
            << manifest::Manifest{}
            << list({folder("."), folder("bin"), file("bin/tovrik", 3, 'a'),
                     saved("a.txt", "a.txt.bak", 'b')},
                    3);
    }

    // The streamed list is the whole merge's, entry for entry, and so is the size it counts.
    void sameAsWholeMerge()
    {
        QFETCH(manifest::Manifest, earlier);
        QFETCH(manifest::Manifest, run);
        QTemporaryDir dir;
        // An empty earlier manifest stands for no list at all: nothing is written to the folder,
        // writeMerged() is told so, and the expected result is the run itself with its parents
        // count.
        const bool hasEarlier = !earlier.entries.empty();
        if (hasEarlier)
            manifest::write(dir.path(), earlier);
        manifest::Manifest expected = earlier;
        // The merge gets a copy because the run is needed whole for listing() below.
        if (hasEarlier)
            manifest::merge(expected, manifest::Manifest(run));
        else
            expected = run;
        const qint64 bytes = manifest::writeMerged(dir.path(), listing(run), hasEarlier);
        QCOMPARE(lines(manifest::read(dir.path())), lines(expected));
        QCOMPARE(bytes, manifest::installedBytes(expected));
    }

    void letterCase_data()
    {
        QTest::addColumn<bool>("ignoresCase");
        QTest::addColumn<QStringList>("expected");
        // Each entry takes the earlier one's position but the run's spelling, size and hash; the
        // hash 'd' is 0x64, hence "6464". The Ü and ü pair covers letters beyond ASCII.
        QTest::newRow("a disk that ignores case: replaced where they stand")
            << true
            << QStringList{"file 5 6464 README.txt ", "file 6 6565 übung.txt ",
                           "saved 5 6666 notes.TXT NOTES.txt.bak", "parents 0"};
        // Nothing matches, so the three earlier entries keep their order and the run's follow, its
        // plain files before its saved one.
        QTest::newRow("a disk that keeps case: other files")
            << false
            << QStringList{"file 4 6262 Readme.txt ",
                           "file 3 6363 Übung.txt ",
                           "saved 5 6161 notes.txt notes.txt.bak",
                           "file 5 6464 README.txt ",
                           "file 6 6565 übung.txt ",
                           "saved 5 6666 notes.TXT NOTES.txt.bak",
                           "parents 0"};
    }

    // The earlier list's entries and the run's are the same file by the one name rule.
    void letterCase()
    {
        QFETCH(bool, ignoresCase);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        manifest::write(dir.path(), list({file("Readme.txt", 4, 'b'), file("Übung.txt", 3, 'c'),
                                          saved("notes.txt", "notes.txt.bak", 'a')}));
        manifest::writeMerged(dir.path(),
                              listing(list({file("README.txt", 5, 'd'), file("übung.txt", 6, 'e'),
                                            saved("notes.TXT", "NOTES.txt.bak", 'f')})),
                              true, ignoresCase);
        QCOMPARE(lines(manifest::read(dir.path())), expected);
    }

    void damagedEarlierRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        const QByteArray hash(64, 'a');
        const QByteArray good = "file\t3\t" + hash + "\treadme.txt";
        QTest::newRow("not an entry, CR LF") << "; list\r\n" + good + "\r\nfile\tbin/tovrik\r\n"
                                             << "line 3 is not an entry";
        QTest::newRow("outside, LF and a byte-order mark")
            << "\xEF\xBB\xBF; list\n" + good + "\nfile\t3\t" + hash + "\t../outside\n"
            << "line 3 names \"../outside\", outside the install folder";
        QTest::newRow("an identity that is not 16 hex digits") << "; list\n" + good + "\t12345g\n"
                                                               << "line 2 is not an entry";
        // The identity itself is well formed here; it is the folder kind that makes the line
        // invalid.
        QTest::newRow("an identity on a folder")
            << QByteArray("; list\nfolder\t-\t-\tbin\t0123456789abcdef\n")
            << "line 2 is not an entry";
        QTest::newRow("lone CR") << "; list\r\r" + good + "\rfolder\t-\t-\t..\r"
                                 << "line 4 names \"..\", outside the install folder";
        // A CR LF split between two reads is one line end.
        QTest::newRow("CR LF across reads")
            << ";" + QByteArray(64 * 1024 - 2, 'x') + "\r\nfile\tx\r\n"
            << "line 2 is not an entry";
    }

    // A damaged earlier list is refused with read()'s error, and stays as it was.
    void damagedEarlierRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString name = dir.filePath(manifest::kFileName);
        QFile out(name);
        // Opened without text translation, so the CR and LF bytes reach the disk exactly as the
        // row gives them.
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text);
        out.close();
        const QString expected =
            QStringLiteral("The list of installed files \"%1\" is damaged: %2").arg(name, error);
        // The first pass goes through read(), the second through writeMerged(), and both must give
        // the same message. The run's list is a plain valid folder, so the refusal can only
        // concern the earlier list.
        for (int streamed = 0; streamed < 2; ++streamed) {
            try {
                if (streamed)
                    manifest::writeMerged(dir.path(), listing(list({folder("bin")})), true);
                else
                    manifest::read(dir.path());
                // Reached only when the call above did not throw.
                QFAIL("not refused");
            } catch (const std::runtime_error& e) {
                QCOMPARE(QString::fromStdString(e.what()), expected);
            }
        }
        QFile in(name);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), text);
        // Hidden files are listed too, so a temporary file left behind by the refused write would
        // show up.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{manifest::kFileName});
    }
};

QTEST_GUILESS_MAIN(TestManifestList)
#include "tst_manifestlist.moc"
