// The catalog's desktop entries: which folders, which locales, how Exec is split, and which
// entries become programs, over fixture trees written here.
#include "catalog/DesktopEntries.h"

#include <QtTest>

namespace {

// TryExec of the fixtures: only "missing-tool" is absent.
bool fakeFound(const QString& program)
{
    // Absolute paths count as found too, so a fixture can name /usr/bin/app on a machine that has
    // no such file.
    return program != u"missing-tool";
}

// Smallest entry that is listed. It holds a single group and ends in a newline, so a key appended
// to it lands in [Desktop Entry]; "Hidden=true\n" added at the end hides the program.
const QByteArray plainEntry = "[Desktop Entry]\nType=Application\nName=App\nExec=app\n";

} // namespace

// The table-driven tests come in pairs: the _data slot fills rows, and the slot of the same name
// runs once per row, fetching columns by the names and types declared there. Tests that need files
// build them in a temporary folder of their own and read them back through desktopentries::read,
// so no test depends on another's files or on the programs installed here. Only executableFound
// changes process state, the PATH variable, and it puts that back.
class TestDesktopEntries : public QObject
{
    Q_OBJECT
private:
    // Creates missing parent folders first, so a fixture can be named by its full path. True only
    // when every byte was accepted; the file closes on return, before anyone reads the tree.
    static bool write(const QString& file, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }
    // Keeps the order of the programs, so comparing the result checks their order as well as which
    // ones are present.
    static QStringList ids(const std::vector<Program>& programs)
    {
        QStringList list;
        for (const Program& p : programs)
            list.append(p.id);
        return list;
    }
    // Reads a folder holding just this text as app.desktop. The folder is deleted on return, so
    // the file path in a returned program no longer exists; tests that compare paths keep a folder
    // of their own.
    static std::vector<Program> readOne(const QByteArray& text, const QStringList& desktops = {},
                                        const QStringList& locales = {})
    {
        QTemporaryDir dir;
        if (!write(dir.path() + QLatin1String("/app.desktop"), text))
            return {};
        return desktopentries::read({dir.path()}, desktops, locales, fakeFound);
    }

private slots:
    void applicationFolders_data()
    {
        QTest::addColumn<QString>("dataHome");
        QTest::addColumn<QString>("dataDirs");
        QTest::addColumn<QStringList>("folders");
        QTest::newRow("defaults") << ""
                                  << ""
                                  << QStringList{"/home/u/.local/share/applications",
                                                 "/usr/local/share/applications",
                                                 "/usr/share/applications"};
        // The data home comes before the data folders, and a trailing slash does not double:
        // "/usr/share/" gives "/usr/share/applications".
        QTest::newRow("set, in order")
            << "/data"
            << "/var/lib/flatpak/exports/share:/usr/share/"
            << QStringList{"/data/applications", "/var/lib/flatpak/exports/share/applications",
                           "/usr/share/applications"};
        // A relative data home counts as unset and falls back to the one under the home folder.
        // The relative "share" is just dropped: "/opt/share" remains, so the default data folders
        // do not come in.
        QTest::newRow("relative ones ignored")
            << "data"
            << "share:/opt/share"
            << QStringList{"/home/u/.local/share/applications", "/opt/share/applications"};
        // Folders are compared after the trailing slash is gone, and the first occurrence keeps
        // its place. Here "/usr/share/" and "/usr/share" both repeat the data home, the empty part
        // between the colons adds nothing, and only "/opt" is new.
        QTest::newRow("duplicates once")
            << "/usr/share"
            << "/usr/share/::/usr/share:/opt"
            << QStringList{"/usr/share/applications", "/opt/applications"};
    }
    void applicationFolders()
    {
        QFETCH(QString, dataHome);
        QFETCH(QString, dataDirs);
        QFETCH(QStringList, folders);
        QCOMPARE(desktopentries::applicationFolders(QStringLiteral("/home/u"), dataHome, dataDirs),
                 folders);
    }

