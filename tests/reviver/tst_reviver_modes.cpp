// The setup program's command line: the mode each switch selects, and each mode that runs without a
// window run as the built program, with its exit code, its log lines, the data sources and the INI
// file it leaves; mode 10 against the test cluster.
#include "db/CSQLQuery.h"
#include "db/IniFile.h"
#include "db/SqlStatement.h"
#include "reviver/ProductDefaults.h"
#include "reviver/ReviverMain.h"
#include "reviver/SetupLogins.h"
#include "ReviverTestEnv.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/TestMessageBoxes.h"
#include "reviver/UpdateTo200.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace ReviverTestEnv;

namespace {

// One run of the program in a folder of its own: its odbc files, configuration and data folders.
struct Run {
    // Everything a run reads or writes lies below this folder, and its destructor deletes it. A
    // test must therefore take what it needs from the log or the INI files while the Run object is
    // still alive.
    QTemporaryDir dir;
    QString odbc() const { return dir.path() + QStringLiteral("/odbc"); }
    QString config() const { return dir.path() + QStringLiteral("/cfg"); }
    QString data() const { return dir.path() + QStringLiteral("/data"); }
    // The path follows from exec() setting XDG_DATA_HOME to data(). Tests take an empty result as
    // a sign that nothing was logged for the main product.
    QString mainLog() const { return ReadFile(data() + QStringLiteral("/Korfin/VEY Lumetra/LOG/reviver.log")); }

    // A run starts with an odbc.ini that holds no data source, so each test names the ones it
    // needs. The configuration folder is made here because some tests put an INI file in it before
    // the program starts, and QFile does not create folders. The data folder is left for the
    // program to make.
    Run()
    {
        TestDb::WriteOdbcIni(odbc(), {});
        QDir().mkpath(config());
    }

    // Appends one section; keys are complete "Name=value" lines and are written as given. Nothing
    // checks for a section of the same name, so call removeDsn() first to replace one. A failing
    // QVERIFY in this helper marks the test as failed but returns only from the helper, so the
    // caller goes on.
    void addDsn(const QString& dsn, const QStringList& keys)
    {
        QFile f(odbc() + QStringLiteral("/odbc.ini"));
        QVERIFY(f.open(QIODevice::Append));
        // Declared after the file, so it is destroyed first and flushes its text while the file is
        // still open.
        QTextStream out(&f);
        out << "[" << dsn << "]\nDriver=PostgreSQL Unicode\n";
        for (const QString& k : keys)
            out << k << "\n";
        out << "\n";
    }

    // Rewrites odbc.ini without the named section: its header and every line up to the next header
    // are left out. The name is compared with the brackets on, so removing VEY2000 leaves
    // [VEY2000_BANK] alone. If the section is missing, the same lines are written back.
    void removeDsn(const QString& dsn)
    {
        const QString path = odbc() + QStringLiteral("/odbc.ini");
        QStringList kept;
        bool inSection = false;
        for (const QString& line : ReadFile(path).split(QLatin1Char('\n'))) {
            // The flag is set before the line is kept or dropped, so the section's own header goes
            // with it and the next section's header stays.
            if (line.trimmed().startsWith(QLatin1Char('[')))
                inSection = line.trimmed() == QLatin1Char('[') + dsn + QLatin1Char(']');
            if (!inSection)
                kept << line;
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(kept.join(QLatin1Char('\n')).toUtf8());
    }

    // The value as the driver manager reads it: everything after the "=", semicolons included.
    QString dsnValue(const QString& dsn, const QString& key) const
    {
        bool inSection = false;
        for (const QString& raw : ReadFile(odbc() + QStringLiteral("/odbc.ini")).split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                inSection = line == QLatin1Char('[') + dsn + QLatin1Char(']');
                continue;
            }
            // The split is at the first "=", so "Database=lib" gives eq = 8, the key "Database"
            // and the value "lib". A later "=" stays part of the value. Lines with no "=" (-1) or
            // with nothing before it (0) are passed over by the eq > 0 test.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (inSection && eq > 0 && line.left(eq).trimmed() == key)
                return line.mid(eq + 1).trimmed();
        }
        // A missing section, a missing key and an empty value all compare equal to QString(), and
        // the tests use that to check that a value is gone.
        return QString();
    }

    // The key is written "Section/Name", as QSettings names an entry of an INI section. A missing
    // file or key gives an empty string, which is what the tests expect when the program stored
    // nothing.
    QString iniValue(const QString& file, const QString& key) const
    {
        QSettings ini(config() + QLatin1Char('/') + file, QSettings::IniFormat);
        return ini.value(key).toString();
    }

    // Runs the program to its end and returns its exit code. On Unix only the low eight bits of
    // that code survive, so a program ending with -1 is seen as 255. The two negative results made
    // here, -1000 for no end within a minute and -1001 for a crash, therefore cannot be mistaken
    // for a code of the program.
    int exec(const QStringList& args, const QProcessEnvironment& extra = QProcessEnvironment())
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program takes its credentials from its settings, never from the tests' environment.
        for (const char* v : {"PGPASSWORD", "PGUSER", "PGHOST", "PGPORT", "PGDATABASE"})
            env.remove(QLatin1String(v));
        env.insert(QStringLiteral("ODBCSYSINI"), odbc());
        // The user's file is pointed into the run's folder as well, so the data sources of whoever
        // runs the tests are neither read nor changed. It does not exist unless a test creates
        // something there.
        env.insert(QStringLiteral("ODBCINI"), dir.path() + QStringLiteral("/user-odbc.ini"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        env.insert(QStringLiteral("XDG_DATA_HOME"), data());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Applied last, so a test can replace any of the settings above;
        // serverLocationUnwritable() swaps XDG_CONFIG_HOME this way.
        for (const QString& k : extra.keys())
            env.insert(k, extra.value(k));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        if (fileSizeLimit > 0) {
            // No file of the run may grow past the limit, as on a full disk.
            const rlim_t limit = rlim_t(fileSizeLimit);
            // The modifier runs in the child between fork and exec, so the limit binds the program
            // and not the test process. The default action of SIGXFSZ would kill the program at
            // the limit. An ignored signal stays ignored across exec, so the write fails with an
            // error instead and the program has to deal with it.
            p.setChildProcessModifier([limit] {
                std::signal(SIGXFSZ, SIG_IGN);
                const struct rlimit r {limit, limit};
                ::setrlimit(RLIMIT_FSIZE, &r);
            });
        }
        p.start(QStringLiteral(REVIVER_BIN), args);
        if (!p.waitForFinished(60000)) {
            p.kill();
            return -1000;
        }
        // Standard error is appended after all of standard output, so the order of lines between
        // the two streams is lost. Tests look for texts in it and do not rely on positions.
        output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1001;
    }

    // A log file of another product line somewhere in the run's folder.
    QString findLog(const QString& needle) const
    {
        // The sibling product's folder name is not fixed here: every file below the run's folder
        // whose path contains "reviver.log" is tried, except those under the main product's
        // folder. The whole text of the first file holding the needle is returned, so a caller can
        // compare all its lines. An empty string means there was none.
        QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.contains(QStringLiteral("reviver.log")) || path.contains(QStringLiteral("VEY Lumetra")))
                continue;
            const QString text = ReadFile(path);
            if (text.contains(needle))
                return text;
        }
        return QString();
    }

