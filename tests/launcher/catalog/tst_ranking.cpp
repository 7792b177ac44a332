// Which match the launcher suggests for what the user types: the bands, what sinks, what use
// changes inside a band and what it never changes.
#include "catalog/Ranking.h"
#include "catalog/UseCounts.h"

#include <QtTest>

using ranking::Band;
using ranking::Candidate;
using ranking::Kind;

// Qt Test keeps the cells of a data table as metatypes, so this registration is what lets Band be
// a column in bands_data and runsOnEnter_data. It has to stand at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(ranking::Band)

namespace {

// The key is built from the file, or from the lower-cased name when no file is given: "Files"
// becomes "program:files.desktop". The keys that useInsideBands records are spelled by this rule,
// so a change here must be made there too.
Candidate program(const QString& name, const QStringList& aliases = {}, const QString& file = {})
{
    const QString desktop = file.isEmpty() ? name.toLower() + QStringLiteral(".desktop") : file;
    return {name, aliases, Kind::Program, QStringLiteral("program:") + desktop};
}

// The entries are picked to collide with each other, so a new name or alias can shift the order
// other rows expect. "VLC tools" has a harmless name but the key program:vlc-reset.desktop, which
// shows that the key alone can sink an entry.
std::vector<Candidate> catalog()
{
    return {
        program("Files", {"File Manager"}),
        program("Firefox", {"Web Browser", "Internet"}),
        program("ffmpeg"),
        program("ffplay"),
        program("FileZilla", {"FTP Client"}),
        program("ATLauncher"),
        program("Kate", {"Text Editor", "text", "editor"}),
        program("VLC", {"Media Player"}, "vlc.desktop"),
        program("Reset VLC preferences", {}, "vlc-prefs.desktop"),
        program("VLC tools", {}, "vlc-reset.desktop"),
        program("Uninstall Firefox"),
        program("LibreOffice"),
        program("LibreOffice Writer", {"Word Processor"}),
        program("Visual Studio Code", {"Text Editor"}),
        program("GNU Image Manipulation Program", {"Image Editor"}),
        program("Éditeur de partitions"),
        program("code"),
        program("codeblocks", {"IDE"}),
    };
}

// A match carries only an index, so all must be the same vector, unchanged, that was given to
// rank().
QStringList names(const std::vector<ranking::Match>& matches, const std::vector<Candidate>& all)
{
    QStringList out;
    for (const ranking::Match& m : matches)
        out.append(all[m.index].name);
    return out;
}

// A fixed moment makes the fading of uses come out the same on every run; the ages in the tests
// are counted back from it.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);

} // namespace