    void localesFrom_data()
    {
        QTest::addColumn<QString>("messages");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("locales");
        // Most specific first, since the reader takes the first locale that has a value. The
        // encoding is dropped, and country with modifier comes before country alone, then modifier
        // alone, then the bare language.
        QTest::newRow("all parts")
            << ""
            << "de_DE.UTF-8@euro" << QStringList{"de_DE@euro", "de_DE", "de@euro", "de"};
        QTest::newRow("country") << ""
                                 << "pt_BR.UTF-8" << QStringList{"pt_BR", "pt"};
        QTest::newRow("modifier") << ""
                                  << "sr@latin" << QStringList{"sr@latin", "sr"};
        // LANG is not added as a second choice: a German name must not appear for a French
        // Canadian user.
        QTest::newRow("LC_MESSAGES wins") << "fr_CA"
                                          << "de_DE" << QStringList{"fr_CA", "fr"};
        QTest::newRow("C") << ""
                           << "C.UTF-8" << QStringList{};
        // POSIX is a set value that asks for the untranslated keys, so LANG's German is not
        // consulted.
        QTest::newRow("POSIX") << "POSIX"
                               << "de_DE" << QStringList{};
        QTest::newRow("unset") << ""
                               << "" << QStringList{};
    }
    void localesFrom()
    {
        QFETCH(QString, messages);
        QFETCH(QString, lang);
        QFETCH(QStringList, locales);
        QCOMPARE(desktopentries::localesFrom(messages, lang), locales);
    }

