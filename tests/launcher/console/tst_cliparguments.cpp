// Clips that take an argument: where it goes and how it is encoded there.
#include "console/ClipArgument.h"

#include <QtTest>

// Calls cliparg::fill with a clip's type, its command and the typed argument, and compares the
// finished command. The encoding depends on the type and, for a site, on where {q} stands in the
// address.
class TestClipArguments : public QObject
{
    Q_OBJECT
private slots:
    void fill_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("result");
        const QString google = QStringLiteral("https://www.google.com/search?q={q}");
        // In the query a blank becomes +, so a real + must become %2B; a bare & would end the
        // value and begin another one.
        QTest::newRow("query: a form value") << "site" << google << "c++ & x"
                                             << "https://www.google.com/search?q=c%2B%2B+%26+x";
        // Letters beyond ASCII are encoded byte by byte from UTF-8, so ö gives two escapes and ✓
        // gives three.
        QTest::newRow("query: letters beyond ASCII")
            << "site" << google << QString::fromUtf8("größer ✓")
            << "https://www.google.com/search?q=gr%C3%B6%C3%9Fer+%E2%9C%93";
        QTest::newRow("query: = and # and /") << "site" << google << "a=b#c/d"
                                              << "https://www.google.com/search?q=a%3Db%23c%2Fd";
        // Before the ? a blank must be %20, since + is an ordinary character in a path. The slash
        // is encoded so that the argument stays one path segment.
        QTest::newRow("path: blanks and slashes encoded")
            << "site"
            << "https://en.wikipedia.org/wiki/{q}"
            << "Rust lang/x"
            << "https://en.wikipedia.org/wiki/Rust%20lang%2Fx";
        // After the # the path's encoding applies, even though a ? comes earlier in the address.
        QTest::newRow("fragment") << "site"
                                  << "https://example.org/page?x=1#{q}"
                                  << "a b"
                                  << "https://example.org/page?x=1#a%20b";
        // Each {q} is encoded for its own place, so the same blank becomes %20 in the path and +
        // in the query.
        QTest::newRow("two places") << "site"
                                    << "https://example.org/{q}?s={q}"
                                    << "a b"
                                    << "https://example.org/a%20b?s=a+b";
        // Without an argument the path and the query are dropped too, so no empty search is
        // opened.
        QTest::newRow("no argument: the address's root") << "site" << google << ""
                                                         << "https://www.google.com/";
        QTest::newRow("text as typed") << "text"
                                       << "Dear {q}, thanks!"
                                       << "Ana & Bo"
                                       << "Dear Ana & Bo, thanks!";
        QTest::newRow("text without argument") << "text"
                                               << "Dear {q}, thanks!"
                                               << ""
                                               << "Dear , thanks!";
        // For run the braces stay as they are, and what was typed never becomes part of the
        // command.
        QTest::newRow("run never takes one") << "run"
                                             << "/opt/{q}/app"
                                             << "x"
                                             << "/opt/{q}/app";
        // An argument with no place to go is dropped, not appended.
        QTest::newRow("no placeholder") << "site"
                                        << "https://example.org/"
                                        << "x"
                                        << "https://example.org/";
    }
    void fill()
    {
        QFETCH(QString, type);
        QFETCH(QString, command);
        QFETCH(QString, argument);
        QTEST(cliparg::fill(type, command, argument), "result");
    }
};

QTEST_GUILESS_MAIN(TestClipArguments)
#include "tst_cliparguments.moc"