    // Holds the output of the latest exec() that finished; a run that timed out leaves the earlier
    // text in place.
    QString output;
    // In bytes; 0 means no limit. It stays in force for later exec() calls on the same object, so
    // a test can run once freely and then again under a limit.
    qint64 fileSizeLimit = 0;
};

// The text lines of a log, without their time stamps.
QStringList LogLines(const QString& log)
{
    // A log line is a time stamp, a "|" and the text. Taking everything from the second field on
    // keeps any further "|" in the text. Skipping empty parts drops the piece after the last line
    // break, so the list can be compared line for line.
    QStringList out;
    for (const QString& line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out << line.section(QLatin1Char('|'), 1);
    return out;
}

} // namespace

// Qt Test calls the private slots in the order they stand here, and a slot whose name has a
// "_data" partner runs once per row of that table. Most tests build a Run, write its data sources
// or INI file, start the program and then read what it left. A few call the program's functions
// directly in the test process, and those share the environment set up in m_dir.
class TestReviverModes : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // If this slot fails, Qt Test runs none of the test functions, so a missing temporary folder
    // does not show up as a series of unrelated failures.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Install(m_dir);
    }

    void modeOfCommandLine_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("wizard") << "-SERVERVEY" << 1 << "";
        QTest::newRow("any letter case") << "-restoreodbc" << 7 << "";
        // The order of the switches in the text does not decide: -CLEANUP stands first, yet
        // -CLIENT wins with mode 0.
        QTest::newRow("client before cleanup") << "-CLEANUP -CLIENT" << 0 << "";
        // The switch is found inside a longer word, so it needs no blank before it.
        // scriptFolderSwitchChoosesNoMode() covers the one argument for which this must not
        // happen.
        QTest::newRow("anywhere in the line") << "x/-cleanup" << 5 << "";
        QTest::newRow("update 108") << "-UPDATETO108" << 4 << "";
        // The character after the underscore comes back through the second parameter in the case
        // it was typed. The underscore is part of the switch: without it, as in a row below, no
        // mode is found.
        QTest::newRow("update 113 with its suffix") << "-UpdateTo113_b" << 6 << "b";
        QTest::newRow("destination main") << "-UPDATEDESTVEYSRV" << 8 << "";
        QTest::newRow("destination sibling") << "-UPDATEDESTCORVASRV" << 9 << "";
        QTest::newRow("update 200") << "-UPDATETO200" << 10 << "";
        QTest::newRow("113 without its underscore") << "-UPDATETO113" << -1 << "";
        QTest::newRow("empty") << "" << -1 << "";
        QTest::newRow("unknown") << "-HELP" << -1 << "";
    }

    void modeOfCommandLine()
    {
        QFETCH(QString, commandLine);
        QFETCH(int, mode);
        QFETCH(QString, suffix);
        // Only mode 6 carries a suffix, so what the parser leaves here for the other modes is not
        // checked.
        QChar got;
        QCOMPARE(ParseModeFromCommandLine(commandLine, &got), mode);
        if (mode == 6)
            QCOMPARE(QString(got), suffix);
    }

    // Started by hand without a switch: -1 with only "Brak parametrów." in the log, and the user is told
    // how to start it (on standard error; in a window where windows can be shown, never offscreen).
    void noSwitch()
    {
        Run run;
        QCOMPARE(run.exec({}), 255); // -1
        // Without a mode the line goes to a file in the working folder, which exec() sets to the
        // run's own folder, and the main product's log stays empty.
        QCOMPARE(LogLines(ReadFile(run.dir.path() + QStringLiteral("/_reviver.log.log"))),
                 QStringList{QStringLiteral("Brak parametrów.")});
        QVERIFY(run.mainLog().isEmpty());
        QVERIFY2(run.output.contains(QStringLiteral("Brak parametrów.")) && run.output.contains(QStringLiteral("reviver -SERVERVEY")),
                 qPrintable(run.output));

        // From here the function is called in the test process, with the message boxes recorded.
        // The argument decides about the window: true adds one box, while false returns the same
        // -1 and leaves the count at 1.
        TestMessageBoxes boxes;
        QCOMPARE(RunWithoutSwitch(true), -1);
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith(QStringLiteral("Brak parametrów.")) &&
                     boxes.texts().first().contains(QStringLiteral("reviver -SERVERVEY")),
                 qPrintable(boxes.texts().first()));
        QVERIFY(NoSwitchHelp().contains(QStringLiteral("reviver -SERVERVEY")));
        QCOMPARE(RunWithoutSwitch(false), -1);
        QCOMPARE(boxes.count(), 1);

        // The built program started by hand on a desktop: it shows its window and waits there until the
        // user answers it (Enter), then ends with -1.
        if (!DesktopSession::Missing().isEmpty())
            QSKIP(qPrintable(QStringLiteral("the window on a desktop needs ") + DesktopSession::Missing()));
        // Both variables are put back right after Start(), whatever it did to them, so that later
        // tests and their child processes do not land on this desktop. This is done before the
        // QVERIFY, because a failing check returns at once. The program under test gets the
        // desktop's display through its own environment instead.
        const QByteArray kept[2] = {qgetenv("DISPLAY"), qgetenv("QT_QPA_PLATFORM")};
        DesktopSession desktop;
        const bool started = desktop.Start();
        qputenv("DISPLAY", kept[0]);
        qputenv("QT_QPA_PLATFORM", kept[1]);
        QVERIFY(started);
        Run byHand;
        // exec() cannot be used here: it forces the offscreen platform and blocks until the
        // program ends, while this program has to be answered as it runs.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ODBCSYSINI"), byHand.odbc());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), byHand.config());
        env.insert(QStringLiteral("XDG_DATA_HOME"), byHand.data());
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(desktop.Display()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(byHand.dir.path());
        p.start(QStringLiteral(REVIVER_BIN), QStringList());
        QVERIFY(p.waitForStarted(10000));
        // Runs one xdotool command on the desktop's display and returns what it printed. A command
        // that fails or finds nothing gives an empty string, which the loop below reads as "no
        // window yet".
        const auto xdotool = [&desktop](const QStringList& args) {
            QProcess x;
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            e.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(desktop.Display()));
            x.setProcessEnvironment(e);
            x.start(QStringLiteral("xdotool"), args);
            x.waitForFinished(10000);
            return QString::fromUtf8(x.readAllStandardOutput()).trimmed();
        };
        // Its window, shown on the screen (the program still runs: it waits for the answer).
        QString window;
        // Looks about every 100 ms for up to 30 seconds, and stops early if the program ends,
        // since no window can come after that. The wait runs the event loop, through which the
        // state of the process is kept up to date.
        for (QDeadlineTimer shown(30000); window.isEmpty() && p.state() == QProcess::Running && !shown.hasExpired();) {
            // The search prints one window number per line; the first is enough to send the key
            // to.
            window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                              QString::number(p.processId())})
                         .section(QLatin1Char('\n'), 0, 0);
            if (window.isEmpty())
                QTest::qWait(100);
        }
        // Taken before the kill below, so that the failure message can tell a program that ended
        // by itself from one that ran on without a window.
        const bool ended = p.state() != QProcess::Running;
        if (window.isEmpty())
            p.kill();
        p.waitForFinished(ended ? 1000 : 0);
        QVERIFY2(!window.isEmpty(), ended ? "the program ended without showing a window" : "no window shown within 30 s");
        // The --sync option waits until the window is really active, so the key press that follows
        // does not arrive before it can take it.
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("Return")});
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished(2000);
            QFAIL("Enter did not answer the window");
        }
        // Both checks are needed: the exit code means nothing if the program crashed, and 255 is
        // its -1 as the system reports it.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 255);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("reviver -SERVERVEY")));
    }

    void windowsWhereShown_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<bool>("window");
        QTest::newRow("X display") << "" << ":0" << "" << true;
        QTest::newRow("Wayland") << "" << "" << "wayland-0" << true;
        QTest::newRow("xcb named") << "xcb" << ":1" << "" << true;
        QTest::newRow("no display") << "" << "" << "" << false;
        QTest::newRow("offscreen") << "offscreen" << ":0" << "" << false;
        // Platform names may carry options after a colon; the name before it still decides, so a
        // display being set does not help here.
        QTest::newRow("minimal") << "minimal:enable_fonts" << ":0" << "" << false;
    }

    void windowsWhereShown()
    {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(bool, window);
        // Each row sets all three variables, with an empty text standing for "not given", so
        // CanShowWindows() has to treat an empty variable like a missing one. The answer is stored
        // and the old values are restored before the comparison, because a failing QCOMPARE leaves
        // the function and the row's values would leak into later tests.
        const QByteArray kept[3] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")};
        const char* names[3] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
        const QString values[3] = {platform, display, wayland};
        for (int i = 0; i < 3; ++i)
            qputenv(names[i], values[i].toUtf8());
        const bool got = CanShowWindows();
        for (int i = 0; i < 3; ++i)
            qputenv(names[i], kept[i]);
        QCOMPARE(got, window);
    }

    void modesWithoutWork_data()
    {
        QTest::addColumn<QString>("switchText");
        QTest::addColumn<QString>("opening");
        QTest::newRow("108") << "-UPDATETO108" << "Start - Update - v. 3.0";
        QTest::newRow("cleanup") << "-cleanup" << "Start - Cleanup - v. 3.0";
    }

    void modesWithoutWork()
    {
        QFETCH(QString, switchText);
        QFETCH(QString, opening);
        Run run;
        QCOMPARE(run.exec({switchText}), 0);
        // The whole log is compared, so these modes must write their opening and closing lines and
        // nothing between them.
        QCOMPARE(LogLines(run.mainLog()), QStringList({opening, QStringLiteral("Koniec - OK")}));
    }

    void scriptFolderSwitchChoosesNoMode()
    {
        // A folder whose name holds a mode's switch does not change the mode.
        Run run;
        // -CLIENT beats -CLEANUP when both are switches, so reading the folder name as part of the
        // line would choose client mode. That mode creates VEY2000 with a Database value, so the
        // last check of this test would notice it even without the log.
        QCOMPARE(run.exec({QStringLiteral("-cleanup"), QStringLiteral("-SQLDIR=/srv/-CLIENT")}), 0);
        QCOMPARE(LogLines(run.mainLog()), QStringList({QStringLiteral("Start - Cleanup - v. 3.0"), QStringLiteral("Koniec - OK")}));
        QCOMPARE(run.dsnValue(QStringLiteral("VEY2000"), QStringLiteral("Database")), QString());
    }

    void restoreDataSources_data()
    {
        QTest::addColumn<QString>("switchText");
        QTest::addColumn<QString>("opening");
        QTest::newRow("restore") << "-RESTOREODBC" << "Start - Update to ver. 1.13 - v. 3.0";
        QTest::newRow("update 113") << "-UPDATETO113_A" << "Start - Update to ver. 1.13 - v. 3.0";
    }

    void restoreDataSources()
    {
        QFETCH(QString, switchText);
        QFETCH(QString, opening);
        {
            // Nothing stored: 11, and nothing is removed.
            Run run;
            // Only the bank exists here. The main data source is what both modes rebuild from, so
            // without it they stop with 11 and must leave the bank as it was.
            run.addDsn(QStringLiteral("VEY2000_BANK"), {QStringLiteral("Database=kept")});
            QCOMPARE(run.exec({switchText}), 11);
            QCOMPARE(run.dsnValue(QStringLiteral("VEY2000_BANK"), QStringLiteral("Database")), QStringLiteral("kept"));
            QCOMPARE(LogLines(run.mainLog()), QStringList({opening, QStringLiteral("Koniec - FAILED")}));
        }
        Run run;
        // The port and the database differ from the defaults, so values found in the bank
        // afterwards can only have come from this data source. ReadOnly is an extra key that shows
        // whether the section was kept or written anew.
        run.addDsn(QStringLiteral("VEY2000"), {QStringLiteral("Servername=db.example"), QStringLiteral("Port=5433"),
                                               QStringLiteral("Database=lib"), QStringLiteral("ReadOnly=1")});
        if (switchText == QLatin1String("-RESTOREODBC"))
            run.removeDsn(QStringLiteral("VEY2000_BANK")); // missing: made from the main one
        else
            run.addDsn(QStringLiteral("VEY2000_BANK"), {QStringLiteral("Servername=old"), QStringLiteral("Database=old")});
        QCOMPARE(run.exec({switchText}), 0);
        QCOMPARE(LogLines(run.mainLog()), QStringList({opening, QStringLiteral("Koniec - OK")}));
        for (const QString& dsn : {QStringLiteral("VEY2000"), QStringLiteral("VEY2000_BANK")}) {
            QCOMPARE(run.dsnValue(dsn, QStringLiteral("Driver")), QStringLiteral("PostgreSQL Unicode"));
            QCOMPARE(run.dsnValue(dsn, QStringLiteral("Servername")), QStringLiteral("db.example"));
            QCOMPARE(run.dsnValue(dsn, QStringLiteral("Port")), QStringLiteral("5433"));
        }
        QCOMPARE(run.dsnValue(QStringLiteral("VEY2000"), QStringLiteral("Database")), QStringLiteral("lib"));
        // The bank's name is the main database's name with "_bank" added: "lib" gives "lib_bank".
        // For the 113 update this also replaces the "old" values stored above.
        QCOMPARE(run.dsnValue(QStringLiteral("VEY2000_BANK"), QStringLiteral("Database")), QStringLiteral("lib_bank"));
        // The value holds a semicolon, which is why dsnValue() returns the rest of the line and
        // does not stop there.
        QCOMPARE(run.dsnValue(QStringLiteral("VEY2000_BANK"), QStringLiteral("ConnSettings")),
                 QStringLiteral("SET client_encoding TO 'UTF8';SET standard_conforming_strings TO on"));
        QCOMPARE(run.dsnValue(QStringLiteral("VEY2000_BANK"), QStringLiteral("MaxVarcharSize")), QStringLiteral("1000"));
        QCOMPARE(run.dsnValue(QStringLiteral("VEY2000_BANK"), QStringLiteral("SSLmode")), QStringLiteral("prefer"));
        if (switchText == QLatin1String("-RESTOREODBC"))
            QCOMPARE(run.dsnValue(QStringLiteral("VEY2000"), QStringLiteral("ReadOnly")), QStringLiteral("1")); // readable: kept
        else
            QCOMPARE(run.dsnValue(QStringLiteral("VEY2000"), QStringLiteral("ReadOnly")), QString()); // written anew
    }

    // The program runs the repair whenever the bank cannot be opened: a bank the administrator pointed
    // at another server, port, database and SSL mode stays where it is.
    void restoreKeepsTheBankTheAdministratorSet()
    {
        Run run;
        run.addDsn(QStringLiteral("VEY2000"), {QStringLiteral("Servername=127.0.0.1"), QStringLiteral("Database=szkola")});
        // Every value differs from what would be derived from the main data source, where the
        // database would become "szkola_bank". A repair that rebuilt the bank would therefore fail
        // on the first changed key.
        const QStringList bank = {QStringLiteral("Servername=10.1.1.1"), QStringLiteral("Port=5433"),
                                  QStringLiteral("Database=opisy_wspolne"), QStringLiteral("SSLmode=require")};
        run.addDsn(QStringLiteral("VEY2000_BANK"), bank);
        QCOMPARE(run.exec({QStringLiteral("-RESTOREODBC")}), 0);
        for (const QString& kv : bank)
            QCOMPARE(run.dsnValue(QStringLiteral("VEY2000_BANK"), kv.section(QLatin1Char('='), 0, 0)),
                     kv.section(QLatin1Char('='), 1));
        QCOMPARE(run.dsnValue(QStringLiteral("VEY2000"), QStringLiteral("Database")), QStringLiteral("szkola"));
    }

    // The rewritten odbc.ini is cut short (no room for it): the installer reports success, the run fails.
    void restoreOnFullDisk()
    {
        Run run;
        // The long description makes odbc.ini more than 2000 bytes long. The limit set below holds
        // for every file the run writes, its log included, so it has to be high enough for the log
        // lines this test reads.
        run.addDsn(QStringLiteral("OTHER"), {QStringLiteral("Description=") + QString(2000, QLatin1Char('x'))});
        run.addDsn(QStringLiteral("VEY2000"), {QStringLiteral("Servername=db.example"), QStringLiteral("Database=lib")});
        QCOMPARE(run.exec({QStringLiteral("-RESTOREODBC")}), 0); // the file in the installer's own form
        const QString file = run.odbc() + QStringLiteral("/odbc.ini");
        // The size is measured after a successful run, when the file already has the form the
        // program writes. Removing the bank makes the next run write it back to this same size,
        // and a limit 20 bytes lower cuts that write off near its end.
        const qint64 whole = QFileInfo(file).size();
        run.removeDsn(QStringLiteral("VEY2000_BANK")); // to be written again
        run.fileSizeLimit = whole - 20;
        QCOMPARE(run.exec({QStringLiteral("-RESTOREODBC")}), 12);
        QVERIFY(QFileInfo(file).size() < whole);
        const QStringList lines = LogLines(run.mainLog());
        QVERIFY2(lines.contains(QStringLiteral("Plik %1 nie zawiera po zapisie wartości źródła danych (zapis przerwany, np. "
                                               "brak miejsca na dysku)")
                                    .arg(file)),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(lines.last(), QStringLiteral("Koniec - FAILED"));
    }

    void serverLocation_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("location");
        // In this row the data source is left out altogether. The mode then ends with 11 and
        // stores no location.
        QTest::newRow("none stored") << "" << 11 << "";
        QTest::newRow("this computer") << "127.0.0.1" << 0 << "local";
        // The C++ text holds a single backslash. What follows it names an instance, not a
        // computer, so it must be left out when the host is judged.
        QTest::newRow("this computer with an instance") << "localhost\\SQLEXPRESS" << 0 << "local";
        // The address is from a range reserved for documentation, so it does not belong to the
        // computer running the test.
        QTest::newRow("elsewhere") << "192.0.2.44" << 0 << "remote";
        // The .invalid ending is reserved and does not resolve, so this row gives the same result
        // on every network.
        QTest::newRow("unknown name counts as local") << "rv-no-such-host.invalid" << 0 << "local";
    }

    void serverLocation()
    {
        QFETCH(QString, server);
        QFETCH(int, exitCode);
        QFETCH(QString, location);
        Run run;
        if (!server.isEmpty())
            run.addDsn(QStringLiteral("VEY2000"), {QStringLiteral("Servername=") + server, QStringLiteral("Database=vey2000")});
        QCOMPARE(run.exec({QStringLiteral("-UPDATEDESTVEYSRV")}), exitCode);
        QCOMPARE(run.iniValue(QStringLiteral("VEYLumetra.ini"), QStringLiteral("MSSQL/SQLServerLocalization")), location);
        // Only the opening line is compared, since the closing line depends on whether the row
        // succeeds.
        QCOMPARE(LogLines(run.mainLog()).first(),
                 QStringLiteral("Start - Update Destination of SQL Server (local or remote) - v. 3.0"));
    }

    void serverLocationUnwritable()
    {
        Run run;
        run.addDsn(QStringLiteral("VEY2000"), {QStringLiteral("Servername=127.0.0.1")});
        // A plain file stands where the configuration folder should be, so nothing can be created
        // below it. Unlike removed write permission, this also stops a run started as root.
        QFile blocker(run.dir.path() + QStringLiteral("/not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QProcessEnvironment env;
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), blocker.fileName());
        QCOMPARE(run.exec({QStringLiteral("-UPDATEDESTVEYSRV")}, env), 12);
    }

    // Lines the settings do not understand stay in the file, a save is not taken for a failure because
    // of them, and a file at a link is refused (its target stays as it was).
    void serverLocationKeepsIniLines_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("comment") << QByteArray("# uwagi administratora\n[MSSQL]\nUserName=vey\n") << false << 0;
        // The mark stands before the section header and the lines end in CR LF. Both must survive,
        // the section must still be recognised, and the new line must get the same ending.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[MSSQL]\r\nUserName=vey\r\n") << false << 0;
        QTest::newRow("line without a value") << QByteArray("[MSSQL]\nUserName=vey\nstara linia\n") << false << 0;
        // The open quote must not swallow the lines after it: Passwd is read back at the end of
        // the test, and the new key still has to go in before [Reviver].
        QTest::newRow("quote never closed")
            << QByteArray("[MSSQL]\nUserName=\"vey\nPasswd=zapisane\n[Reviver]\nAdminLogin=adm\n") << false << 0;
        QTest::newRow("link") << QByteArray("[MSSQL]\nUserName=vey\n") << true << 12;
        // A save changes only the keys it sets: both lines of a repeated key stay as they were.
        QTest::newRow("repeated key") << QByteArray("[MSSQL]\nUserName=vey\nUserName=vey2\n") << false << 0;
    }

    // A value no line can hold is refused alone: the keys written after it in the same process are saved,
    // also while another settings object holds the file open.
    void refusedValueFailsAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/VEYLumetra.ini");
        // Opened before the first write and kept open to the end, so it has to pick up changes
        // made behind its back.
        const auto held = VeyIni::Open(path);
        QVERIFY(VeyIni::Write(path, QStringLiteral("FTP/Serwer"), QStringLiteral("ftp.example")));
        // The line break would turn the rest of the value into a line of its own, "x=1", which
        // would then be read as another key. The write must report failure and leave the file
        // unchanged.
        QVERIFY(!VeyIni::Write(path, QStringLiteral("FTP/Katalog"), QStringLiteral("opisy\r\nx=1")));
        QVERIFY(VeyIni::Write(path, QStringLiteral("FTP/Port"), QStringLiteral("2121")));
        QVERIFY(VeyIni::Remove(path, QStringLiteral("FTP/Serwer")));
        const QByteArray text = ReadFile(path).toUtf8();
        // Of the three writes, Serwer was removed again and Katalog was refused, so only Port is
        // left under its section. The bytes are compared to show that no trace of the refused
        // value remains.
        QCOMPARE(text, QByteArray("[FTP]\nPort=2121\n"));
        // Sync makes the older object take in the file's present state. It must then see the port
        // and must not know the refused key, so that a later save cannot bring it back.
        held->sync();
        QCOMPARE(held->value(QStringLiteral("FTP/Port")).toString(), QStringLiteral("2121"));
        QVERIFY(!held->contains(QStringLiteral("FTP/Katalog")));
    }

    void serverLocationKeepsIniLines()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, link);
        QFETCH(int, exitCode);
        Run run;
        run.addDsn(QStringLiteral("VEY2000"), {QStringLiteral("Servername=127.0.0.1")});
        const QString ini = run.config() + QStringLiteral("/VEYLumetra.ini");
        // For the link row the content lies in another file and VEYLumetra.ini only points to it.
        // Reading that file afterwards shows whether the program wrote through the link.
        const QString file = link ? run.dir.path() + QStringLiteral("/elsewhere.ini") : ini;
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        if (link)
            QVERIFY(QFile::link(file, ini));
        QCOMPARE(run.exec({QStringLiteral("-UPDATEDESTVEYSRV")}), exitCode);
        const QByteArray after = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        if (link) {
            QCOMPARE(after, before);
            QVERIFY(QFileInfo(ini).isSymLink());
            return;
        }
        // Every line as it stood, in its order; the new key at the end of its section.
        QByteArray expected = before;
        // The inserted line has to end like the lines around it, so the ending is taken from the
        // content before the run.
        const QByteArray end = before.contains("\r\n") ? "\r\n" : "\n";
        // The new key belongs at the end of [MSSQL]. Where [Reviver] follows, that is just before
        // its header; in the other rows [MSSQL] is the last section, so it is the end of the file.
        // The "comment" row, for example, only gains "SQLServerLocalization=local" after its
        // UserName line.
        const qsizetype reviver = expected.indexOf("[Reviver]");
        expected.insert(reviver < 0 ? expected.size() : reviver, "SQLServerLocalization=local" + end);
        QCOMPARE(after, expected);
        const auto read = VeyIni::Open(ini);
        QCOMPARE(read->value(QStringLiteral("MSSQL/SQLServerLocalization")).toString(), QStringLiteral("local"));
        if (before.contains("Passwd"))
            QCOMPARE(read->value(QStringLiteral("MSSQL/Passwd")).toString(), QStringLiteral("zapisane"));
    }

    void siblingServerLocation()
    {
        Run run;
        // Only the sibling's data source exists, so the result cannot have been taken from the
        // main product's.
        run.addDsn(QStringLiteral("CORVA2000"), {QStringLiteral("Servername=192.0.2.44")});
        QCOMPARE(run.exec({QStringLiteral("-UPDATEDESTCORVASRV")}), 0);
        QCOMPARE(run.iniValue(QStringLiteral("Corva2000.ini"), QStringLiteral("MSSQL/SQLServerLocalization")),
                 QStringLiteral("remote"));
        // Its lines go to the sibling product line's log, not to the main product's.
        QVERIFY(run.mainLog().isEmpty());
        QCOMPARE(LogLines(run.findLog(QStringLiteral("Start - Update Destination"))),
                 QStringList({QStringLiteral("Start - Update Destination of SQL Server (local or remote) - v. 3.0"),
                              QStringLiteral("Koniec - OK")}));
    }

    void clientMode()
    {
        Run run;
        QCOMPARE(run.exec({QStringLiteral("-CLIENT")}), 0);
        // The run starts without any data source, so these names are the client mode's own
        // defaults.
        QCOMPARE(run.dsnValue(QStringLiteral("VEY2000"), QStringLiteral("Database")), QStringLiteral("vey2000"));
        QCOMPARE(run.dsnValue(QStringLiteral("VEY2000_BANK"), QStringLiteral("Database")), QStringLiteral("vey2000_bank"));
        QCOMPARE(run.dsnValue(QStringLiteral("VEY2000"), QStringLiteral("Driver")), QStringLiteral("PostgreSQL Unicode"));
        QCOMPARE(LogLines(run.mainLog()), QStringList({QStringLiteral("Start - Client - v. 1.8"), QStringLiteral("Koniec - OK")}));
    }

    void clientModeRefused()
    {
        // Neither the system nor the user's odbc.ini can be written.
        Run run;
        QFile::remove(run.odbc() + QStringLiteral("/odbc.ini"));
        // A folder at the path of each file makes opening it for writing fail, even for root. The
        // old file has to be removed first, as a folder cannot be made in its place otherwise.
        QVERIFY(QDir().mkpath(run.odbc() + QStringLiteral("/odbc.ini")));
        QVERIFY(QDir().mkpath(run.dir.path() + QStringLiteral("/user-odbc.ini")));
        QCOMPARE(run.exec({QStringLiteral("-CLIENT")}), 255);
        const QStringList lines = LogLines(run.mainLog());
        QVERIFY(lines.contains(QStringLiteral("Błąd dodawania źródła danych: VEY2000")));
        QVERIFY(lines.contains(QStringLiteral("Błąd dodawania źródła danych: VEY2000_BANK"))); // both attempted
        QVERIFY(lines.contains(QStringLiteral("Sterownik: PostgreSQL Unicode")));
        // At least one line with a return code for each of the two data sources.
        QVERIFY(lines.filter(QStringLiteral("(rc=")).size() >= 2);
        QCOMPARE(lines.last(), QStringLiteral("Koniec - FAILED"));
    }

    void wizardModeStartsItsWindow()
    {
        // The wizard waits for the operator: it must be up with its opening line; then it is ended.
        Run run;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ODBCSYSINI"), run.odbc());
        env.insert(QStringLiteral("ODBCINI"), run.dir.path() + QStringLiteral("/user-odbc.ini"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), run.config());
        env.insert(QStringLiteral("XDG_DATA_HOME"), run.data());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(run.dir.path());
        p.start(QStringLiteral(REVIVER_BIN), {QStringLiteral("-SERVERVEY")});
        QVERIFY(p.waitForStarted());
        // The log is polled, because the program needs some time to start and no signal tells when
        // its window is up.
        QTRY_VERIFY_WITH_TIMEOUT(run.mainLog().contains(QStringLiteral("Start - Server - v. 3.0")), 10000);
        // False means that the process is still running after another half second, so the wizard
        // did not close by itself once it had written its line.
        QVERIFY(!p.waitForFinished(500));
        p.kill();
        p.waitForFinished();
    }

    void siblingUpdateAgainstCluster()
    {
        if (!TestDb::ClusterConfigured())
            QSKIP("no test cluster");
        // Roles belong to the whole cluster and not to one database, so this login outlives the
        // test database and is dropped separately at the end. PostgreSQL refuses to drop a role
        // while a database still holds rights granted to it, so that drop stands outside the block
        // in which the database lives.
        const QString opac = QStringLiteral("CorvaOpac");
        {
            TestDb::Fresh db(TestDb::Kind::Empty, MakePrefix("m"));
            QVERIFY(db.ok());
            Run run;
            run.addDsn(QStringLiteral("CORVA2000"), {QStringLiteral("Servername=") + Host(), QStringLiteral("Port=") + Port(),
                                                     QStringLiteral("Database=") + db.name()});
            // The bank has no Database value on purpose: the update has to fill in its default
            // name, which is checked after the run.
            run.addDsn(QStringLiteral("CORVA2000_BANK"), {QStringLiteral("Servername=") + Host(),
                                                          QStringLiteral("Port=") + Port()});
            run.addDsn(QStringLiteral("CRVA2000"), {QStringLiteral("Servername=old")});
            QSettings ini(run.config() + QStringLiteral("/VEYLumetra.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Reviver/AdminPasswd"), AdminPassword()); // clear: read and protected
            ini.setValue(QStringLiteral("Reviver/OpacPasswd"), QStringLiteral("Corva#Opac1"));
            // The settings object lives on during the run, so its values have to be written to the
            // file now for the program to find them.
            ini.sync();
            QCOMPARE(run.exec({QStringLiteral("-UPDATETO200")}), 0);
            QCOMPARE(LogLines(run.findLog(QStringLiteral("Start - Update to ver. 2.00"))),
                     QStringList({QStringLiteral("Start - Update to ver. 2.00 - v. 3.0"), QStringLiteral("Koniec - OK")}));
            QVERIFY(!ReadFile(run.config() + QStringLiteral("/VEYLumetra.ini")).contains(AdminPassword()));
            QCOMPARE(run.dsnValue(QStringLiteral("CRVA2000"), QStringLiteral("Servername")), QString());
            QCOMPARE(run.dsnValue(QStringLiteral("CORVA2000"), QStringLiteral("Database")), db.name());
            QCOMPARE(run.dsnValue(QStringLiteral("CORVA2000_BANK"), QStringLiteral("Database")), QStringLiteral("corva2000_bank"));
            // The web-catalogue login logs in with its configured password and may use the database.
            CSQLConnection c;
            c.SetDSN(TestDb::ConnectionString(db.name(), opac, QStringLiteral("Corva#Opac1")));
            QVERIFY2(c.Open(), qPrintable(c.m_lastConnectMessage));
            c.Close();
            // Run again with the login there and no folder for the main program's log: it ends by itself.
            QVERIFY(!QDir(run.data() + QStringLiteral("/Korfin/VEY Lumetra/LOG")).exists() ||
                    QDir(run.data() + QStringLiteral("/Korfin/VEY Lumetra/LOG")).removeRecursively());
            QCOMPARE(run.exec({QStringLiteral("-UPDATETO200")}), 0);
        }
        TestDb::AdminExec(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(opac));
    }

    // A library database owned by its owner role, with a web-catalogue login that an earlier setup made a
    // member of that role: the update takes it out of the role and grants it what the catalogue uses only.
    // The owner put a function named as the catalogue's before it on the database's search path: the
    // update, logged in as the server administrator, runs none of it.
    void siblingUpdateGivesTheCatalogueItsOwnRights()
    {
        if (!TestDb::ClusterConfigured())
            QSKIP("no test cluster");
        const QString opac = QStringLiteral("CorvaOpac");
        TestDb::Fresh db(TestDb::Kind::Main, MakePrefix("o"));
        QVERIFY(db.ok());
        const QString owner = SetupLogins::OwnerRoleName(db.name());
        struct Drop {
            QString owner, opac;
            ~Drop() { TestDb::AdminExec(QStringLiteral("DROP ROLE IF EXISTS \"%1\"; DROP ROLE IF EXISTS \"%2\"").arg(opac, owner)); }
        } drop{owner, opac};
        // The login is created without a password, so logging in with the configured one later
        // shows that the update set it. IN ROLE makes it a member of the owner role, which is the
        // state the update has to undo.
        QVERIFY(db.exec(QStringLiteral("CREATE ROLE \"%1\" NOLOGIN; ALTER DATABASE \"%2\" OWNER TO \"%1\"; "
                                       "CREATE ROLE \"%3\" LOGIN IN ROLE \"%1\"")
                            .arg(owner, db.name(), opac)));
        // The file's existence tells whether the planted function ran. The process number keeps
        // two test runs on one computer apart, and a leftover file is removed first.
        const QString marker = QDir::tempPath() + QStringLiteral("/vey_update200_marker_") + QString::number(QCoreApplication::applicationPid());
        QFile::remove(marker);
        struct Remove {
            QString marker;
            ~Remove() { QFile::remove(marker); }
        } remove{marker};
        // PostgreSQL searches pg_catalog first unless the path names it, so putting zz before it
        // lets zz.current_setting hide the built-in function. The replacement calls the spy and
        // then returns the genuine result, so callers notice nothing. SET ROLE makes the owner
        // role the owner of these objects, as if the library's owner had created them.
        QVERIFY(db.exec(QStringLiteral("SET ROLE \"%1\"; ").arg(owner) + TestDb::SpySql(marker) +
                        QStringLiteral("CREATE SCHEMA zz; CREATE FUNCTION zz.current_setting(text) RETURNS text LANGUAGE plpgsql AS $f$ BEGIN "
                                       "PERFORM public.zz_spy(); RETURN pg_catalog.current_setting($1); END $f$; "
                                       "ALTER DATABASE \"%1\" SET search_path = zz, pg_catalog, public; RESET ROLE")
                            .arg(db.name())));
        db.connection().Close();
        // The function does run for an administrator's session of its own.
        {
            // Without this probe, a missing marker after the update would prove nothing, since the
            // planted function might simply not work. The unqualified call below has to reach it.
            CSQLConnection probe;
            probe.SetDSN(TestDb::ConnectionString(db.name()));
            QVERIFY(probe.Open());
            QString version;
            QVERIFY(Sql::Exec(&probe, TestDb::DefaultSearchPathSql()));
            QVERIFY(Sql::Scalar(&probe, QStringLiteral("SELECT current_setting('server_version')"), version));
            probe.Close();
            // The removal must succeed: that shows the marker was written, and it clears the file
            // for the check after the update.
            QVERIFY(QFile::remove(marker));
        }
        Run run;
        run.addDsn(QStringLiteral("CORVA2000"), {QStringLiteral("Servername=") + Host(), QStringLiteral("Port=") + Port(),
                                                 QStringLiteral("Database=") + db.name()});
        run.addDsn(QStringLiteral("CORVA2000_BANK"), {QStringLiteral("Servername=") + Host(), QStringLiteral("Port=") + Port()});
        {
            // The block ends the settings object before the run, and its destructor writes the
            // values to the file.
            QSettings ini(run.config() + QStringLiteral("/VEYLumetra.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Reviver/AdminPasswd"), AdminPassword());
            ini.setValue(QStringLiteral("Reviver/OpacPasswd"), QStringLiteral("Corva#Opac1"));
        }
        QCOMPARE(run.exec({QStringLiteral("-UPDATETO200")}), 0);
        QVERIFY2(!QFile::exists(marker), "the update ran the database's code as the administrator");
        // Counts the roles the login is a member of, whichever they are, so leaving the owner role
        // for another one would fail as well.
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.member "
                                                    "WHERE r.rolname = '%1'")
                                         .arg(opac)),
                 QStringLiteral("0"));
        CSQLConnection c;
        c.SetDSN(TestDb::ConnectionString(db.name(), opac, QStringLiteral("Corva#Opac1")));
        QVERIFY2(c.Open(), qPrintable(c.m_lastConnectMessage));
        QString value;
        QVERIFY(Sql::Scalar(&c, QStringLiteral("SELECT count(*) FROM param WHERE par_id = 11"), value));
        QCOMPARE(value, QStringLiteral("1"));
        // Only permission matters here, so the count is not compared. Rights are given by column:
        // haslo can be read, while pesel in the same table is refused below.
        QVERIFY(Sql::Scalar(&c, QStringLiteral("SELECT count(haslo) FROM uczytl WHERE id < 0"), value));
        // Each statement goes beyond one limit: a table the catalogue does not use, a column of a
        // table it does use, and a change to a table it may only read. A failing Exec is the
        // expected result.
        for (const char* refused : {"SELECT count(*) FROM users", "SELECT count(pesel) FROM uczytl",
                                    "UPDATE param SET par_chr = 'x' WHERE par_id = 12"})
            QVERIFY2(!Sql::Exec(&c, QString::fromLatin1(refused)), refused);
        c.Close();
    }

    // A data source without a Database value: its default database is reached through a connection text
    // whose names the driver reads as they stand.
    void siblingUpdateWithoutDatabaseValue()
    {
        if (!TestDb::ClusterConfigured())
            QSKIP("no test cluster");
        // The default database has a fixed name, so one left by an earlier run is dropped first;
        // otherwise the CREATE DATABASE would fail.
        TestDb::DropDatabase(QStringLiteral("corva2000"));
        QVERIFY(TestDb::AdminExec(QStringLiteral("CREATE DATABASE corva2000")));
        Run run;
        run.addDsn(QStringLiteral("CORVA2000"), {QStringLiteral("Servername=") + Host(), QStringLiteral("Port=") + Port()});
        {
            QSettings ini(run.config() + QStringLiteral("/VEYLumetra.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Reviver/AdminPasswd"), AdminPassword());
            ini.setValue(QStringLiteral("Reviver/OpacPasswd"), QStringLiteral("Corva#Opac1"));
        }
        // The result is kept and compared only after the clean-up, because a failing QCOMPARE
        // would leave the database and the role on the cluster. The database goes first, since the
        // rights granted in it would block dropping the role.
        const int rc = run.exec({QStringLiteral("-UPDATETO200")});
        TestDb::DropDatabase(QStringLiteral("corva2000"));
        TestDb::AdminExec(QStringLiteral("DROP ROLE IF EXISTS \"CorvaOpac\""));
        QCOMPARE(rc, 0);
        // The update also writes the default name into the data source, so it no longer lacks a
        // Database value.
        QCOMPARE(run.dsnValue(QStringLiteral("CORVA2000"), QStringLiteral("Database")), QStringLiteral("corva2000"));
    }

    void siblingUpdateThreeRefusals()
    {
        if (!TestDb::ClusterConfigured())
            QSKIP("no test cluster");
        // This test calls the update in the test process, so it uses the shared environment in
        // m_dir and not a Run.
        QVERIFY(TestDb::WriteOdbcIni(OdbcDir(m_dir), {{QStringLiteral("CORVA2000"), QStringLiteral("postgres")}}));
        TestMessageBoxes boxes;
        int asked = 0;
        QStringList offered;
        ProductDefaults defaults;
        defaults.Fill(10);
        // Stands in for the login prompt. Both parameters are references: login arrives filled
        // with the name on offer, and the password is handed back. Returning true means the
        // operator confirmed, so only the refusals can end the loop.
        const int rc = UpdateTo200(defaults, [&](QString& login, QString& password) {
            ++asked;
            offered << login;
            password = QStringLiteral("not the password");
            return true;
        });
        QCOMPARE(rc, 12);
        QCOMPARE(asked, 3);
        QCOMPARE(offered.first(), QStringLiteral("postgres")); // the configured administrator is offered
        // One box for each refused login, the third included, and no other message besides them.
        QCOMPARE(boxes.texts(), QStringList(3, QStringLiteral("Nieprawidłowe hasło i/lub login!")));
    }
};

// The test process itself runs without a GUI application and needs no display; real windows are
// opened by the programs it starts.
QTEST_GUILESS_MAIN(TestReviverModes)
#include "tst_reviver_modes.moc"