// The tests hand a candidate list, use counts and a fixed time to ranking::rank and turn the
// returned indices back into names. The tests without recorded uses pin down bands, sinking, ties
// and the limit; useInsideBands then adds uses and checks that they reorder entries within a band
// but never across bands.
class TestRanking : public QObject
{
    Q_OBJECT
private slots:
    // Without any use: order lists names that must come in that order, the first one first;
    // absent lists names that must not match at all.
    void bands_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<Band>("firstBand");
        QTest::newRow("a prefix, not an alias")
            << "fire" << QStringList{"Firefox"} << QStringList{"Files"} << Band::Prefix;
        QTest::newRow("prefix beats letters inside a word")
            << "at" << QStringList{"ATLauncher", "Kate"} << QStringList{} << Band::Prefix;
        // "VLC tools" starts with the typed text but sinks from Prefix to WordStart because of its
        // key. "Reset VLC preferences" matches at a later word and sinks from WordStart to Fuzzy,
        // so it comes last.
        QTest::newRow("reset sinks below the program")
            << "vl" << QStringList{"VLC", "VLC tools", "Reset VLC preferences"} << QStringList{}
            << Band::Prefix;
        // All three start with "fi", so the length decides: 5, 7 and 9 letters. "ffmpeg" has no i
        // and cannot match even loosely.
        QTest::newRow("shorter name first in a band")
            << "fi" << QStringList{"Files", "Firefox", "FileZilla"} << QStringList{"ffmpeg"}
            << Band::Prefix;
        QTest::newRow("uninstall sinks") << "firefox" << QStringList{"Firefox", "Uninstall Firefox"}
                                         << QStringList{} << Band::Exact;
        // The capitals inside LibreOffice count as word starts, so L and O are its initials
        // although the name has no blank.
        QTest::newRow("initials, camelCase")
            << "lo" << QStringList{"LibreOffice", "LibreOffice Writer"} << QStringList{}
            << Band::WordStart;
        QTest::newRow("initials of blanks")
            << "vsc" << QStringList{"Visual Studio Code"} << QStringList{} << Band::WordStart;
        QTest::newRow("initials of four words")
            << "gimp" << QStringList{"GNU Image Manipulation Program"} << QStringList{}
            << Band::WordStart;
        QTest::newRow("a camelCase word")
            << "office" << QStringList{"LibreOffice", "LibreOffice Writer"} << QStringList{"Files"}
            << Band::WordStart;
        // In a run of capitals the last one before small letters opens the new word: ATLauncher
        // splits into AT and Launcher.
        QTest::newRow("the word after capitals")
            << "launch" << QStringList{"ATLauncher"} << QStringList{} << Band::WordStart;
        QTest::newRow("a later word")
            << "stu" << QStringList{"Visual Studio Code"} << QStringList{} << Band::WordStart;
        // One typed text meets three bands: the whole name, the start of a name, and a later word.
        QTest::newRow("word start before fuzzy")
            << "code" << QStringList{"code", "codeblocks", "Visual Studio Code"} << QStringList{}
            << Band::Exact;
        // Kate holds a, t and e side by side. ATLauncher has A and T together but the e only near
        // its end, and in Visual Studio Code all three letters lie apart.
        QTest::newRow("fuzzy: consecutive letters first")
            << "ate" << QStringList{"Kate", "ATLauncher", "Visual Studio Code"} << QStringList{}
            << Band::Fuzzy;
        // In "Éditeur de partitions" the letters d and e open the word "de", which puts it before
        // Visual Studio Code, where no matched letter needs to start a word. "codeblocks" has no i
        // in its name and matches only through its alias IDE, so it ends up below both.
        QTest::newRow("fuzzy: word starts first, then above aliases")
            << "ide" << QStringList{"Éditeur de partitions", "Visual Studio Code", "codeblocks"}
            << QStringList{} << Band::Fuzzy;
        QTest::newRow("an alias word")
            << "manager" << QStringList{"Files"} << QStringList{} << Band::Alias;
        QTest::newRow("keywords") << "text" << QStringList{"Kate", "Visual Studio Code"}
                                  << QStringList{} << Band::Alias;
        QTest::newRow("any case") << "FIREFOX" << QStringList{"Firefox"} << QStringList{}
                                  << Band::Exact;
        QTest::newRow("beyond ASCII")
            << "ÉDI" << QStringList{"Éditeur de partitions"} << QStringList{} << Band::Prefix;
        QTest::newRow("nothing matches")
            << "qqq" << QStringList{} << QStringList{"Files"} << Band::None;
        QTest::newRow("empty") << "" << QStringList{} << QStringList{"Files"} << Band::None;
    }
    void bands()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, order);
        QFETCH(QStringList, absent);
        QFETCH(Band, firstBand);
        const std::vector<Candidate> all = catalog();
        const ranking::UseCounts uses;
        const std::vector<ranking::Match> matches = ranking::rank(typed, all, uses, kNow);
        const QStringList got = names(matches, all);
        // An empty order means that nothing at all may match. Leaving here also keeps
        // matches.front() below from being called on an empty vector.
        if (order.isEmpty()) {
            QVERIFY2(matches.empty(), qPrintable(got.join(", ")));
            return;
        }
        // value(0) gives an empty string when nothing matched, so the comparison fails and leaves
        // the test before front() is reached.
        QCOMPARE(got.value(0), order.first());
        QCOMPARE(matches.front().band, firstBand);
        // indexOf returns -1 for a name that is not there. Starting at -1 with a strict comparison
        // therefore catches a missing name as well as a misplaced one, while other matches may
        // stand between the listed names.
        qsizetype last = -1;
        for (const QString& name : std::as_const(order)) {
            const qsizetype at = got.indexOf(name);
            QVERIFY2(at > last, qPrintable(name + " out of order in: " + got.join(", ")));
            last = at;
        }
        for (const QString& name : std::as_const(absent))
            QVERIFY2(!got.contains(name), qPrintable(name + " in: " + got.join(", ")));
        // Best first: the bands never go up along the list.
        for (std::size_t i = 1; i < matches.size(); ++i)
            QVERIFY(matches[i - 1].band <= matches[i].band);
    }

    // Asks for the band of one entry instead of its place in the list, because a sunk entry can
    // keep its place while its band is wrong.
    void demotedBands()
    {
        const std::vector<Candidate> all = catalog();
        const ranking::UseCounts uses;
        // Ranks the whole catalog without a limit and picks the entry by name, which works because
        // the catalog's names are unique. An entry that rank() leaves out gives Band::None.
        const auto bandOf = [&](const QString& typed, const QString& name) {
            for (const ranking::Match& m : ranking::rank(typed, all, uses, kNow))
                if (all[m.index].name == name)
                    return m.band;
            return Band::None;
        };
        QCOMPARE(bandOf("reset", "Reset VLC preferences"), Band::WordStart); // Prefix, one lower
        QCOMPARE(bandOf("vlc tools", "VLC tools"), Band::Prefix);      // Exact, sunk by its key
        QCOMPARE(bandOf("firefox", "Uninstall Firefox"), Band::Fuzzy); // WordStart, one lower
        // The name holds a single f, so "ffp" cannot be found in it in order, and sinking does not
        // turn a miss into a match.
        QCOMPARE(bandOf("ffp", "Reset VLC preferences"), Band::None);
    }

    // Names are equal and there are no aliases or uses, so only the kind can decide. The input
    // stands in the reverse of the expected order, so a sort that ignored the kind and kept the
    // input order would fail.
    void kindBreaksTies()
    {
        const std::vector<Candidate> all = {
            {"go", {}, Kind::Program, "program:go.desktop"},
            {"go", {}, Kind::Clip, "clip:go"},
            {"go", {}, Kind::Builtin, "builtin:go"},
        };
        const ranking::UseCounts uses;
        const std::vector<ranking::Match> matches = ranking::rank("go", all, uses, kNow);
        QCOMPARE(matches.size(), std::size_t(3));
        QCOMPARE(all[matches[0].index].kind, Kind::Builtin);
        QCOMPARE(all[matches[1].index].kind, Kind::Clip);
        QCOMPARE(all[matches[2].index].kind, Kind::Program);
    }

    // The uses pile up from one check to the next, so the order of the records and checks is part
    // of the test.
    void useInsideBands()
    {
        const std::vector<Candidate> all = catalog();
        // The limit of 1 leaves just the top suggestion; an empty result would give an empty
        // string.
        const auto first = [&](const ranking::UseCounts& uses, const QString& typed) {
            return names(ranking::rank(typed, all, uses, kNow, 1), all).value(0);
        };
        ranking::UseCounts uses;
        // Much use never lifts a prefix over a new exact match.
        for (int i = 0; i < 50; ++i)
            uses.record("cod", "program:codeblocks.desktop", kNow.addSecs(-i * 60));
        // For "code" the entry "code" is Exact and "codeblocks" only Prefix, so fifty recent uses
        // cannot move it up.
        QCOMPARE(first(uses, "code"), QString("code"));
        // For "cod" both are Prefix, and inside that band use outweighs the shorter name.
        QCOMPARE(first(uses, "cod"), QString("codeblocks"));

        // What this typed text ran comes before what ran more often from other text.
        for (int i = 0; i < 3; ++i)
            uses.record("ffp", "program:ffplay.desktop", kNow.addSecs(-3600));
        // Nothing has been run from "ff" itself yet, so ffplay leads by its three uses from "ffp".
        QCOMPARE(first(uses, "ff"), QString("ffplay"));
        uses.record("ff", "program:ffmpeg.desktop", kNow.addSecs(-120));
        uses.record("ff", "program:ffmpeg.desktop", kNow.addSecs(-60));
        // ffmpeg has two uses against three for ffplay, yet it leads because its uses came from
        // exactly this typed text.
        QCOMPARE(first(uses, "ff"), QString("ffmpeg"));
        // Here the band decides again: "ffp" starts ffplay, while in ffmpeg an m lies between the
        // letters.
        QCOMPARE(first(uses, "ffp"), QString("ffplay"));
        // The typed text is remembered without regard to case, so "FF" finds what "ff" ran.
        QCOMPARE(first(uses, "FF"), QString("ffmpeg"));
        QCOMPARE(first(uses, "fi"), QString("Files")); // ffmpeg's use reaches no other text
        uses.record("firefox", "program:firefox.desktop", kNow.addSecs(-60));
        QCOMPARE(first(uses, "fi"), QString("Firefox")); // the weight, not the typed text

        // Lately beats long ago: three uses 90 days old weigh 3/8, one today weighs 1.
        ranking::UseCounts aged;
        // With a half-life of 30 days, 90 days halve each use three times to 1/8, so the three
        // together weigh 3/8. Counted without fading, FileZilla would lead by three to one. The
        // typed texts x and y differ from "fi", so only the weight counts.
        for (int i = 0; i < 3; ++i)
            aged.record("x", "program:filezilla.desktop", kNow.addDays(-90));
        aged.record("y", "program:firefox.desktop", kNow);
        QCOMPARE(first(aged, "fi"), QString("Firefox"));
    }

    // The short list must be the head of the full one, which holds only if everything is ranked
    // before the cut. The check for more than two matches makes sure that there is something to
    // cut.
    void limit()
    {
        const std::vector<Candidate> all = catalog();
        const ranking::UseCounts uses;
        const std::vector<ranking::Match> everything = ranking::rank("f", all, uses, kNow);
        const std::vector<ranking::Match> two = ranking::rank("f", all, uses, kNow, 2);
        QVERIFY(everything.size() > 2);
        QCOMPARE(two.size(), std::size_t(2));
        QCOMPARE(two[0].index, everything[0].index);
        QCOMPARE(two[1].index, everything[1].index);
    }

    // The line runs between WordStart and Fuzzy: the three best bands give true, while loose
    // matches, alias matches and no match give false.
    void runsOnEnter_data()
    {
        QTest::addColumn<Band>("band");
        QTest::addColumn<bool>("runs");
        QTest::newRow("exact") << Band::Exact << true;
        QTest::newRow("prefix") << Band::Prefix << true;
        QTest::newRow("word start") << Band::WordStart << true;
        QTest::newRow("fuzzy") << Band::Fuzzy << false;
        QTest::newRow("alias") << Band::Alias << false;
        QTest::newRow("none") << Band::None << false;
    }
    void runsOnEnter()
    {
        QFETCH(Band, band);
        QFETCH(bool, runs);
        QCOMPARE(ranking::runsOnEnter(band), runs);
    }
};

// No application object is created, so these tests cannot use an event loop. The .moc include
// below is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestRanking)
#include "tst_ranking.moc"
