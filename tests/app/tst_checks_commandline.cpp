// The command line of the main program: switches and values, the first word, the password taken from a
// file or from standard input, and what the application keeps of it.
#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "app/startup/CCommandLine.h"
#include "app/startup/CStartupChecks.h"
#include "app/startup/CVEY2000App.h"
#include "tests/support/TestMessageBoxes.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

// Feeds argument lists to CCommandLine::Parse, then real files, a pipe and a pseudo-terminal to
// its password readers, and finally runs whole command lines through
// CVEY2000App::ParseCommandLineSwitches to compare the state the application keeps. The
// table-driven slots take their rows from the matching _data slot. One temporary folder serves the
// whole run, and initTestCase has to redirect the environment to it before the other slots create
// files or applications. The log file is shared as well: unattendedReports counts entries in it
// without clearing it first.
class TestCommandLine : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so paths made in one slot stay valid in the next; the
    // folder and its contents are removed when the object is destroyed.
    QTemporaryDir m_dir;

    // Returns the path, or a null string when the file cannot be opened. The permissions are set
    // explicitly at the end because the mode of a newly created file is cut by the umask; a row
    // that needs "readable by others" would otherwise depend on the account running the test.
    QString writeFile(const QString& name, const QByteArray& text, QFile::Permissions perms)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        f.write(text);
        f.close();
        f.setPermissions(perms);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Both variables must be set before CreateWorkingFolders, or the folders would be made
        // among the account's own data and settings.
        qputenv("XDG_DATA_HOME", m_dir.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
        QVERIFY(VeyPaths::CreateWorkingFolders());
    }

    // parse() reads the seven entries of "values" by index, so a new row must fill all of them in
    // the stated order, with "1" or "0" for silent. A job written wrong has the mode "none" and a
    // non-empty mistake; "none" with an empty mistake means that no job was asked for.
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        // mode: "backup", "delete", "update" or "none"; then folder|date|user|password|db|dsn|silent
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("logLines");
        // What a job written wrong says (empty: no such mistake).
        QTest::addColumn<QString>("mistake");
        const QString wrong = "Błędne parametry ze strefy polecenia: ";
        const QString noFolder = wrong + "nie podano folderu archiwów (-A folder).";

        // Without "U" the login is the server's administrator that the caller names (here "dba").
        const QString sa = "dba", dsn = "VEY2000";
        // The defaults that the other rows build on: the login is the one passed by the caller,
        // the data source is VEY2000 and everything else is empty.
        QTest::newRow("nothing") << QStringList() << "none" << QStringList{"", "", sa, "", "", dsn, "0"} << 0 << QString();
        // A value may follow its switch as the next word (-A) or after a colon in the same word
        // (-U:admin).
        QTest::newRow("backup as a named user")
            << QStringList{"-ARCH", "-S", "-A", "D:\\Kopie", "-U:admin"} << "backup"
            << QStringList{"D:\\Kopie", "", "admin", "", "", dsn, "0"} << 0 << QString();
        // A slash also introduces switches, so this row makes sure that a value beginning with one
        // is still taken as the folder and not dropped as an unknown switch.
        QTest::newRow("backup into an absolute path")
            << QStringList{"-ARCH", "-S", "-A", "/srv/kopie", "-H:Tajne1", "-DB", "vey_x"} << "backup"
            << QStringList{"/srv/kopie", "", sa, "Tajne1", "vey_x", dsn, "0"} << 0 << QString();
        QTest::newRow("switches after a slash") << QStringList{"/arch", "/s", "/a", "kopie"} << "backup"
                                                << QStringList{"kopie", "", sa, "", "", dsn, "0"} << 0 << QString();
        QTest::newRow("deletion of older archives")
            << QStringList{"-ARCH", "-D", "2024-01-31", "-A", "D:\\Kopie"} << "delete"
            << QStringList{"D:\\Kopie", "2024-01-31", sa, "", "", dsn, "0"} << 0 << QString();
        QTest::newRow("deletion of all archives") << QStringList{"-ARCH", "-D", "*", "-A", "x"} << "delete"
                                                  << QStringList{"x", "*", sa, "", "", dsn, "0"} << 0 << QString();
        // The refused date stays in deletionDate, but archiveDelete is not set. The same fault is
        // reported twice: as two log lines and as one joined sentence in the mistake.
        QTest::newRow("deletion date written with slashes")
            << QStringList{"-ARCH", "-D", "2024/01/31", "-A", "D:\\Kopie"} << "none"
            << QStringList{"D:\\Kopie", "2024/01/31", sa, "", "", dsn, "0"} << 2
            << wrong + "Nieprawidłowy format daty dla usunięcia plików archiwum 2024/01/31 prawidłowy format: yyyy-mm-dd, * "
                       "(wszystkie pliki)";
        // -D is still waiting for its value when -A starts waiting too, and the single "x" then
        // goes to both. The folder becomes "x" and so does the date, which fails the date format.
        QTest::newRow("one value for two waiting switches") << QStringList{"-ARCH", "-D", "-A", "x"} << "none"
                                                            << QStringList{"x", "x", sa, "", "", dsn, "0"} << 2
                                                            << wrong + "Nieprawidłowy format daty dla usunięcia plików archiwum x "
                                                                       "prawidłowy format: yyyy-mm-dd, * (wszystkie pliki)";
        QTest::newRow("archiving without a folder") << QStringList{"-ARCH", "-S"} << "none"
                                                    << QStringList{"", "", sa, "", "", dsn, "0"} << 0 << noFolder;
        // A switch at the end of the line has nothing to take, so the folder stays empty and the
        // result is the same as without -A.
        QTest::newRow("archiving with a folder switch but no folder")
            << QStringList{"-ARCH", "-S", "-A"} << "none" << QStringList{"", "", sa, "", "", dsn, "0"} << 0 << noFolder;
        QTest::newRow("deletion without a folder") << QStringList{"-ARCH", "-D", "2024-01-31"} << "none"
                                                   << QStringList{"", "2024-01-31", sa, "", "", dsn, "0"} << 0 << noFolder;
        // A missing date is a different mistake from a malformed one: it has its own text and
        // writes no log lines.
        QTest::newRow("deletion without a date") << QStringList{"-ARCH", "-A", "x", "-D"} << "none"
                                                 << QStringList{"x", "", sa, "", "", dsn, "0"} << 0
                                                 << wrong + "po -D nie podano daty (rrrr-mm-dd albo * - wszystkie pliki).";
        // An incomplete -ARCH is not replaced by the -UPDATE standing next to it: no job is set at
        // all, so a mistyped archive job cannot turn into a database update.
        QTest::newRow("archiving without a task") << QStringList{"-ARCH", "-A", "x", "-UPDATE"} << "none"
                                                  << QStringList{"x", "", sa, "", "", dsn, "0"} << 0
                                                  << wrong + "nie podano, co zrobić: -S (archiwizacja) albo -D rrrr-mm-dd lub * "
                                                             "(usunięcie starszych archiwów).";
        // With both jobs complete only the backup is set; update stays false.
        QTest::newRow("archiving comes before the update")
            << QStringList{"-ARCH", "-S", "-A", "x", "-UPDATE"} << "backup"
            << QStringList{"x", "", sa, "", "", dsn, "0"} << 0 << QString();
        QTest::newRow("silent update of another data source")
            << QStringList{"-UPDATE", "-DSN", "VEY_TEST", "-U", "admin2", "-H", "pw", "-SILENT"} << "update"
            << QStringList{"", "", "admin2", "pw", "", "VEY_TEST", "1"} << 0 << QString();
        // A library named without its name: the job would run on VEY2000's.
        const QString noDsn = wrong + "po -DSN nie podano nazwy źródła danych.";
        // The missing name cancels the update although -UPDATE is present. Silent is expected as
        // "0" here too, despite -SILENT, just as when -SILENT stands alone: it takes effect only
        // with an accepted update.
        QTest::newRow("silent update, data source switch as the last word")
            << QStringList{"-UPDATE", "-SILENT", "-U", "admin2", "-DSN"} << "none"
            << QStringList{"", "", "admin2", "", "", dsn, "0"} << 0 << noDsn;
        // The word after -DSN is itself a switch, so it is not taken as the name and the data
        // source stays at its default.
        QTest::newRow("silent update, data source switch without its name")
            << QStringList{"-UPDATE", "-DSN", "-SILENT"} << "none" << QStringList{"", "", sa, "", "", dsn, "0"} << 0 << noDsn;
        // An empty word counts as no name, the same as a missing one.
        QTest::newRow("update, data source switch with an empty name")
            << QStringList{"-UPDATE", "-DSN", ""} << "none" << QStringList{"", "", sa, "", "", dsn, "0"} << 0 << noDsn;
        QTest::newRow("update in small letters") << QStringList{"-update"} << "update"
                                                 << QStringList{"", "", sa, "", "", dsn, "0"} << 0 << QString();
        // Unlike -DSN, a user switch without a value is no mistake: the update goes ahead with the
        // login supplied by the caller.
        QTest::newRow("user switch as the last word") << QStringList{"-UPDATE", "-U"} << "update"
                                                      << QStringList{"", "", sa, "", "", dsn, "0"} << 0 << QString();
        QTest::newRow("empty user after the colon") << QStringList{"-UPDATE", "-U:"} << "update"
                                                    << QStringList{"", "", sa, "", "", dsn, "0"} << 0 << QString();
        // Switches are recognised in either letter case, but the values after them are kept
        // exactly as typed.
        QTest::newRow("user keeps its letter case") << QStringList{"/UPDATE", "-u:Admin", "-h:Haslo"} << "update"
                                                    << QStringList{"", "", "Admin", "Haslo", "", dsn, "0"} << 0 << QString();
        // The whole word has to match; a known switch at its beginning is not enough.
        QTest::newRow("a longer switch is ignored") << QStringList{"-UPDATEX"} << "none"
                                                    << QStringList{"", "", sa, "", "", dsn, "0"} << 0 << QString();
        QTest::newRow("silent alone does nothing") << QStringList{"-SILENT"} << "none"
                                                   << QStringList{"", "", sa, "", "", dsn, "0"} << 0 << QString();
        // The restart word is recognised separately, by IsRestartWord, and must leave the parsed
        // options at their defaults.
        QTest::newRow("restart word is no switch") << QStringList{"-apprestart"} << "none"
                                                   << QStringList{"", "", sa, "", "", dsn, "0"} << 0 << QString();
    }

    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, mode);
        QFETCH(QStringList, values);
        QFETCH(int, logLines);
        QFETCH(QString, mistake);
        // The second argument is the fallback login and has to be the same "dba" that the rows
        // expect where no user is given.
        const CCommandLineOptions o = CCommandLine::Parse(args, "dba");
        QCOMPARE(o.jobMistake, mistake);
        // A job written wrong runs without windows all the same: it has nobody to wait for.
        QCOMPARE(CCommandLine::RunsWithoutWindows(QStringList{"VEYLumetra"} + args),
                 mode == "backup" || mode == "delete" || (mode == "update" && values[6] == "1") || !mistake.isEmpty());
        // At most one of the three job flags may be set, and none of them when there is a mistake.
        QCOMPARE(o.archiveBackup, mode == "backup");
        QCOMPARE(o.archiveDelete, mode == "delete");
        QCOMPARE(o.update, mode == "update");
        QCOMPARE(o.archiveFolder, values[0]);
        QCOMPARE(o.deletionDate, values[1]);
        QCOMPARE(o.updateUser, values[2]);
        QCOMPARE(o.updatePassword, values[3]);
        QCOMPARE(o.databaseName, values[4]);
        QCOMPARE(o.updateDsn, values[5]);
        QCOMPARE(o.silent, values[6] == "1");
        QCOMPARE(o.logLines.size(), logLines);
        // The rows with log lines are those with a malformed date, so the second line must repeat
        // the date exactly as it was given.
        if (logLines) {
            QCOMPARE(o.logLines[0], QString("Błędne parametry ze strefy polecenia:"));
            QCOMPARE(o.logLines[1], "Nieprawidłowy format daty dla usunięcia plików archiwum " + values[1] +
                                        " prawidłowy format: yyyy-mm-dd, * (wszystkie pliki)");
        }
    }

    void flags()
    {
        // -HFILE and -HSTDIN both begin like the password switch -H, yet each has to be read as a
        // switch of its own. The file's path may be the next word or follow a colon.
        const CCommandLineOptions o = CCommandLine::Parse({"-admin", "/DIAGAUTH", "-Z3950", "-HFILE", "/run/pw",
                                                           "-HSTDIN"}, "dba");
        QVERIFY(o.admin && o.diagAuth && o.z3950 && o.passwordFromStdin);
        QCOMPARE(o.passwordFile, QString("/run/pw"));
        QCOMPARE(CCommandLine::Parse({"-HFILE:/a/b"}, "dba").passwordFile, QString("/a/b"));
        // Neither word is a switch: the first is longer than the known one, the second lacks the
        // leading dash or slash.
        const CCommandLineOptions none = CCommandLine::Parse({"-ADMINX", "DIAGAUTH"}, "dba");
        QVERIFY(!none.admin && !none.diagAuth && !none.z3950);
    }

    void firstWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("reset");
        QTest::newRow("none") << "" << false << false;
        QTest::newRow("restart") << "-apprestart" << true << false;
        // The restart word is found anywhere inside the word and in any letter case.
        QTest::newRow("restart as a part") << "x/AppRestartY" << true << false;
        QTest::newRow("reset") << "daruraz" << false << true;
        // The reset word is accepted with or without the leading sign, and also regardless of
        // letter case.
        QTest::newRow("reset with a switch sign") << "-DARURAZ" << false << true;
        QTest::newRow("other") << "-UPDATE" << false << false;
    }

    void firstWord()
    {
        QFETCH(QString, word);
        QFETCH(bool, restart);
        QFETCH(bool, reset);
        QCOMPARE(CCommandLine::IsRestartWord(word), restart);
        QCOMPARE(CCommandLine::IsResetWord(word), reset);
    }

    void passwordFile()
    {
        QString password, error;
        // Only the first line is the password. The file ends it with CR LF, and both characters
        // have to go, or the password would carry an invisible carriage return.
        const QString good = writeFile("good", "Tajne-Haslo1\r\nsecond line\n", QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY2(CCommandLine::ReadPasswordFile(good, password, error), qPrintable(error));
        QCOMPARE(password, QString("Tajne-Haslo1"));

        const QString open = writeFile("open", "Tajne\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        QVERIFY(!CCommandLine::ReadPasswordFile(open, password, error));
        // The variable still held "Tajne-Haslo1" from the successful read above, so this shows
        // that a refusal clears the old value and a caller cannot go on with it.
        QVERIFY(password.isEmpty());
        QVERIFY(error.contains(open));
        // Read permission for the group is enough for a refusal, even where others have none.
        const QString group = writeFile("group", "Tajne\n", QFile::ReadOwner | QFile::ReadGroup);
        QVERIFY(!CCommandLine::ReadPasswordFile(group, password, error));

        // The link points to the file accepted above, so the refusal can only come from its being
        // a link.
        QVERIFY(QFile::link(good, m_dir.filePath("link")));
        QVERIFY(!CCommandLine::ReadPasswordFile(m_dir.filePath("link"), password, error));
        QVERIFY(!CCommandLine::ReadPasswordFile(m_dir.path(), password, error));
        QVERIFY(!CCommandLine::ReadPasswordFile(m_dir.filePath("missing"), password, error));

        // Giving a file away needs root, so this part runs only then. Root could read the file
        // whoever owns it, which leaves the foreign owner as the reason for the refusal.
        if (::geteuid() == 0) {
            const QString foreign = writeFile("foreign", "Tajne\n", QFile::ReadOwner | QFile::WriteOwner);
            QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
            QVERIFY(!CCommandLine::ReadPasswordFile(foreign, password, error));
        }

        // A named pipe is refused at once, without waiting for a writer.
        const QString fifo = m_dir.filePath("fifo");
        // The pipe belongs to the test's user and is closed to everyone else, so owner and
        // permissions give no ground for refusing it; its type has to.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Opening a pipe for reading normally blocks until a writer appears. The call therefore
        // runs in a second thread, where a time limit can be put on it.
        auto reading = std::async(std::launch::async, [fifo] {
            QString p, e;
            return CCommandLine::ReadPasswordFile(fifo, p, e);
        });
        // A future made by std::async waits for its thread when destroyed. Leaving the function
        // with the reader still blocked would hang the test, hence the writer has to be opened
        // before QFAIL returns.
        if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            QFile writer(fifo); // lets the blocked reader go before the test fails
            writer.open(QIODevice::WriteOnly);
            writer.close();
            reading.wait();
            QFAIL("opening a named pipe waited for a writer");
        }
        QVERIFY(!reading.get());

        QBuffer in;
        in.setData("Z-wejscia1\nreszta\n");
        QVERIFY(in.open(QIODevice::ReadOnly));
        QVERIFY(CCommandLine::ReadPasswordStream(in, password));
        QCOMPARE(password, QString("Z-wejscia1"));
    }

    // A password typed on a terminal is not echoed; the terminal's settings come back afterwards.
    void passwordFromTerminal()
    {
        // The master end plays the keyboard and the screen, the slave end is what the program sees
        // as its terminal. O_NOCTTY keeps either from becoming the controlling terminal of the
        // test process.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        // The slave end can be opened only after both calls have succeeded.
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        QVERIFY(slave >= 0);
        termios before {};
        QVERIFY(::tcgetattr(slave, &before) == 0);
        // Echo has to be on at the start; otherwise the loop below would see it off at once,
        // without the reader having done anything.
        QVERIFY(before.c_lflag & ECHO);

        QString password;
        bool ok = false;
        // The reader blocks until a line arrives, so it needs a thread of its own while this one
        // does the typing. It writes ok and password by reference; they may be read only after
        // join().
        std::thread reader([&] { ok = CCommandLine::ReadPasswordInput(slave, password); });
        bool quiet = false;
        // Typing has to wait until echo is off, since anything sent earlier would be shown. Up to
        // 100 tries with 20 ms between them give the reader about two seconds.
        for (int i = 0; i < 100 && !quiet; ++i) {
            termios now {};
            quiet = ::tcgetattr(slave, &now) == 0 && !(now.c_lflag & ECHO);
            if (!quiet)
                QThread::msleep(20);
        }
        const QByteArray typed = "Tajne-z-terminala1\n";
        QCOMPARE(::write(master, typed.constData(), size_t(typed.size())), ssize_t(typed.size()));
        // The result of the wait is checked only after the join: a failing QVERIFY returns from
        // the slot, and destroying a thread that is still joinable ends the whole process.
        reader.join();
        QVERIFY(quiet);
        QVERIFY(ok);
        QCOMPARE(password, QString("Tajne-z-terminala1"));

        // What the terminal showed: at most the line end.
        QThread::msleep(100);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        QByteArray shown;
        char buf[256];
        // The master end is non-blocking by now, so once the output has been drained read()
        // returns -1 and the loop ends instead of waiting for more.
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
            shown.append(buf, n);
        QVERIFY2(!shown.contains("Tajne"), shown.constData());
        termios after {};
        QVERIFY(::tcgetattr(slave, &after) == 0);
        QVERIFY(after.c_lflag & ECHO);
        ::close(slave);
        ::close(master);

        // Not a terminal: the first line, and nothing after it is taken.
        int pipeFds[2];
        // The 17 bytes are "Z-potoku1" with its line end (10) and "reszta" with its line end (7).
        // They fit into the pipe's buffer, so the write needs no reader yet, and closing the
        // writing end lets a reader meet the end of the data.
        QCOMPARE(::pipe(pipeFds), 0);
        QCOMPARE(::write(pipeFds[1], "Z-potoku1\nreszta\n", 17), ssize_t(17));
        ::close(pipeFds[1]);
        QVERIFY(CCommandLine::ReadPasswordInput(pipeFds[0], password));
        QCOMPARE(password, QString("Z-potoku1"));
        char rest[16] = {};
        // The second line must still be in the pipe: a reader that fetched a whole block would
        // have swallowed it. The array's contents are copied only after read() has filled them,
        // since both constructor arguments are evaluated first.
        QCOMPARE(QByteArray(rest, int(::read(pipeFds[0], rest, sizeof rest))), QByteArray("reszta\n"));
        ::close(pipeFds[0]);
    }

    // A password file that is refused ends the run with its reason; the job does not go on without it.
    void refusedPasswordFileStopsTheRun_data()
    {
        // Each row ends with -HFILE because the test appends the path of the refused file as the
        // last argument. "box" tells whether the reason is expected in a message box or as a
        // printed line.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("box");
        QTest::newRow("silent update") << QStringList{"-UPDATE", "-SILENT", "-HFILE"} << false;
        QTest::newRow("update with boxes") << QStringList{"-UPDATE", "-HFILE"} << true;
        // Archiving prints its reason without needing -SILENT, as it runs unattended in any case.
        QTest::newRow("archiving") << QStringList{"-ARCH", "-S", "-A", "/srv/kopie", "-HFILE"} << false;
    }
    void refusedPasswordFileStopsTheRun()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, box);
        const QString open = writeFile("open-pw", "Tajne\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        TestMessageBoxes boxes;
        CVEY2000App app;
        QStringList printed;
        // The output is redirected before the switches are parsed, because the refusal is reported
        // during that call.
        CStartupChecks::Of(app).m_printLine = [&](const QString& line) { printed << line; };
        app.m_arguments = QStringList{"VEYLumetra"} + args + QStringList{open};
        QVERIFY(!app.ParseCommandLineSwitches());
        // Exactly one message is expected in the channel chosen by the row; the last comparison
        // makes sure that the other channel stayed empty.
        const QStringList said = box ? boxes.texts() : printed;
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith("Plik z hasłem musi należeć do użytkownika") && said.first().contains(open),
                 qPrintable(said.first()));
        QCOMPARE(box ? int(printed.size()) : boxes.count(), 0);
    }

    void applicationKeepsTheCommandLine()
    {
        // Without "U" the update runs as the server's administrator the setup program named.
        {
            // The same application parses three times. With no AdminLogin stored the login is
            // "postgres"; after the profile entry is written the next parse picks it up, so the
            // value is read at each parse and not kept from the first. The archive job gets it
            // too.
            CVEY2000App app;
            app.m_arguments = {"VEYLumetra", "-UPDATE"};
            QVERIFY(app.ParseCommandLineSwitches());
            QCOMPARE(CStartupChecks::Of(app).m_options.updateUser, QString("postgres"));
            QVERIFY(VeyApp().WriteProfileString("Reviver", "AdminLogin", "admin_serwera"));
            QVERIFY(app.ParseCommandLineSwitches());
            QCOMPARE(CStartupChecks::Of(app).m_options.updateUser, QString("admin_serwera"));
            app.m_arguments = {"VEYLumetra", "-ARCH", "-S", "-A", "/srv/kopie"};
            QVERIFY(app.ParseCommandLineSwitches());
            QCOMPARE(CStartupChecks::Of(app).m_options.updateUser, QString("admin_serwera"));
        }

        const QString pw = writeFile("app-pw", "Z-pliku-1\n", QFile::ReadOwner | QFile::WriteOwner);
        CVEY2000App app;
        // The password is given twice, by -H and by -HFILE, and the one from the file is expected
        // to win.
        app.m_arguments = {"VEYLumetra", "-UPDATE", "-SILENT", "-DSN", "VEY_X", "-U:admin", "-H", "z-argumentu",
                           "-HFILE", pw, "-ADMIN", "-Z3950"};
        QVERIFY(app.ParseCommandLineSwitches());
        QVERIFY(app.m_commandLineUpdate);
        QVERIFY(app.m_silent);
        QCOMPARE(app.m_updateDsn, QString("VEY_X"));
        QCOMPARE(app.m_settings.m_bAdminSwitch, 1);
        QCOMPARE(app.m_settings.m_bZ3950, 1);
        QCOMPARE(app.m_settings.m_bDiagAuth, 0);
        const CStartupChecks& checks = CStartupChecks::Of(app);
        QCOMPARE(checks.m_options.updateUser, QString("admin"));
        QCOMPARE(checks.m_options.updatePassword, QString("Z-pliku-1"));

        // Parsing again with another job must undo the first: the update flag left by the previous
        // command line has to be false again.
        app.m_arguments = {"VEYLumetra", "-ARCH", "-D", "2024-01-31", "-A", "/srv/kopie"};
        QVERIFY(app.ParseCommandLineSwitches());
        QVERIFY(!app.m_commandLineUpdate);
        QCOMPARE(app.m_settings.m_bArchiveDeleteMode, 1);
        QCOMPARE(app.m_settings.m_bArchiveBackupMode, 0);
    }

    void unattendedReports()
    {
        CVEY2000App app;
        CStartupChecks& checks = CStartupChecks::Of(app);
        QStringList printed;
        checks.m_printLine = [&](const QString& line) { printed << line; };
        TestMessageBoxes boxes;

        app.m_silent = true;
        // The codes in the order of the printed lines: -1 no version information, 0 wrong version,
        // -3 unfinished DOS conversion, -2 failed upgrade, -4 failed conversion. Each returns
        // false; only 1 lets the start go on and prints nothing.
        QVERIFY(!checks.ReportVersionCheck(-1));
        QVERIFY(!checks.ReportVersionCheck(0));
        QVERIFY(!checks.ReportVersionCheck(-3));
        // A failed upgrade: its message and what the upgrade has left undone.
        app.m_upgradeFailure = "Aktualizacja bazy danych nie powiodła się. (kod 103 ; -1)";
        // For -2 the report joins m_upgradeFailure and this text with a CR LF into one printed
        // entry, so both must be set before the call.
        app.m_upgradeLeft = "Nie udało się zapisać ponownie opisów o id: 4 (razem 1)";
        QVERIFY(!checks.ReportVersionCheck(-2));
        QVERIFY(!checks.ReportVersionCheck(-4));
        QVERIFY(checks.ReportVersionCheck(1));
        // A failed conversion ends a silent run with its reason; with boxes the conversion has shown its own.
        QCOMPARE(printed.size(), 5);
        QCOMPARE(printed[0], QString("Brak informacji o wersji bazy"));
        QCOMPARE(printed[1], QString("Błędna wersja bazy"));
        QVERIFY(printed[2].startsWith("Konwersja danych z DOS'owej wersji programu VEY nie została ukończona."));
        QCOMPARE(printed[3], QString("Aktualizacja bazy danych nie powiodła się. (kod 103 ; -1)\r\n"
                                     "Nie udało się zapisać ponownie opisów o id: 4 (razem 1)"));
        QVERIFY(printed[4].startsWith("Podczas konwersji wystąpiły błędy. Baza nie została zaktualizowana ani odtworzona"));
        QCOMPARE(boxes.count(), 0);

        // With boxes the upgrade's failure was shown in its own box already.
        app.m_silent = false;
        // All three still return false, but only the wrong version opens a box here, and nothing
        // more is printed.
        QVERIFY(!checks.ReportVersionCheck(0));
        QVERIFY(!checks.ReportVersionCheck(-4));
        QVERIFY(!checks.ReportVersionCheck(-2));
        QCOMPARE(boxes.texts(), QStringList{"Błędna wersja bazy"});
        QCOMPARE(printed.size(), 5);

        // The wrong version was reported once silently and once with a box, and each report must
        // reach the log, hence two entries. The file is not cleared beforehand, so an earlier slot
        // logging the same text would break the count.
        QFile log(VeyPaths::LogFolder() + "/vey.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QCOMPARE(text.count("|Błędna wersja bazy"), 2);
    }

    void versionTexts()
    {
        // The last two digits are the part after the point: 1600 gives 16 and 00, 650 gives 6 and
        // 50.
        QCOMPARE(FormatVersionNumber(1600), QString("16.00"));
        QCOMPARE(FormatVersionNumber(650), QString("6.50"));
        QCOMPARE(DatabaseVersionText("227"), QString("2.27"));
        QCOMPARE(DatabaseVersionText("999"), QString("9.99"));
        // An empty version is shown as "0.0", with one digit after the point and not two.
        QCOMPARE(DatabaseVersionText(""), QString("0.0"));
    }
};

QTEST_MAIN(TestCommandLine)
#include "tst_checks_commandline.moc"