    void parseExec_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("bare name, %u dropped") << "firefox %u"
                                               << "" << true << "firefox" << QStringList{};
        // Without the C++ escapes the second argument reads "a \"b\"", which becomes a "b" as one
        // argument. The blank in the program's path survives because of its quotes.
        QTest::newRow("quoted program and argument")
            << "\"/opt/My App/run\" --flag \"a \\\"b\\\"\" %U"
            << "" << true << "/opt/My App/run" << QStringList{"--flag", "a \"b\""};
        // Inside double quotes a backslash is removed only before a dollar sign, a backslash, a
        // backquote or a double quote. Before q it stays, so \q comes out as two characters. $HOME
        // is plain text and is not expanded.
        QTest::newRow("escapes inside quotes")
            << "app \"\\$HOME \\\\ \\`x\\` \\q\""
            << "" << true << "app" << QStringList{"$HOME \\ `x` \\q"};
        // A word that is nothing but a file code disappears entirely instead of leaving an empty
        // argument between --open and --done.
        QTest::newRow("%f in the middle, %% kept")
            << "app --open %f --done 100%%"
            << "" << true << "app" << QStringList{"--open", "--done", "100%"};
        // Only the code goes; the rest of the word stays, here with nothing after the equals sign.
        QTest::newRow("code inside a word") << "app --file=%F"
                                            << "" << true << "app" << QStringList{"--file="};
        QTest::newRow("deprecated codes") << "app %d %D %n %N %v %m x"
                                          << "" << true << "app" << QStringList{"x"};
        // One code turns into two arguments, the option and the icon's name.
        QTest::newRow("%i with icon") << "app %i %f"
                                      << "web" << true << "app" << QStringList{"--icon", "web"};
        // Without an icon both go: a lone --icon would swallow the argument after it.
        QTest::newRow("%i without icon") << "app %i"
                                         << "" << true << "app" << QStringList{};
        // The codes are filled in after the splitting, so the blank in "My App" does not break the
        // title into two arguments.
        QTest::newRow("%c and %k")
            << "app --title %c --from %k"
            << "" << true << "app" << QStringList{"--title", "My App", "--from", "/x/a.desktop"};
        // A run of blanks and tabs separates once, but a quoted empty word is a real argument,
        // unlike a dropped field code.
        QTest::newRow("empty quoted argument, blanks")
            << "app  \"\"\t x"
            << "" << true << "app" << QStringList{"", "x"};
        // Everything between single quotes is literal, so the double quotes and the semicolon
        // reach the shell unchanged.
        QTest::newRow("single quotes")
            << "sh -c 'echo \"hi\"; exit'"
            << "" << true << "sh" << QStringList{"-c", "echo \"hi\"; exit"};
        QTest::newRow("backslash outside quotes") << "app a\\ b"
                                                  << "" << true << "app" << QStringList{"a b"};
        QTest::newRow("empty") << ""
                               << "" << false << "" << QStringList{};
        QTest::newRow("blanks only") << "  \t"
                                     << "" << false << "" << QStringList{};
        // Once the code is dropped no word is left to be the program, so this fails like an empty
        // line.
        QTest::newRow("only a field code") << "%U"
                                           << "" << false << "" << QStringList{};
        // The quotes do make a word, but an empty one cannot be started, even with an argument
        // after it.
        QTest::newRow("empty program") << "\"\" x"
                                       << "" << false << "" << QStringList{};
        QTest::newRow("unbalanced double quote") << "\"/opt/app --x"
                                                 << "" << false << "" << QStringList{};
        QTest::newRow("unbalanced single quote") << "app 'x"
                                                 << "" << false << "" << QStringList{};
        // An unknown code fails the whole line; it is neither dropped nor passed on as text.
        QTest::newRow("unknown field code") << "app %z"
                                            << "" << false << "" << QStringList{};
        QTest::newRow("lone percent at the end") << "app %"
                                                 << "" << false << "" << QStringList{};
    }
    void parseExec()
    {
        QFETCH(QString, exec);
        QFETCH(QString, icon);
        QFETCH(bool, ok);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QString gotProgram;
        QStringList gotArguments;
        QCOMPARE(desktopentries::parseExec(exec, QStringLiteral("My App"), icon,
                                           QStringLiteral("/x/a.desktop"), gotProgram,
                                           gotArguments),
                 ok);
        // On failure the outputs are not compared, so the program and arguments columns of the
        // false rows carry no meaning.
        if (ok) {
            QCOMPARE(gotProgram, program);
            QCOMPARE(gotArguments, arguments);
        }
    }

    // Which entries become programs.
    void filter_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("desktops");
        QTest::addColumn<bool>("listed");
        // The session can go by several names, and a match on one is enough: GNOME is second here
        // and still decides the OnlyShowIn and NotShowIn rows.
        const QStringList gnome{"ubuntu", "GNOME"};
        QTest::newRow("plain") << plainEntry << gnome << true;
        // The carriage return has to go with the line end and the blanks around the equals sign
        // with the key and value; otherwise the type would not equal "Application".
        QTest::newRow("comments, blanks round '=', CRLF")
            << QByteArray("# menu\r\n[Desktop Entry]\r\nType = Application\r\nName= App\r\n"
                          "Exec =app\r\n")
            << gnome << true;
        QTest::newRow("Hidden") << plainEntry + "Hidden=true\n" << gnome << false;
        QTest::newRow("NoDisplay") << plainEntry + "NoDisplay=true\n" << gnome << false;
        QTest::newRow("NoDisplay false") << plainEntry + "NoDisplay=false\n" << gnome << true;
        QTest::newRow("TryExec missing") << plainEntry + "TryExec=missing-tool\n" << gnome << false;
        QTest::newRow("TryExec found") << plainEntry + "TryExec=/usr/bin/app\n" << gnome << true;
        QTest::newRow("OnlyShowIn other") << plainEntry + "OnlyShowIn=KDE;\n" << gnome << false;
        QTest::newRow("OnlyShowIn ours") << plainEntry + "OnlyShowIn=KDE;GNOME;\n" << gnome << true;
        // With no desktop known, nothing can match the list, so the entry stays out.
        QTest::newRow("OnlyShowIn, no desktop") << plainEntry + "OnlyShowIn=KDE;\n"
                                                << QStringList{} << false;
        QTest::newRow("NotShowIn ours") << plainEntry + "NotShowIn=GNOME;\n" << gnome << false;
        QTest::newRow("NotShowIn other") << plainEntry + "NotShowIn=KDE;\n" << gnome << true;
        QTest::newRow("Type=Link") << QByteArray("[Desktop Entry]\nType=Link\nName=Site\n"
                                                 "URL=https://example.org/\n")
                                   << gnome << false;
        QTest::newRow("no Type") << QByteArray("[Desktop Entry]\nName=App\nExec=app\n") << gnome
                                 << false;
        QTest::newRow("no Name") << QByteArray("[Desktop Entry]\nType=Application\nExec=app\n")
                                 << gnome << false;
        QTest::newRow("no Exec") << QByteArray("[Desktop Entry]\nType=Application\nName=App\n")
                                 << gnome << false;
        QTest::newRow("unparsable Exec") << QByteArray("[Desktop Entry]\nType=Application\n"
                                                       "Name=App\nExec=\"app\n")
                                         << gnome << false;
        // An entry the desktop can activate over D-Bus needs no command line, so this is the one
        // listed row without Exec.
        QTest::newRow("DBusActivatable without Exec")
            << QByteArray("[Desktop Entry]\nType=Application\nName=App\nDBusActivatable=true\n")
            << gnome << true;
        QTest::newRow("keys of another group only")
            << QByteArray("[Desktop Action new]\nType=Application\nName=New\nExec=app --new\n")
            << gnome << false;
        // A group header ends the entry's keys. The Exec below it belongs to the action, which
        // leaves the entry itself without one.
        QTest::newRow("keys after the entry's group")
            << QByteArray("[Desktop Entry]\nType=Application\nName=App\n"
                          "[Desktop Action new]\nExec=app --new\n")
            << gnome << false;
    }
    void filter()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, desktops);
        QFETCH(bool, listed);
        // The folder holds one file, so the count is 1 or 0.
        QCOMPARE(readOne(text, desktops).size(), listed ? 1u : 0u);
    }

    void fields()
    {
        QTemporaryDir dir;
        const QString file = dir.path() + QLatin1String("/org.example.Edit.desktop");
        // Keywords reach the reader as text;semi\;colon;\stab\t;; and split at unescaped
        // semicolons only. That gives "text", "semi;colon" and a third with a leading blank and a
        // trailing tab; escaped blanks are not trimmed, and the empty part at the end is dropped.
        QVERIFY(write(file,
                      "[Desktop Entry]\nType=Application\nName=Edit\\sPlus\nGenericName=Editor\n"
                      "Keywords=text;semi\\;colon;\\stab\\t;;\n"
                      "Exec=\"/opt/My Edit/edit\" --new-window %F\n"
                      "Path=/srv/work\nTerminal=true\nIcon=org.example.Edit\n"
                      "DBusActivatable=true\nComment=not read\n"));
        const std::vector<Program> programs = desktopentries::read({dir.path()}, {}, {}, fakeFound);
        QCOMPARE(programs.size(), 1u);
        const Program& p = programs.front();
        QCOMPARE(p.id, QStringLiteral("org.example.Edit.desktop"));
        QCOMPARE(p.name, QStringLiteral("Edit Plus"));
        QCOMPARE(p.genericName, QStringLiteral("Editor"));
        QCOMPARE(p.keywords, (QStringList{"text", "semi;colon", " tab\t"}));
        QCOMPARE(p.program, QStringLiteral("/opt/My Edit/edit"));
        QCOMPARE(p.arguments, QStringList{"--new-window"});
        QCOMPARE(p.workingFolder, QStringLiteral("/srv/work"));
        QVERIFY(p.terminal);
        QVERIFY(p.dbusActivatable);
        // The icon stays the name written in the entry; it is not resolved to an image file.
        QCOMPARE(p.icon, QStringLiteral("org.example.Edit"));
        QCOMPARE(p.file, file);
    }

    void localized_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("genericName");
        QTest::addColumn<QStringList>("keywords");
        QTest::newRow("de_DE: Name[de], no Name[de_DE]")
            << "de_DE.UTF-8" << QString::fromUtf8("Dateien") << "Dateiverwaltung"
            << QStringList{"Ordner"};
        // The fallback works key by key: the name has a de_AT value, while the generic name and
        // the keywords have only de and take that.
        QTest::newRow("de_AT: the country's own")
            << "de_AT" << QString::fromUtf8("Dateien (Österreich)") << "Dateiverwaltung"
            << QStringList{"Ordner"};
        QTest::newRow("fr: the plain keys") << "fr_FR"
                                            << "Files"
                                            << "File Manager" << QStringList{"folder", "explorer"};
        QTest::newRow("C: the plain keys") << "C"
                                           << "Files"
                                           << "File Manager" << QStringList{"folder", "explorer"};
    }
    void localized()
    {
        QFETCH(QString, lang);
        QFETCH(QString, name);
        QFETCH(QString, genericName);
        QFETCH(QStringList, keywords);
        // The bytes C3 96 are the UTF-8 form of Ö, so the de_AT row also checks that values are
        // decoded as UTF-8.
        const std::vector<Program> programs =
            readOne("[Desktop Entry]\nType=Application\nExec=files\n"
                    "Name=Files\nName[de]=Dateien\nName[de_AT]=Dateien (\xc3\x96sterreich)\n"
                    "GenericName=File Manager\nGenericName[de]=Dateiverwaltung\n"
                    "Keywords=folder;explorer;\nKeywords[de]=Ordner;\n",
                    {}, desktopentries::localesFrom(QString(), lang));
        QCOMPARE(programs.size(), 1u);
        QCOMPARE(programs.front().name, name);
        QCOMPARE(programs.front().genericName, genericName);
        QCOMPARE(programs.front().keywords, keywords);
    }

    // IDs over folders: subfolders joined by '-', the first folder's file of an ID wins even
    // when it hides itself, a Flatpak export folder adds its own.
    void precedence()
    {
        QTemporaryDir dir;
        const QString user = dir.path() + QLatin1String("/user/applications");
        const QString flatpak = dir.path() + QLatin1String("/flatpak/exports/share/applications");
        const QString system = dir.path() + QLatin1String("/system/applications");
        // The subfolder becomes part of the ID: kde/konsole.desktop turns into
        // kde-konsole.desktop, the same ID as the system's file below.
        QVERIFY(write(user + "/kde/konsole.desktop",
                      "[Desktop Entry]\nType=Application\nName=My Konsole\nExec=konsole\n"));
        // The hidden entry still claims its ID, which is how a user removes a system program. If
        // it were skipped before the ID is recorded, the system's gone.desktop would show up.
        QVERIFY(write(user + "/gone.desktop", plainEntry + "Hidden=true\n"));
        // Valid content under another suffix: only .desktop files are considered.
        QVERIFY(write(user + "/notes.txt", plainEntry));
        QVERIFY(write(flatpak + "/org.gimp.GIMP.desktop",
                      "[Desktop Entry]\nType=Application\nName=GIMP\n"
                      "Exec=/usr/bin/flatpak run org.gimp.GIMP @@ %F @@\n"));
        QVERIFY(write(system + "/kde-konsole.desktop",
                      "[Desktop Entry]\nType=Application\nName=Konsole\nExec=konsole\n"));
        QVERIFY(write(system + "/gone.desktop", plainEntry));
        QVERIFY(write(system + "/org.gimp.GIMP.desktop",
                      "[Desktop Entry]\nType=Application\nName=GIMP (system)\nExec=gimp\n"));
        QVERIFY(write(system + "/xterm.desktop",
                      "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\n"));

        // The order of the folders is the precedence, so the Flatpak GIMP hides the system's. The
        // absent folder is passed over without spoiling the others.
        const std::vector<Program> programs = desktopentries::read(
            {user, dir.path() + "/absent", flatpak, system}, {}, {}, fakeFound);
        QCOMPARE(ids(programs),
                 (QStringList{"kde-konsole.desktop", "org.gimp.GIMP.desktop", "xterm.desktop"}));
        QCOMPARE(programs[0].name, QStringLiteral("My Konsole"));
        // Both candidates share an ID, so the path shows which file won.
        QCOMPARE(programs[0].file, user + "/kde/konsole.desktop");
        QCOMPARE(programs[1].program, QStringLiteral("/usr/bin/flatpak"));
        // The @@ marks are ordinary words to the parser and stay; only the %F between them is
        // dropped, which leaves the two side by side.
        QCOMPARE(programs[1].arguments, (QStringList{"run", "org.gimp.GIMP", "@@", "@@"}));
    }

    // Hostile trees: a file over 1 MiB is not read, a folder linked into itself is read once.
    void guards()
    {
        QTemporaryDir dir;
        QByteArray big = plainEntry;
        big.replace("Name=App", "Name=Big");
        // The padding is a comment line, so the entry would be listed if it were read. The 51
        // bytes of the entry and 1,048,579 of padding make 1,048,630, just over the limit of
        // 1,048,576.
        big += "# " + QByteArray(1024 * 1024, 'x') + '\n';
        QVERIFY(write(dir.path() + "/big.desktop", big));
        QVERIFY(write(dir.path() + "/sub/app.desktop", plainEntry));
        // The link leads back to the top folder. Following it again would find the same file as
        // sub/loop/sub/app.desktop and list it under a second ID.
        const QString link = dir.path() + "/sub/loop";
        const bool linked = QFile::link(dir.path(), link) && QFileInfo(link).isDir();
        const std::vector<Program> programs = desktopentries::read({dir.path()}, {}, {}, fakeFound);
        QCOMPARE(ids(programs), QStringList{"sub-app.desktop"});
        // Skips only after the comparison, so the size limit is checked even where the link could
        // not be made.
        if (!linked)
            QSKIP("no folder links here");
    }

    void executableFound()
    {
        QVERIFY(desktopentries::executableFound(QCoreApplication::applicationFilePath()));
        QTemporaryDir dir;
        // A folder can carry execute permission too, so the permission alone must not make it a
        // program.
        QVERIFY(!desktopentries::executableFound(dir.path()));
        QVERIFY(!desktopentries::executableFound(dir.path() + "/absent"));
        QVERIFY(!desktopentries::executableFound(QString()));
        // A bare name is looked up on PATH: a copy of this program in a folder PATH names.
        const QString self = QCoreApplication::applicationFilePath();
        // Where programs need a suffix the copy keeps it, while the lookup below still asks for
        // the bare name.
        const QString suffix = QFileInfo(self).suffix();
        const QString copy =
            dir.path() + "/kvprobe" + (suffix.isEmpty() ? QString() : u'.' + suffix);
        // QFile::copy carries the permissions over, so the copy is executable as well.
        QVERIFY(QFile::copy(self, copy));
        const QByteArray path = qgetenv("PATH");
        // The folder goes in front and the old value stays behind it, joined with the platform's
        // own list separator.
        qputenv("PATH", QFile::encodeName(dir.path()) + QDir::listSeparator().toLatin1() + path);
        const bool onPath = desktopentries::executableFound(QStringLiteral("kvprobe"));
        const bool relative = desktopentries::executableFound(QStringLiteral("./kvprobe"));
        // Restored before the checks: a failing QVERIFY returns at once and would leave the
        // changed PATH to the rest of the process.
        qputenv("PATH", path);
        QVERIFY(onPath);
        // A name with a slash is not searched for on PATH, although joining it to the folder there
        // would reach the copy.
        QVERIFY(!relative);
    }
};

// Creates a QCoreApplication, which applicationFilePath() needs, but no GUI, so the test runs
// without a display. The include after it brings in the moc code for the Q_OBJECT class defined in
// this source file.
QTEST_GUILESS_MAIN(TestDesktopEntries)
#include "tst_desktopentries.moc"
