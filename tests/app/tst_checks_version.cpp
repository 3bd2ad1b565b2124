// The database and description-bank version checks on real databases set to each case, the
// administrator-password reset, and the unattended modes (command-line update and archiving, the
// installer's update with its server backup).
#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "db/CSQLQuery.h"
#include "app/startup/CRegistryReader.h"
#include "app/startup/CSqlLoginDlg.h"
#include "app/startup/CStartupChecks.h"
#include "app/startup/CVEY2000App.h"
#include "CheckServicesStub.h"
#include "db/PrivateFiles.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the start-up's database checks on real PostgreSQL databases and compares return codes,
// message boxes, log lines, recorded service calls and the rows left behind. Most slots make a
// fresh database, point the application-wide main or bank connection at it, and let
// CheckServicesStub and TestMessageBoxes answer for the long jobs and the user. The password
// reset, archiving, registry update and server backup use one database kept for the whole run
// behind the ODBC data source VEY2000. Connections, environment variables and that database
// outlive a slot, so slots put back what they change there.
class TestVersion : public QObject {
    Q_OBJECT
private:
    // Holds the profile, the log, the ODBC configuration, the script run as the setup program and
    // the backup copies. Its path goes into several environment variables, so the folder has to
    // live as long as the test object; QTemporaryDir removes it at the end.
    QTemporaryDir m_dir;
    // A pointer because the database can be made only after initTestCase() has set ODBCSYSINI, and
    // because cleanupTestCase() has to destroy it at a chosen moment, after the application's
    // connections are closed.
    std::unique_ptr<TestDb::Fresh> m_dsnDb; // the database of the data source "VEY2000"

    // The file lies in the folder that XDG_CONFIG_HOME is set to. prepare() writes it with
    // QSettings and then gives the same path to the application.
    QString iniPath() const { return m_dir.filePath("config/VEYLumetra.ini"); }
    // A missing file and an empty one both give an empty string, which stands for "not run". The
    // trimming takes off the newline that echo writes, so one run compares equal to its bare
    // switch, while two runs keep a newline between them and do not.
    QString reviverCalls() const
    {
        QFile f(m_dir.filePath("reviver.calls"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
    // Returns a copy of the log as it stands at the call. A slot that makes another run has to
    // call it again to see the new lines, as commandLineArchive() does.
    QString logText() const
    {
        QFile f(VeyPaths::LogFolder() + "/vey.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // A new application on the database, on the server machine or a client.
    void prepare(CVEY2000App& app, const QString& connection, bool server)
    {
        {
            // The inner block ends this object before the path is handed over: the destructor of
            // QSettings writes pending values to disk, and an application reading the file earlier
            // could miss them.
            QSettings s(iniPath(), QSettings::IniFormat);
            s.setValue("MSSQL/SQLServerLocalization", server ? "local" : "remote");
            // The login comes from PGUSER so that it belongs to the password in PGPASSWORD, which
            // the dialog hooks below type in.
            s.setValue("Reviver/AdminLogin", qEnvironmentVariable("PGUSER"));
        }
        VeyApp().SetProfilePath(iniPath());
        // The script appends to this file, so a record left by the case before would be counted as
        // a call of this one.
        QFile::remove(m_dir.filePath("reviver.calls"));
        // The server choice stands in two places, the profile and this field, and both are set
        // from the same argument so that they cannot disagree within a case.
        app.m_settings.m_bServerMachine = server ? 1 : 0;
        CSQLConnection& c = VeyApp().m_mainConnection;
        // The connection object is shared by the whole process and may still be open on the
        // database of the previous case, so it is closed before it gets a new connection string.
        c.Close();
        c.SetDSN(connection);
        // A failing QVERIFY returns from this helper and not from the slot that called it; the
        // failure is recorded and the slot runs on.
        QVERIFY(c.Open());
    }

    // The number of boxes has to match exactly, while a text needs to match just at its beginning.
    // "Podczas konwersji wystąpiły błędy." therefore accepts a box that goes on after that
    // sentence, and an empty list demands that no box was shown.
    static void checkBoxes(const TestMessageBoxes& boxes, const QStringList& expected)
    {
        const QStringList shown = boxes.texts();
        // The sizes are compared before the loop because it indexes the shown texts by the length
        // of the expected list. On a mismatch the joined texts tell which box was extra or
        // missing.
        QVERIFY2(shown.size() == expected.size(), qPrintable(shown.join(" | ")));
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(shown[i].startsWith(expected[i]), qPrintable(shown[i]));
    }

private slots:
    // The order matters: the environment is set before a path or a connection is first asked for,
    // since the working folders, the program folder and the data sources are all found through it.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_DATA_HOME", m_dir.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
        QVERIFY(VeyPaths::CreateWorkingFolders());
        // The stand-in setup program: it records its switch and leaves the server location as it is.
        const QString program = m_dir.filePath("program");
        QDir().mkpath(program);
        qputenv("VEY_PROGRAM_DIR", program.toUtf8());
        QFile r(program + "/reviver");
        QVERIFY(r.open(QIODevice::WriteOnly));
        // The script adds its first argument as a line to the record and exits with 0, so the
        // caller sees a setup program that succeeded. reviverCalls() reads that record back.
        r.write(("#!/bin/sh\necho \"$1\" >> '" + m_dir.filePath("reviver.calls") + "'\nexit 0\n").toUtf8());
        // Closing flushes the script to disk, and Linux refuses to execute a file that is still
        // open for writing.
        r.close();
        r.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The driver manager takes its data sources from our folder from the first connection on.
        const QString odbc = m_dir.filePath("odbc");
        // An empty configuration is written first because the entry for VEY2000 needs the name of
        // a database that does not exist yet. Once the Fresh object below has a name, the file is
        // written again with the data source in it.
        QVERIFY(TestDb::WriteOdbcIni(odbc, {}));
        qputenv("ODBCSYSINI", odbc.toUtf8());
        m_dsnDb = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main, "checks_dsn");
        QVERIFY(m_dsnDb->ok());
        QVERIFY(TestDb::WriteOdbcIni(odbc, {{"VEY2000", m_dsnDb->name()}}));
    }

    // PostgreSQL does not drop a database while sessions are connected to it, so both
    // application-wide connections are closed before the database object is destroyed.
    void cleanupTestCase()
    {
        VeyApp().m_mainConnection.Close();
        VeyApp().m_bankConnection.Close();
        m_dsnDb.reset();
    }

    // The result codes of the rows fall into groups: 1 goes on; -1 is a missing version row or a
    // missing backup; -2 is a version that cannot be used, a failed upgrade or an incomplete
    // schema; -3 is an unfinished conversion; -4 is a failed one. "answers" are queued for the
    // boxes in the order they appear, and "calls" is the exact sequence the service stub records.
    void versionCheck_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("upgradeWorks");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("versionText");
        QTest::addColumn<bool>("locationAsked");

        // Row 11 of PARAM holds the schema version as an integer of a hundred times its displayed
        // form: 226 stands for 2.26 and 227 for the current 2.27. The text column of the same row
        // carries the conversion state.
        const QString v226 = "UPDATE PARAM SET PAR_INT = 226 WHERE PAR_ID = 11";
        const QString remote = "Program nie może aktualizować bazy zdalnie!\r\nProszę o przeprowadzenie aktualizacji bazy "
                               "na serwerze (aktualizacja się odbędzie podczas pierwszego uruchomienia programu na serwerze)";
        const QList<int> none;
        QTest::newRow("current on a client") << QStringList() << false << false << none << 1 << QStringList()
                                             << QStringList() << "2.27" << false;
        // On the server the upgrade service is called even at the current version, where the
        // client row above makes no call. The server location is not refreshed in either row.
        QTest::newRow("current on the server") << QStringList() << true << false << none << 1 << QStringList()
                                               << QStringList{"upgrade 227"} << "2.27" << false;
        // A number above the program's own still reaches the upgrade service and becomes the
        // version text "2.28" before the start-up refuses it with -2.
        QTest::newRow("newer than the program")
            << QStringList{"UPDATE PARAM SET PAR_INT = 228 WHERE PAR_ID = 11"} << true << false << none << -2
            << QStringList{"Wersja bazy 2.28 nie jest obsługiwana przez program w wersji 16.00"}
            << QStringList{"upgrade 228"} << "2.28" << true;
        // A client must not upgrade, so 226 ends with the message and without a service call. The
        // version text stays "0.0" rather than "2.26", as it also does in the failed upgrade
        // below: the old number is not shown as the database's version.
        QTest::newRow("old on a client") << QStringList{v226} << false << false << none << -2 << QStringList{remote}
                                         << QStringList() << "0.0" << true;
        QTest::newRow("old on the server, upgraded")
            << QStringList{v226} << true << true << none << 1 << QStringList() << QStringList{"upgrade 226"} << "2.27"
            << true;
        // The message carries two numbers, first the version the database was at and then the
        // error code. Here they are 226 and 5.
        QTest::newRow("old on the server, upgrade failed")
            << QStringList{v226} << true << false << none << -2
            << QStringList{"Aktualizacja bazy danych nie powiodła się. (kod 226 ; 5)"} << QStringList{"upgrade 226"}
            << "0.0" << true;
        // Moving the finish times back by two days leaves no backup of today. The start-up
        // announces the backup wizard, the recorded "backup" does not succeed, and the run ends
        // with -1 before the upgrade service is called, although upgradeWorks is true.
        QTest::newRow("old on the server without a backup today")
            << QStringList{v226, "UPDATE BACKUP_HISTORY SET BH_FINISH = BH_FINISH - interval '2 days'"} << true << true
            << none << -1
            << QStringList{"W dniu dzisiejszym nie wykonano archiwizacji!\r\nPrzed aktualizacją uruchomi się kreator "
                           "wykonywania archiwizacji bazy!",
                           "Tworzenie archiwizacji danych nie powiodło się!\r\nPrzed aktualizacją danych należy wykonać "
                           "archiwizację bazy!\r\nProgram zakończy działanie!"}
            << QStringList{"backup"} << "0.0" << true;
        // Without row 11 there is no version to judge: the check returns -1 with no box and no
        // service call, and the server location is not asked for.
        QTest::newRow("no version row") << QStringList{"DELETE FROM PARAM WHERE PAR_ID = 11"} << true << false << none
                                        << -1 << QStringList() << QStringList() << "0.0" << false;
        // The right version number is not enough. The database says 2.27, but with the view
        // znacznik_konca dropped the client is refused with -2 and the schema message.
        QTest::newRow("schema incomplete")
            << QStringList{"DROP VIEW znacznik_konca"} << false << false << none << -2
            << QStringList{"Wykryto błędy w schemacie bazy danych. Nie można uruchomić programu. (db: 227)"}
            << QStringList() << "2.27" << false;
        // The conversion state in the text column outweighs the number: row 11 still says 227, yet
        // a started or an interrupted conversion gives -3 without a box or a service call.
        QTest::newRow("conversion interrupted")
            << QStringList{"UPDATE PARAM SET PAR_CHR = 'KONWERSJA PRZERWANA - 2002' WHERE PAR_ID = 11"} << true << false
            << none << -3 << QStringList() << QStringList() << "0.0" << false;
        QTest::newRow("conversion started")
            << QStringList{"UPDATE PARAM SET PAR_CHR = 'KONWERSJA ROZPOCZĘTA - 2002' WHERE PAR_ID = 11"} << true
            << false << none << -3 << QStringList() << QStringList() << "0.0" << false;
        const QString conversionError = "Podczas konwersji wystąpiły błędy.";
        // The first queued answer closes the error box and the second answers the question about
        // restoring. Declining records no call, accepting records "restore", and the result is -4
        // in both cases, so the start-up does not go on even after a restore.
        QTest::newRow("conversion failed, restore declined")
            << QStringList{"UPDATE PARAM SET PAR_CHR = 'KONWERSJA ERROR - 2002' WHERE PAR_ID = 11"} << true << false
            << QList<int>{Vey::IDOK, Vey::IDNO} << -4
            << QStringList{conversionError, "Czy odtworzyć bazę VEY Lumetra?"} << QStringList() << "0.0" << false;
        QTest::newRow("conversion failed, restored")
            << QStringList{"UPDATE PARAM SET PAR_CHR = 'KONWERSJA ERROR - 2002' WHERE PAR_ID = 11"} << true << false
            << QList<int>{Vey::IDOK, Vey::IDYES} << -4
            << QStringList{conversionError, "Czy odtworzyć bazę VEY Lumetra?"} << QStringList{"restore"} << "0.0"
            << false;
        // A client gets the error box but not the question, since no answer is queued and one text
        // is expected. The restore belongs to the server.
        QTest::newRow("conversion failed on a client")
            << QStringList{"UPDATE PARAM SET PAR_CHR = 'KONWERSJA ERROR - 2002' WHERE PAR_ID = 11"} << false << false
            << none << -4 << QStringList{conversionError} << QStringList() << "0.0" << false;
        // From version 103 the user is first asked to agree to a scan. The recorded order is
        // heading initialisation, series update, then the upgrade, which is given 103 and its text
        // "1.03". The SERIA row is there so that versionCheck() can see it cleared.
        QTest::newRow("conversion finished now")
            << QStringList{"UPDATE PARAM SET PAR_INT = 103, PAR_CHR = 'KONWERSJA - 1.0.2002-05-01' WHERE PAR_ID = 11",
                           "INSERT INTO SERIA (SER_TEKST) VALUES ('Seria z konwersji')"}
            << true << true << QList<int>{Vey::IDYES} << 1
            << QStringList{"Przy pierwszym uruchomieniu nowej wersji programu nastąpi skanowanie bazy danych."}
            << QStringList{"headings 100", "descriptions 1", "upgrade 103 from 1.03"} << "2.27" << true;
        // Declining the scan turns version 100 into 999: the upgrade service is called with 999,
        // the version text becomes "9.99", and the ordinary refusal of an unsupported version ends
        // the start-up with -2.
        QTest::newRow("scanning declined")
            << QStringList{"UPDATE PARAM SET PAR_INT = 100 WHERE PAR_ID = 11"} << true << true
            << QList<int>{Vey::IDNO} << -2
            << QStringList{"Przy pierwszym uruchomieniu nowej wersji programu nastąpi skanowanie bazy danych.",
                           "Wersja bazy 9.99 nie jest obsługiwana przez program w wersji 16.00"}
            << QStringList{"upgrade 999"} << "9.99" << true;
        // An open row in SKONTRUM_INFO stops the upgrade before the service is called. The warning
        // comes first, then the failure message with 226 and the code -11, although upgradeWorks
        // would have let the upgrade succeed.
        QTest::newRow("old stocktaking open")
            << QStringList{v226, "INSERT INTO SKONTRUM_INFO (SKI_STATUS) VALUES (1)"} << true << true << none << -2
            << QStringList{"Uwaga! Wykryto otwarte, stare skontrum",
                           "Aktualizacja bazy danych nie powiodła się. (kod 226 ; -11)"}
            << QStringList() << "0.0" << true;
    }

    // The setup statements run before prepare() opens the application's connection, and the
    // answers are queued before the check starts, because the check shows its boxes and reads the
    // answers within one call.
    void versionCheck()
    {
        QFETCH(QStringList, setup);
        QFETCH(bool, server);
        QFETCH(bool, upgradeWorks);
        QFETCH(QList<int>, answers);
        QFETCH(int, result);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, calls);
        QFETCH(QString, versionText);
        QFETCH(bool, locationAsked);

        TestDb::Fresh db(TestDb::Kind::Main, "checks_version");
        QVERIFY(db.ok());
        // This row is planted in each case to be found by the check and removed; the count of row
        // 31 further down has to be 0.
        QVERIFY(db.exec("INSERT INTO PARAM (PAR_ID, PAR_INT, PAR_CHR) VALUES (31, 1, 'stary')"));
        for (const QString& sql : setup) {
            QString error;
            QVERIFY2(db.exec(sql, &error), qPrintable(error));
        }
        CheckServicesStub services;
        services.upgradeWorks = upgradeWorks;
        TestMessageBoxes boxes;
        for (int a : answers)
            boxes.queueAnswer(a);
        CVEY2000App app;
        prepare(app, db.connectionString(), server);

        QCOMPARE(app.CheckDatabaseVersion(CVEY2000App::kVersionCheckStartup), result);
        checkBoxes(boxes, messages);
        // The whole list is compared, so a service called twice, or in another order, fails as
        // clearly as a missing call.
        QCOMPARE(services.calls, calls);
        QCOMPARE(app.m_dbVersionText, versionText);
        // When the location is asked for, the record has to hold the switch exactly once.
        // Otherwise it has to be empty, which shows that the setup program was not started.
        QCOMPARE(reviverCalls(), locationAsked ? QString("-UPDATEDESTVEYSRV") : QString());
        // The row is gone after refused start-ups too, for example after the -2 of a newer
        // database, so the removal does not depend on the check succeeding.
        if (result != -1 || !setup.isEmpty())
            QCOMPARE(db.scalar("SELECT count(*) FROM PARAM WHERE PAR_ID = 31"), QString("0"));
        // The finished conversion changes more than the version: the mark goes from "KONWERSJA - "
        // to "PO KONWERSJI - " with the rest of its text kept, SERIA is emptied, and 103 is
        // remembered as the version before the upgrade although the text already shows 2.27.
        if (QTest::currentDataTag() == QLatin1String("conversion finished now")) {
            QCOMPARE(db.scalar("SELECT PAR_CHR FROM PARAM WHERE PAR_ID = 11"), QString("PO KONWERSJI - 1.0.2002-05-01"));
            QCOMPARE(db.scalar("SELECT count(*) FROM SERIA"), QString("0"));
            QCOMPARE(app.m_dbVersionBeforeUpgrade, 103);
        }
        VeyApp().m_mainConnection.Close();
    }

    // The program's own upgrade driver over a current and a newer database.
    void realDriver()
    {
        // No CheckServicesStub is made in this slot, which is what lets the program's own driver
        // run. The same check has to accept 227 silently and refuse 228 with one box.
        for (int version : {227, 228}) {
            TestDb::Fresh db(TestDb::Kind::Main, "checks_driver");
            QVERIFY(db.exec(QString("UPDATE PARAM SET PAR_INT = %1 WHERE PAR_ID = 11").arg(version)));
            TestMessageBoxes boxes;
            CVEY2000App app;
            prepare(app, db.connectionString(), true);
            QCOMPARE(app.CheckDatabaseVersion(CVEY2000App::kVersionCheckStartup), version == 227 ? 1 : -2);
            QCOMPARE(boxes.texts(), version == 227 ? QStringList()
                                                   : QStringList{"Wersja bazy 2.28 nie jest obsługiwana przez program w "
                                                                 "wersji 16.00"});
            // The stored number has to be the one set above: neither a current nor a newer
            // database may be rewritten by the driver.
            QCOMPARE(db.scalar("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 11"), QString::number(version));
            VeyApp().m_mainConnection.Close();
        }
    }

    // A library left with room for one session (single-user mode, what an interrupted upgrade step or an
    // old archiving leaves), opened with the program's own login, which is no superuser: the version check
    // gets through on that one session, so that on the server's machine the start-up goes on to end the
    // single-user mode, and on a client to say where that is done.
    void versionCheckInSingleUserMode_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("on the server") << true;
        QTest::newRow("on a client") << false;
    }
    void versionCheckInSingleUserMode()
    {
        QFETCH(bool, server);
        // Roles belong to the whole PostgreSQL server and not to one database. They outlast the
        // Fresh object, so the block below creates them only if a former run has not left them
        // there.
        const QString owner = "vey_checks_single_owner", login = "vey_checks_single_login";
        // The login is a member of the owner role, so it can use the tables that role owns without
        // being a superuser. PostgreSQL does not hold a superuser to a database's connection
        // limit, so an administrator's login would get through whatever the check did.
        QVERIFY(TestDb::AdminExec("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '" + owner + "') THEN CREATE ROLE " +
                                  owner + " NOLOGIN; END IF; IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '" + login +
                                  "') THEN CREATE ROLE " + login + " LOGIN PASSWORD 'Haslo-Roli-1' IN ROLE " + owner + "; END IF; END$$"));
        TestDb::Fresh db(TestDb::Kind::Main, "checks_single");
        QVERIFY(db.ok());
        QVERIFY(db.exec(TestDb::GiveToOwnerSql(db.name(), owner)));
        // The test's own session counts towards the limit set in the next step. Left open, it
        // would take the one place the application needs.
        db.connection().Close();
        QVERIFY(TestDb::AdminExec(QString("ALTER DATABASE \"%1\" CONNECTION LIMIT 1").arg(db.name())));
        CheckServicesStub services;
        TestMessageBoxes boxes;
        CVEY2000App app;
        // The connection string names the ordinary login, so the session opened in prepare() uses
        // up the limit of 1. A check that needed a second session beside it would be turned away
        // by the server.
        prepare(app, TestDb::ConnectionString(db.name(), login, "Haslo-Roli-1"), server);

        QCOMPARE(app.CheckDatabaseVersion(CVEY2000App::kVersionCheckStartup), 1);
        // CheckDatabaseState() repairs on the server and only reports on a client. The server gets
        // 0 and the limit goes back to -1, which means no limit in PostgreSQL; the client gets -4
        // and the limit stays at 1.
        QCOMPARE(app.CheckDatabaseState(), server ? 0 : -4);
        QCOMPARE(TestDb::AdminScalar(QString("SELECT datconnlimit FROM pg_database WHERE datname = '%1'").arg(db.name())),
                 server ? QString("-1") : QString("1"));
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith("Baza nie została prawidłowo zamknięta podczas"), qPrintable(boxes.texts().first()));
        VeyApp().m_mainConnection.Close();
        // On a client nothing has lifted the limit, so it is taken off here before the database
        // object goes. On the server the statement repeats the value already there.
        QVERIFY(TestDb::AdminExec(QString("ALTER DATABASE \"%1\" CONNECTION LIMIT -1").arg(db.name())));
    }

    // Finishing a conversion: the mark is written once the heading initialisation and the series update
    // have both done all their work; a series number in a record text gets its title back before the
    // series are cleared, so that the update gathers it again.
    void conversionFinishedOnlyWhenItsJobsEnd_data()
    {
        QTest::addColumn<int>("headings");
        QTest::addColumn<int>("descriptions");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("seriesLeft");
        // A service result of 1 means the job finished and 0 that it was broken off. With both at
        // 1 the three calls follow each other, the mark is rewritten and the check returns 1.
        QTest::newRow("both done") << 1 << 1 << 1 << QStringList{"headings 100", "descriptions 1", "upgrade 227"}
                                   << "PO KONWERSJI - 1.0.2002-05-01" << "0";
        // The heading job finished, so the series were already cleared when the series update
        // broke off. The mark stays at "KONWERSJA - ", the state that makes a start-up finish the
        // conversion, and the upgrade is not called.
        QTest::newRow("series update broken off") << 1 << 0 << -3 << QStringList{"headings 100", "descriptions 1"}
                                                  << "KONWERSJA - 1.0.2002-05-01" << "0";
        // The first job broke off, so the second is not called, whatever its own result would be,
        // and the SERIA row is still there. The clearing therefore lies between the two jobs.
        QTest::newRow("heading initialisation broken off") << 0 << 1 << -3 << QStringList{"headings 100"}
                                                           << "KONWERSJA - 1.0.2002-05-01" << "1";
    }
    void conversionFinishedOnlyWhenItsJobsEnd()
    {
        QFETCH(int, headings);
        QFETCH(int, descriptions);
        QFETCH(int, result);
        QFETCH(QStringList, calls);
        QFETCH(QString, mark);
        QFETCH(QString, seriesLeft);
        TestDb::Fresh db(TestDb::Kind::Main, "checks_conversion");
        QVERIFY(db.ok());
        // The version stays at 227 here and just the mark is set, so the question about scanning,
        // which comes with the old versions, is not asked. The slot expects no box at all.
        QVERIFY(db.exec("UPDATE PARAM SET PAR_CHR = 'KONWERSJA - 1.0.2002-05-01' WHERE PAR_ID = 11"));
        // The record has two 440 lines: one holds the number 5, which exists in SERIA, and the
        // other 77, which does not. The occurrence row ties series 5 to the record.
        QVERIFY(db.exec("INSERT INTO SERIA (SER_ID, SER_TEKST) VALUES (5, 'Lektury szkolne');"
                        "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_DANE) VALUES "
                        "(1, 11, 'Pan Tadeusz', E'245  aPan Tadeusz\r\n440  a5\rv3\r\n440  a77\r\n');"
                        "INSERT INTO WYST_SER (WST_SER_ID, WST_OPIS_ID) VALUES (5, 1)"));
        CheckServicesStub services;
        services.headingsResult = headings;
        services.descriptionsResult = descriptions;
        TestMessageBoxes boxes;
        CVEY2000App app;
        prepare(app, db.connectionString(), true);
        QCOMPARE(app.CheckDatabaseVersion(CVEY2000App::kVersionCheckStartup), result);
        QCOMPARE(services.calls, calls);
        QCOMPARE(db.scalar("SELECT PAR_CHR FROM PARAM WHERE PAR_ID = 11"), mark);
        QCOMPARE(db.scalar("SELECT count(*) FROM SERIA"), seriesLeft);
        // The number of a series that is not there stays as it was.
        QCOMPARE(db.scalar("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = 1"),
                 seriesLeft == "1" ? QString("245  aPan Tadeusz\r\n440  a5\rv3\r\n440  a77\r\n")
                                   : QString("245  aPan Tadeusz\r\n440  aLektury szkolne\rv3\r\n440  a77\r\n"));
        QCOMPARE(boxes.count(), 0);
        VeyApp().m_mainConnection.Close();
    }

    // A database at 2.27 whose schema cannot be completed (a domain holds the backup history's name): the
    // start-up says so, why (the server's message, which only the log had), and what the administrator does
    // next, and does not go on.
    void failedCompletionEndsTheStartUp()
    {
        TestDb::Fresh db(TestDb::Kind::Main, "checks_completion");
        QVERIFY(db.ok());
        // In PostgreSQL a table also makes a type of its own name, so a domain called
        // backup_history blocks creating the table again. The completion fails although the
        // version number is already right.
        QVERIFY(db.exec("DROP TABLE BACKUP_HISTORY; CREATE DOMAIN backup_history AS integer"));
        TestMessageBoxes boxes;
        CVEY2000App app;
        prepare(app, db.connectionString(), true);
        QCOMPARE(app.CheckDatabaseVersion(CVEY2000App::kVersionCheckStartup), -2);
        // The reason, which only the log had: the server's message of the statement that failed.
        const QStringList shown = boxes.texts();
        // One box has to hold the whole explanation. The sizes here and below are checked before
        // the first text and its three lines are taken by index.
        QCOMPARE(shown.size(), 1);
        const QStringList lines = shown.first().split(QStringLiteral("\r\n"));
        QVERIFY2(lines.size() == 3, qPrintable(shown.first()));
        QCOMPARE(lines[0], QStringLiteral("Aktualizacja bazy danych nie powiodła się. (kod 227 ; -1)"));
        // The second line has to name the object the server complained about, but not show the
        // failed statement, hence the check that "CREATE" is absent.
        QVERIFY2(lines[1].startsWith(QStringLiteral("Polecenie aktualizacji bazy nie powiodło się: ")) &&
                     lines[1].contains(QStringLiteral("\"backup_history\"")) && !lines[1].contains(QStringLiteral("CREATE")),
                 qPrintable(lines[1]));
        // The last part breaks its lines with a bare "\n", so splitting at "\r\n" leaves it in one
        // piece, and the text comes to exactly three parts.
        QCOMPARE(lines[2], QStringLiteral("Przyczyna jest też zapisana w pliku vey.log. Usuń ją i uruchom program na serwerze "
                                          "ponownie albo zaktualizuj bazę na serwerze zadaniem (z loginem administratora serwera "
                                          "bazy danych):\nVEYLumetra -UPDATE -SILENT -U:administrator -HFILE plik_z_hasłem\n"
                                          "Wiersz wyniku zadania poda przyczynę, jeśli aktualizacja znów się nie powiedzie."));
        QVERIFY(logText().contains("Uzupełnienie schematu bazy nie powiodło się."));
        VeyApp().m_mainConnection.Close();
    }

    void conversionNote()
    {
        TestDb::Fresh db(TestDb::Kind::Main, "checks_note");
        QVERIFY(db.exec("UPDATE PARAM SET PAR_CHR = 'PO KONWERSJI - 1.0.2002-05-01' WHERE PAR_ID = 11"));
        CheckServicesStub services;
        TestMessageBoxes boxes;
        CVEY2000App app;
        prepare(app, db.connectionString(), false);
        // An old value is put in first so that the result shows the note being replaced by what
        // follows "PO KONWERSJI - " in the mark.
        app.m_conversionNote = "stara";
        QCOMPARE(app.CheckDatabaseVersion(CVEY2000App::kVersionCheckStartup), 1);
        QCOMPARE(app.m_conversionNote, QString("1.0.2002-05-01"));
        QVERIFY(db.exec("UPDATE PARAM SET PAR_CHR = '' WHERE PAR_ID = 11"));
        // The second check runs on the same application object after the mark is emptied. The note
        // has to become empty as well and not keep the value of the first check.
        QCOMPARE(app.CheckDatabaseVersion(CVEY2000App::kVersionCheckRestore), 1);
        QVERIFY(app.m_conversionNote.isEmpty());
        QCOMPARE(boxes.count(), 0);
        VeyApp().m_mainConnection.Close();
    }

    // The bank has its own version, in row 1 of its PARAM table, with 109 as the current one. In
    // these rows 104, 106, 107 and 108 enter the upgrade, while 103 and 110 lie outside the range
    // and are refused with the code -1.
    void bankUpgrade_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("versionAfter");

        QTest::newRow("current") << QStringList() << 1 << "" << "109";
        // Changing the number alone would leave a bank with newer tables, so FTP_LIST is dropped
        // and the date column made mandatory again. The upgrade has to bring back both.
        QTest::newRow("from 104") << QStringList{"DROP TABLE FTP_LIST",
                                                 "ALTER TABLE OPIS ALTER COLUMN OPIS_DATA_MOD SET NOT NULL",
                                                 "UPDATE PARAM SET PAR_INT = 104 WHERE PAR_ID = 1"}
                                  << 1 << "" << "109";
        QTest::newRow("from 107 with old flags")
            << QStringList{"UPDATE PARAM SET PAR_INT = 107 WHERE PAR_ID = 1"} << 1 << "" << "109";
        QTest::newRow("too old") << QStringList{"UPDATE PARAM SET PAR_INT = 103 WHERE PAR_ID = 1"} << -2
                                 << "Aktualizacja bazy banku nie powiodła się. (kod 103 ; -1)" << "103";
        QTest::newRow("too new") << QStringList{"UPDATE PARAM SET PAR_INT = 110 WHERE PAR_ID = 1"} << -2
                                 << "Aktualizacja bazy banku nie powiodła się. (kod 110 ; -1)" << "110";
        // A bank without its version row gives -1 and no box, as the main database does. The
        // expected version afterwards is empty because there is no row to read.
        QTest::newRow("no version row") << QStringList{"DELETE FROM PARAM WHERE PAR_ID = 1"} << -1 << "" << "";
        // Taking away the index IX_KIS_TEKST makes step 106 fail. The number stays at 106, so a
        // later run would begin again at the step that failed.
        QTest::newRow("step 106 fails") << QStringList{"DROP INDEX IX_KIS_TEKST",
                                                       "UPDATE PARAM SET PAR_INT = 106 WHERE PAR_ID = 1"}
                                        << -2 << "Aktualizacja bazy banku nie powiodła się. (kod 106 ; 0)" << "106";
        // Within step 108 the second number of the message tells which part failed: 10801 for
        // FTP_LIST and 10802 for OPIS. A renamed column brings about the second one.
        QTest::newRow("step 108 fails on FTP_LIST")
            << QStringList{"DROP TABLE FTP_LIST", "UPDATE PARAM SET PAR_INT = 108 WHERE PAR_ID = 1"} << -2
            << "Aktualizacja bazy banku nie powiodła się. (kod 108 ; 10801)" << "108";
        QTest::newRow("step 108 fails on OPIS")
            << QStringList{"ALTER TABLE OPIS RENAME COLUMN OPIS_DATA_MOD TO OPIS_DATA_X",
                           "UPDATE PARAM SET PAR_INT = 108 WHERE PAR_ID = 1"}
            << -2 << "Aktualizacja bazy banku nie powiodła się. (kod 108 ; 10802)" << "108";
    }

    void bankUpgrade()
    {
        QFETCH(QStringList, setup);
        QFETCH(int, result);
        QFETCH(QString, message);
        QFETCH(QString, versionAfter);

        TestDb::Fresh bank(TestDb::Kind::Bank, "checks_bank");
        QVERIFY(bank.ok());
        // A title with the old eight-place flags and a record of type 10 are put in for every row
        // of the table, so that the conversion of both can be seen, and also its absence in a bank
        // that is already current.
        QVERIFY(bank.exec("INSERT INTO KAT_TYTUL (KTYT_TEKST, KTYT_TYP_DOK) VALUES ('Pan Tadeusz', '11000000')"));
        QVERIFY(bank.exec("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_DATA_MOD) VALUES (10, 'Pan Tadeusz', '2002-05-01')"));
        for (const QString& sql : setup) {
            QString error;
            QVERIFY2(bank.exec(sql, &error), qPrintable(error));
        }
        TestMessageBoxes boxes;
        CVEY2000App app;
        CSQLConnection& c = VeyApp().m_bankConnection;
        c.Close();
        c.SetDSN(bank.connectionString());
        QVERIFY(c.Open());
        QCOMPARE(app.UpgradeBankDatabase(), result);
        QCOMPARE(boxes.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        // The application's connection is closed before the result is read through the database's
        // own one, so what is read is what the upgrade left stored.
        c.Close();
        QCOMPARE(bank.scalar("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 1"), versionAfter);
        // A message shown to the user also has to be in the log, after the "|" that stands before
        // the text of a log entry.
        if (message.isEmpty() == false)
            QVERIFY(logText().contains("|" + message));

        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // The flags '11000000' become the nine places '101000000': a 0 is put in after the first
        // place, which moves the second flag to the third. In step with that, record type 10
        // becomes 11.
        if (tag == "from 104" || tag == "from 107 with old flags") {
            QCOMPARE(bank.scalar("SELECT KTYT_TYP_DOK FROM KAT_TYTUL"), QString("101000000"));
            QCOMPARE(bank.scalar("SELECT OPIS_TYP FROM OPIS"), QString("11"));
            // The names are in lower case because PostgreSQL folds unquoted names that way and the
            // catalogue views hold them so; upper case would find no row.
            QCOMPARE(bank.scalar("SELECT is_nullable FROM information_schema.columns WHERE table_name = 'opis' "
                                 "AND column_name = 'opis_data_mod'"),
                     QString("YES"));
            QCOMPARE(bank.scalar("SELECT is_nullable FROM information_schema.columns WHERE table_name = 'ftp_list' "
                                 "AND column_name = 'ftp_data'"),
                     QString("YES"));
            QCOMPARE(bank.scalar("SELECT count(*) FROM pg_indexes WHERE indexname = 'ix_kis_tekst'"), QString("1"));
            // The insert leaves FTP_DATA out, so it works just because the column accepts null,
            // and it also shows that FTP_LIST exists.
            QVERIFY(bank.exec("INSERT INTO FTP_LIST (FTP_SIZE, FTP_NAME, FTP_RODZAJ) VALUES (10, 'opisy.txt', 1)"));
        } else if (tag == "current") {
            // Nothing ran: the old flags of a current bank are left alone.
            QCOMPARE(bank.scalar("SELECT KTYT_TYP_DOK FROM KAT_TYTUL"), QString("11000000"));
        } else if (tag.startsWith("step 108")) {
            // The failed step left nothing half done.
            QCOMPARE(bank.scalar("SELECT count(*) FROM information_schema.columns WHERE table_name = 'opis' "
                                 "AND column_name IN ('opis_data_mod', 'opis_data_x') AND is_nullable = 'YES'"),
                     QString("1"));
        }
    }

    void administratorReset()
    {
        CheckServicesStub services;
        // The column holds the MD5 digest of the password's Latin-1 bytes as lower-case
        // hexadecimal, and this builds the same form for the comparisons.
        auto digestOf = [](const QString& password) {
            return QString::fromLatin1(QCryptographicHash::hash(password.toLatin1(), QCryptographicHash::Md5).toHex());
        };
        // A value that is no digest is written first, so the digest found afterwards can only have
        // come from the reset.
        QVERIFY(m_dsnDb->exec("UPDATE USERS SET LAWE_CSGEWD = 'lawe_csge' WHERE USER_ADMIN = 1"));
        const QString admin = m_dsnDb->scalar("SELECT USER_NAME FROM USERS WHERE USER_ADMIN = 1");

        // The right administrator password and a new password typed twice.
        {
            TestMessageBoxes boxes;
            CVEY2000App app;
            prepare(app, m_dsnDb->connectionString(), true);
            QStringList titles;
            // The hook takes the place of showing the modal dialog. It receives the dialog object,
            // fills in the fields a user would fill and returns the code the dialog would have
            // ended with.
            CStartupChecks::Of(app).m_runSqlDialog = [&](CSqlLoginDlg& dlg) {
                if (dlg.GetMode() == CSqlLoginDlg::SaPassword) {
                    dlg.m_password = qEnvironmentVariable("PGPASSWORD");
                    titles << "sa";
                } else {
                    titles << "new:" + dlg.m_userName;
                    // In this mode the two fields stand for the two typings of the new password,
                    // so both get the same text.
                    dlg.m_login = dlg.m_password = "Nowe-Haslo1";
                }
                return int(QDialog::Accepted);
            };
            QVERIFY(app.ResetAdministratorPassword());
            // The administrator's password has to be asked for first, and the second dialog has to
            // be told the name of the user whose USER_ADMIN is 1.
            QCOMPARE(titles, (QStringList{"sa", "new:" + admin}));
            QCOMPARE(boxes.count(), 0);
            QCOMPARE(m_dsnDb->scalar("SELECT LAWE_CSGEWD FROM USERS WHERE USER_ADMIN = 1"), digestOf("Nowe-Haslo1"));
        }

        // A wrong administrator password ends the reset without a message of its own; on the server the
        // start-up's first word then reports the failure.
        {
            TestMessageBoxes boxes;
            CVEY2000App app;
            prepare(app, m_dsnDb->connectionString(), true);
            app.m_arguments = QStringList{"VEYLumetra", "DARURAZ"};
            int asked = 0;
            CStartupChecks::Of(app).m_runSqlDialog = [&](CSqlLoginDlg& dlg) {
                ++asked;
                dlg.m_password = "zle-haslo";
                return int(QDialog::Accepted);
            };
            // The call returns true although the reset failed: the argument has been dealt with
            // and the start-up goes on, as AcquireSingleInstance() shows below. The password was
            // asked for once, with no second try.
            QVERIFY(app.HandleFirstArgument());
            QCOMPARE(asked, 1);
            QCOMPARE(boxes.texts(), QStringList{"Wystąpił błąd podczas zmiany hasła!"});
            QVERIFY(app.AcquireSingleInstance()); // the run goes on
            // The digest is still that of the password set in the first block, so a refused login
            // changed nothing.
            QCOMPARE(m_dsnDb->scalar("SELECT LAWE_CSGEWD FROM USERS WHERE USER_ADMIN = 1"), digestOf("Nowe-Haslo1"));
        }

        // On a client the word is ignored.
        {
            TestMessageBoxes boxes;
            CVEY2000App app;
            prepare(app, m_dsnDb->connectionString(), false);
            // The word is also written with a dash and in lower case here. The counter has to stay
            // at 0, because on a client not even the password dialog may open.
            app.m_arguments = QStringList{"VEYLumetra", "-daruraz"};
            int asked = 0;
            CStartupChecks::Of(app).m_runSqlDialog = [&](CSqlLoginDlg&) {
                ++asked;
                return int(QDialog::Rejected);
            };
            QVERIFY(app.HandleFirstArgument());
            QCOMPARE(asked, 0);
            QCOMPARE(boxes.count(), 0);
        }

        // No program administrator, and a cancelled new password.
        {
            TestMessageBoxes boxes;
            CVEY2000App app;
            prepare(app, m_dsnDb->connectionString(), true);
            // The hook gives the right administrator password but cancels the second dialog. The
            // reset then returns false without a box, since a cancelled dialog is the user's own
            // choice.
            CStartupChecks::Of(app).m_runSqlDialog = [&](CSqlLoginDlg& dlg) {
                if (dlg.GetMode() == CSqlLoginDlg::NewPassword)
                    return int(QDialog::Rejected);
                dlg.m_password = qEnvironmentVariable("PGPASSWORD");
                return int(QDialog::Accepted);
            };
            QVERIFY(!app.ResetAdministratorPassword());
            QCOMPARE(boxes.count(), 0);
            // With no user marked as administrator the reset has nobody to change and says so.
            QVERIFY(m_dsnDb->exec("UPDATE USERS SET USER_ADMIN = 0 WHERE USER_ADMIN = 1"));
            QVERIFY(!app.ResetAdministratorPassword());
            QCOMPARE(boxes.texts(), QStringList{"Brak danych o użytkowniku!"});
            // The flag goes back by the name saved at the start of the slot, as no row is marked
            // any longer. The database is shared with later slots.
            QVERIFY(m_dsnDb->exec("UPDATE USERS SET USER_ADMIN = 1 WHERE USER_NAME = '" + admin + "'"));

            // The earlier message is cleared so that the next comparison sees the one from
            // ExecuteAsSa() alone. The same hook still answers for the password.
            boxes.clear();
            QVERIFY(!app.ExecuteAsSa("UPDATE TABELA_KTOREJ_NIE_MA SET X = 1"));
            QCOMPARE(boxes.texts(), QStringList{"Błąd wykonania!"});
            QVERIFY(app.ExecuteAsSa("UPDATE PARAM SET PAR_CHR = 'sa' WHERE PAR_ID = 45"));
            QCOMPARE(m_dsnDb->scalar("SELECT PAR_CHR FROM PARAM WHERE PAR_ID = 45"), QString("sa"));
        }
        VeyApp().m_mainConnection.Close();
    }

    void commandLineUpdate_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QStringList>("args");   // after the program's name
        QTest::addColumn<bool>("ownDatabase");   // the update data source is the fresh database
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("versionAfter");

        // The rows that go through the data source pass the login on the command line, once as "-U
        // name" with the value as the next argument and once as "-U:name". Together they cover
        // both ways of writing a switch.
        const QString pw = qEnvironmentVariable("PGPASSWORD");
        const QString user = qEnvironmentVariable("PGUSER");
        QTest::newRow("current database") << QStringList() << QStringList{"-UPDATE", "-SILENT"} << true
                                          << "Baza jest już zaktualizowana (aktualizacja nie jest konieczna)." << "227";
        QTest::newRow("old database is upgraded")
            << QStringList{"UPDATE PARAM SET PAR_INT = 226 WHERE PAR_ID = 11"} << QStringList{"-UPDATE", "-SILENT"}
            << true << "Baza została zaktualizowana." << "227";
        // The schema version is already 227, but row 12 holds 1500. That is enough for the run to
        // report an update instead of saying that none was needed.
        QTest::newRow("old program version") << QStringList{"UPDATE PARAM SET PAR_INT = 1500 WHERE PAR_ID = 12"}
                                             << QStringList{"-UPDATE", "-SILENT"} << true
                                             << "Baza została zaktualizowana." << "227";
        // The history table exists but has nothing from today, so the run refuses and leaves 226
        // in place. This differs from the rows that drop the table, where the run makes its own
        // copy and goes on.
        QTest::newRow("no backup today")
            << QStringList{"UPDATE PARAM SET PAR_INT = 226 WHERE PAR_ID = 11",
                           "UPDATE BACKUP_HISTORY SET BH_FINISH = BH_FINISH - interval '3 days'"}
            << QStringList{"-UPDATE", "-SILENT"} << true
            << "W dniu dzisiejszym nie wykonano archiwizacji!\r\nPrzed aktualizacją wykonaj archiwizację bazy danych na "
               "serwerze!"
            << "226";
        // A library at 2.27 whose completion was stopped before it made the history of its backups: the
        // update makes its own copy first, as for an older one, and completes the library.
        QTest::newRow("current database without a backup history")
            << QStringList{"DROP TABLE BACKUP_HISTORY"}
            << QStringList{"-UPDATE", "-SILENT", "-A", m_dir.filePath(QString("kopie-biezacej"))} << true
            << "Baza jest już zaktualizowana (aktualizacja nie jest konieczna)." << "227";
        // A database older than 2.27 has no history of its backups: the update makes its own first.
        // On the server machine the start-up's own backup wizard is not asked for again: no one would
        // answer it.
        for (const char* where : {"", " on the server"})
            QTest::newRow(qPrintable(QString("old database without a backup history") + where))
                << QStringList{"UPDATE PARAM SET PAR_INT = 226 WHERE PAR_ID = 11", "DROP TABLE BACKUP_HISTORY"}
                << QStringList{"-UPDATE", "-SILENT", "-A", m_dir.filePath(QString("kopie-aktualizacji") + where)} << true
                << "Baza została zaktualizowana." << "227";
        // The file name is taken already: the copy goes beside it, and the log names the file written.
        QTest::newRow("old database without a backup history, its file name taken")
            << QStringList{"UPDATE PARAM SET PAR_INT = 226 WHERE PAR_ID = 11", "DROP TABLE BACKUP_HISTORY"}
            << QStringList{"-UPDATE", "-SILENT", "-A", m_dir.filePath("kopie-aktualizacji-zajete")} << true
            << "Baza została zaktualizowana." << "227";
        // This row and the next keep the data source VEY2000 instead of the fresh database. They
        // leave the expected version empty, and the slot then skips reading it.
        QTest::newRow("wrong password") << QStringList() << QStringList{"-UPDATE", "-SILENT", "-U", user, "-H", "zle"}
                                        << false
                                        << "Błąd połączenia (1)!\r\nUpewnij się, że podany użytkownik (" + user +
                                               ") i hasło są prawidłowe (parametry -U oraz -H)."
                                        << "";
        QTest::newRow("through the data source") << QStringList()
                                                 << QStringList{"-UPDATE", "-SILENT", "-U:" + user, "-H:" + pw} << false
                                                 << "Baza jest już zaktualizowana (aktualizacja nie jest konieczna)."
                                                 << "";
        // A failed conversion on the server machine: nobody would answer the restore wizard, so nothing is
        // restored and the run says why it ended.
        QTest::newRow("failed conversion, on the server")
            << QStringList{"UPDATE PARAM SET PAR_INT = 226, PAR_CHR = 'KONWERSJA ERROR - 2002' WHERE PAR_ID = 11"}
            << QStringList{"-UPDATE", "-SILENT"} << true
            << "Podczas konwersji wystąpiły błędy. Baza nie została zaktualizowana ani odtworzona: odtworzenie bazy "
               "wymaga obsługi programu na serwerze („Inne” › „Archiwizacja” › „Odtwarzanie danych”)."
            << "226";
        // Without "-SILENT" the same report has to appear in a message box, with nothing printed.
        QTest::newRow("with boxes") << QStringList() << QStringList{"-UPDATE"} << true
                                    << "Baza jest już zaktualizowana (aktualizacja nie jest konieczna)." << "227";
    }

    void commandLineUpdate()
    {
        QFETCH(QStringList, setup);
        QFETCH(QStringList, args);
        QFETCH(bool, ownDatabase);
        QFETCH(QString, report);
        QFETCH(QString, versionAfter);

        TestDb::Fresh db(TestDb::Kind::Main, "checks_update");
        QVERIFY(db.ok());
        for (const QString& sql : setup)
            QVERIFY(db.exec(sql));
        CheckServicesStub services;
        services.upgradeWorks = true;
        TestMessageBoxes boxes;
        CVEY2000App app;
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        prepare(app, db.connectionString(), tag.endsWith(" on the server"));
        // prepare() leaves the shared connection open. It is closed here because the unattended
        // run has to connect by itself, and the end of the slot checks that it has disconnected
        // again.
        VeyApp().m_mainConnection.Close();
        CStartupChecks& checks = CStartupChecks::Of(app);
        QStringList printed;
        // Printed lines are caught in a list, so the slot can tell the silent report from a
        // message box.
        checks.m_printLine = [&](const QString& line) { printed << line; };
        // The folder is the argument after "-A". The file name is made of the version and the time
        // to the minute, so version 226 on 2 March 2026 at 08:15 gives
        // vey2000_226_2026_03_02_08_15.bak.
        const QString taken = tag.endsWith("its file name taken")
                                  ? args.value(args.indexOf("-A") + 1) + "/vey2000_226_2026_03_02_08_15.bak"
                                  : QString();
        if (!taken.isEmpty()) {
            // The clock is fixed so that the run builds exactly the name that is already taken;
            // with the real time the two would not meet.
            checks.m_clock = [] { return QDateTime(QDate(2026, 3, 2), QTime(8, 15)); };
            QVERIFY(QDir().mkpath(QFileInfo(taken).path()));
            QFile f(taken);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier copy");
        }
        app.m_arguments = QStringList{"VEYLumetra"} + args;
        // The switches are read before the run, because this is what marks it as an update. The
        // fresh database is then set as its target in place of the data source.
        QVERIFY(app.ParseCommandLineSwitches());
        QVERIFY(app.m_commandLineUpdate);
        if (ownDatabase)
            app.m_updateDsn = db.connectionString();

        const int exitCode = app.RunCommandLineUpdate();
        // In no row may the restore service be called, since nobody is there to guide it.
        QVERIFY2(!services.calls.contains("restore"), qPrintable(services.calls.join(", ")));
        const bool silent = args.contains("-SILENT");
        // 0 only when the database is at the current version, whole.
        const bool done = report == "Baza została zaktualizowana." || report.startsWith("Baza jest już zaktualizowana");
        // The exit code is checked in both directions: 0 for the two reports that leave a current
        // database, and something else for each refusal or failure.
        QCOMPARE(exitCode == 0, done);
        // These runs print two lines, the note about the copy and then the report. The note is
        // checked and taken off, so the comparison below can expect a single line in every row.
        if (tag.startsWith("old database without a backup history") || tag.startsWith("current database without a backup history")) {
            // The copy made before the update is said to be no way back through the program's restore.
            QCOMPARE(printed.size(), 2);
            QVERIFY2(printed.first().startsWith(QString("Kopia bazy sprzed aktualizacji (wersja %1) zapisana w pliku ")
                                                    .arg(tag.startsWith("current") ? "2.27" : "2.26")) &&
                         printed.first().contains("nie jest drogą powrotu w programie"),
                     qPrintable(printed.first()));
            printed.removeFirst();
        }
        QStringList shown = silent ? printed : boxes.texts();
        // The server's own reason follows the report after a line break. It is looked for
        // separately and then cut off, because the table holds just the fixed part of the text.
        if (tag == "wrong password" && shown.size() == 1 && shown.first().startsWith(report + "\r\n")) {
            // The login is blamed, with the server's own reason after it.
            QVERIFY2(shown.first().contains("password authentication failed"), qPrintable(shown.first()));
            shown.first() = report;
        }
        QCOMPARE(shown, QStringList{report});
        // The other channel has to stay silent: no boxes in a silent run, no printed lines in one
        // with boxes.
        QCOMPARE(silent ? boxes.count() : int(printed.size()), 0);
        QVERIFY(logText().contains("|" + report));
        QVERIFY(!VeyApp().m_mainConnection.IsConnected());
        if (!versionAfter.isEmpty())
            QCOMPARE(db.scalar("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 11"), versionAfter);
        if (!taken.isEmpty()) {
            // The free name is formed by adding _2 before the extension, so ..._08_15.bak leads to
            // ..._08_15_2.bak. The file that was there has to keep its bytes.
            const QString written = QString(taken).replace(".bak", "_2.bak");
            QVERIFY(QFileInfo(written).size() > 0);
            QFile earlier(taken);
            QVERIFY(earlier.open(QIODevice::ReadOnly));
            QCOMPARE(earlier.readAll(), QByteArray("earlier copy"));
            // The path has to be followed by a line end or by the end of the log, so that a longer
            // file name beginning the same way does not count.
            QVERIFY2(logText().contains("|Archiwizacja bazy przed aktualizacją: " + written + "\n") ||
                         logText().endsWith("|Archiwizacja bazy przed aktualizacją: " + written),
                     qPrintable(logText().right(600)));
        } else if (tag.startsWith("old database without a backup history")) {
            // The copy of the old database, made before the upgrade, holds it at its old version.
            const QString folder = args.value(args.indexOf("-A") + 1);
            const QStringList files = QDir(folder).entryList(QDir::Files);
            QCOMPARE(files.size(), 1);
            QVERIFY2(files.first().startsWith("vey2000_226_") && files.first().endsWith(".bak"), qPrintable(files.first()));
            // One call with 226 shows that the service was given the old version, and that the
            // backup wizard of the start-up was not called as well.
            QCOMPARE(services.calls, QStringList{"upgrade 226"});
            QProcess list;
            // pg_restore writes the rows of the param table as tab-separated text. Finding row 11
            // with 226 proves that the copy was taken before the upgrade changed the number.
            list.start("pg_restore", {"--data-only", "--table=param", "--file=-", folder + "/" + files.first()});
            QVERIFY(list.waitForFinished(60000));
            QCOMPARE(list.exitCode(), 0);
            QVERIFY(QString::fromUtf8(list.readAllStandardOutput()).contains(QRegularExpression("\n11\t226\t")));
        }
    }

    void commandLineArchive()
    {
        CheckServicesStub services;
        CVEY2000App app;
        QStringList printed;
        CStartupChecks::Of(app).m_printLine = [&](const QString& line) { printed << line; };
        // The line mixes both ways of writing a switch: the folder follows as its own argument,
        // while the login and password are joined by a colon. The parameters given to the service
        // show that both were read.
        app.m_arguments = QStringList{"VEYLumetra", "-ARCH", "-S", "-A", "/srv/kopie", "-U:admin", "-H:Tajne1"};
        QVERIFY(app.ParseCommandLineSwitches());
        QVERIFY(app.m_settings.m_bArchiveBackupMode);
        QCOMPARE(app.RunCommandLineArchive(), 0);
        // The result line is printed for the scheduler, as the log has it.
        QCOMPARE(printed, QStringList{"Archiwum zapisane."});
        QCOMPARE(services.calls, QStringList{"quick archive"});
        QCOMPARE(services.lastParams.fastPath, QString("/srv/kopie"));
        QCOMPARE(services.lastParams.sqlUser, QString("admin"));
        QCOMPARE(services.lastParams.sqlPassword, QString("Tajne1"));
        // Without "-DB" the name is that of the database behind the data source, and not the data
        // source's own name, VEY2000.
        QCOMPARE(services.lastParams.databaseName, m_dsnDb->name()); // the data source's database
        QCOMPARE(services.lastParams.schemaVersion, 227);
        QString log = logText();
        QVERIFY(log.contains("|------Początek archiwizacji------"));
        QVERIFY(log.contains("|Archiwum zapisane."));
        QVERIFY(log.contains("|------Koniec archiwizacji------"));
        // An archive that failed ends the run with a code other than 0, and says so.
        services.archiveWorks = false;
        // The list is emptied so that the failed run is compared by its own line. The exit code
        // goes from 0 to 1 and the line names the failure.
        printed.clear();
        QCOMPARE(app.RunCommandLineArchive(), 1);
        QCOMPARE(printed, QStringList{"Archiwizacja nie powiodła się."});
        services.archiveWorks = true;

        // With "-D" the run removes archive files by the given date instead of making an archive,
        // and "-DB" overrides the database name taken from the data source.
        app.m_arguments = QStringList{"VEYLumetra", "-ARCH", "-D", "2024-01-31", "-A", "/srv/kopie", "-DB", "inna"};
        QVERIFY(app.ParseCommandLineSwitches());
        QCOMPARE(app.RunCommandLineArchive(), 0);
        QCOMPARE(services.lastDate, QString("2024-01-31"));
        QCOMPARE(services.lastParams.databaseName, QString("inna"));
        // The log is read again because the earlier text is a copy from before this run.
        log = logText();
        QVERIFY(log.contains("|------Początek usunięcia plików archiwizacji------"));
        QVERIFY(log.contains("|Usunięto plików: 3"));
        QVERIFY(log.contains("|------Koniec usunięcia plików archiwizacji------"));
    }

    void registryUpdate()
    {
        const QString registry = CRegistryReader::FilePath();
        const QString key = "SOFTWARE/Korfin/VEY Lumetra/Program/UpdateSettings/";
        const QString folder = m_dir.filePath("kopie-rejestr");
        QDir().mkpath(folder);
        // The settings file is removed first, so the first call finds no key and returns 0, which
        // stands for nothing to do.
        QFile::remove(registry);
        {
            CVEY2000App app;
            QCOMPARE(app.BackupBeforeRegistryUpdate(), 0); // no key: nothing to do
        }
        {
            // The block ends the object, and so writes the values to disk, before the application
            // reads the same file through its own reader.
            QSettings reg(registry, QSettings::IniFormat);
            reg.setValue(key + "User", qEnvironmentVariable("PGUSER"));
            reg.setValue(key + "RemoteBackupPath", folder);
        }
        // The login connects without a password of its own (here the environment gives it one, as a
        // password file would): a current database needs nothing.
        {
            CVEY2000App app;
            QCOMPARE(app.BackupBeforeRegistryUpdate(), 0);
            QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
        }
        // An old database is backed up first and the update is set up.
        QVERIFY(m_dsnDb->exec("UPDATE PARAM SET PAR_INT = 226 WHERE PAR_ID = 11"));
        {
            TestMessageBoxes boxes;
            CVEY2000App app;
            app.m_settings.m_bServerMachine = 1;
            // The result 1 means that a backup was made and an update is to follow. The copy's
            // name holds the version 226 and the time to the minute.
            QCOMPARE(app.BackupBeforeRegistryUpdate(), 1);
            const QStringList files = QDir(folder).entryList(QDir::Files);
            QCOMPARE(files.size(), 1);
            QVERIFY2(QRegularExpression("^vey2000_226_\\d{4}_\\d{2}_\\d{2}_\\d{2}_\\d{2}\\.bak$")
                         .match(files.first())
                         .hasMatch(),
                     qPrintable(files.first()));
            // The call also prepares the update that follows: it is marked as silent, aimed at
            // VEY2000 and given the login from the settings. The password stays empty because the
            // settings hold none.
            QVERIFY(app.m_registryUpdate);
            QVERIFY(app.m_silent);
            QCOMPARE(app.m_updateDsn, QString("VEY2000"));
            QCOMPARE(CStartupChecks::Of(app).m_options.updateUser, qEnvironmentVariable("PGUSER"));
            QVERIFY(CStartupChecks::Of(app).m_options.updatePassword.isEmpty());
            QCOMPARE(boxes.count(), 0);
            QVERIFY(logText().contains("|[VEYserver]archiwizacji bazy danych - wersja: 226"));
        }
        // The shared database goes back to the current version for the rest of the slot and for
        // the slots after it.
        QVERIFY(m_dsnDb->exec("UPDATE PARAM SET PAR_INT = 227 WHERE PAR_ID = 11"));

        // A login that cannot connect without a password: no version, the backup fails, the run ends
        // without a message (the reason is in the log).
        const QByteArray password = qgetenv("PGPASSWORD");
        // The PostgreSQL client library takes the password from this variable, so removing it
        // leaves the login without one.
        qunsetenv("PGPASSWORD");
        TestMessageBoxes boxes;
        CVEY2000App app;
        app.m_settings.m_bServerMachine = 0;
        const int result = app.BackupBeforeRegistryUpdate();
        // The variable is put back before the first comparison. A failing check returns from the
        // slot at once, and the later slots would then have no password.
        qputenv("PGPASSWORD", password);
        QCOMPARE(result, -1);
        QCOMPARE(boxes.count(), 0);
        QVERIFY(!app.m_registryUpdate);
        const QString log = logText();
        QVERIFY(log.contains("|[CheckDBVer] "));
        QVERIFY(log.contains("|[VEYserver]archiwizacji bazy danych - wersja: -1"));
        // The folder was stored without a closing slash and is logged with one, so the path is
        // completed before a file name is added to it.
        QVERIFY(log.contains("|[VEYserver]archiwizacji bazy danych - RemoteBackupPath: " + folder + "/"));
        QVERIFY(log.contains("|[VEYserver]archiwizacji bazy danych - klient."));
        QVERIFY(log.contains("|[RegistryBackup]"));
        QVERIFY(log.contains("|[VEYserver]startup: Błąd podczas archiwizacji bazy danych."));
        QFile::remove(registry);
    }

    void serverBackupToFile()
    {
        CVEY2000App app;
        CStartupChecks& checks = CStartupChecks::Of(app);
        QDir().mkpath(m_dir.filePath("kopie"));
        const QString file = m_dir.filePath("kopie/vey2000_227_test.bak");
        // Earlier slots may have added backups of this database, so the history is judged by its
        // growth. The two successful copies make it the starting count plus 2.
        const QString before = m_dsnDb->scalar("SELECT count(*) FROM BACKUP_HISTORY WHERE BH_TYPE = 'D'");
        // The copy is the user's alone, whatever the umask says. An archive of the same name (one made
        // earlier in the same minute) is never overwritten: the new copy takes the next free name.
        const mode_t umaskBefore = ::umask(022);
        const QString existing = m_dir.filePath("kopie/vey2000_227_old.bak");
        {
            QFile old(existing);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("stara kopia");
            // The older copy is readable by others on purpose. It has to be left alone, while the
            // new file beside it gets mode 0600.
            QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        const bool made = checks.BackupDatabaseToFile(qEnvironmentVariable("PGUSER"), qEnvironmentVariable("PGPASSWORD"), file);
        const bool remade = checks.BackupDatabaseToFile(qEnvironmentVariable("PGUSER"), qEnvironmentVariable("PGPASSWORD"), existing);
        const QString beside = m_dir.filePath("kopie/vey2000_227_old_2.bak");
        ::umask(umaskBefore);
        QVERIFY(made && remade);
        for (const QString& path : {file, beside}) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
            // The mask keeps the permission bits and drops those for the file type, so the
            // comparison is with 0600 exactly.
            QCOMPARE(st.st_mode & 07777, mode_t(0600));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // An archive in pg_dump's custom format begins with these five letters, so a file that
            // is empty or holds plain SQL would fail here.
            QCOMPARE(f.read(5), QByteArray("PGDMP"));
        }
        QFile kept(existing);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("stara kopia"));
        QCOMPARE(m_dsnDb->scalar("SELECT count(*) FROM BACKUP_HISTORY WHERE BH_TYPE = 'D'").toInt(), before.toInt() + 2);
        // The newest history row has to name the file really written, the one ending in _2, and
        // not the name that was asked for.
        QCOMPARE(m_dsnDb->scalar("SELECT BH_FILE FROM BACKUP_HISTORY WHERE BH_TYPE = 'D' ORDER BY BH_ID DESC LIMIT 1"), beside);
        QVERIFY(!VeyApp().m_mainConnection.IsConnected());
        // The password never stands in the log.
        QVERIFY(!logText().contains(qEnvironmentVariable("PGPASSWORD")));
        // A wrong password: no backup, no history row.
        QVERIFY(!checks.BackupDatabaseToFile(qEnvironmentVariable("PGUSER"), "zle", m_dir.filePath("kopie/x.bak")));
        QVERIFY(!QFile::exists(m_dir.filePath("kopie/x.bak")));
        // No partial file may remain after the two copies or after the failed one. The history
        // count below also shows that a failure adds no row.
        QCOMPARE(QDir(m_dir.filePath("kopie")).entryList({"*.part"}, QDir::Files), QStringList());
        QCOMPARE(m_dsnDb->scalar("SELECT count(*) FROM BACKUP_HISTORY WHERE BH_TYPE = 'D'").toInt(), before.toInt() + 2);
    }

    // The dump takes the link's configured encryption: a mode that wants the server's certificate verified,
    // with no trusted root, makes no copy.
    void serverBackupTakesConfiguredSslMode()
    {
        CVEY2000App app;
        CStartupChecks& checks = CStartupChecks::Of(app);
        QDir().mkpath(m_dir.filePath("kopie"));
        // The cleaning up is in a destructor because a failing check returns from the slot. A
        // setting or variable left behind would make the connections of later slots fail.
        struct Restore {
            ~Restore()
            {
                VeyApp().Profile().remove("MSSQL/SSLMode");
                qunsetenv("PGSSLROOTCERT");
            }
        } restore;
        QVERIFY(VeyApp().WriteProfileString("MSSQL", "SSLMode", "verify-ca"));
        // The variable gives the client library its root certificate file. The file named does not
        // exist, so the server's certificate cannot be verified and the connection has to fail.
        qputenv("PGSSLROOTCERT", QFile::encodeName(m_dir.filePath("brak.crt")));
        // The dump fails: an archive already there under that name (made earlier in the same minute) stays.
        {
            QFile earlier(m_dir.filePath("kopie/ssl.bak"));
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("wcześniejsza kopia");
        }
        QVERIFY(!checks.BackupDatabaseToFile(qEnvironmentVariable("PGUSER"), qEnvironmentVariable("PGPASSWORD"),
                                             m_dir.filePath("kopie/ssl.bak")));
        QFile earlier(m_dir.filePath("kopie/ssl.bak"));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(earlier.readAll()), QString("wcześniejsza kopia"));
        // The second pattern would find ssl_2.bak, so a failed dump may leave neither a partial
        // file nor an empty copy under the next free name.
        QCOMPARE(QDir(m_dir.filePath("kopie")).entryList({"*.part", "ssl_*"}, QDir::Files), QStringList());
    }

    // A library database owned by a role of its own (as the setup program makes it) whose owner put code
    // in the way of a server administrator's session: an "=" operator on names before the catalogue's, a
    // view named as the catalogue's table the ODBC driver reads as it connects, a schema named after the
    // administrator with views named as the program's tables. The password reset, "-UPDATE" and the backup
    // before a registry update, all with the administrator's login, run none of it with the server's rights.
    void administratorPathsRunNoLibraryCode_data()
    {
        QTest::addColumn<QString>("sql");
        const QString admin = qEnvironmentVariable("PGUSER");
        // The schema zz comes before the catalogue in the search path, so an unqualified "="
        // between two names finds zz.eq first. The function reports that it ran and then returns
        // the catalogue's own answer, so queries still give the right result. DBNAME is filled in
        // by the slot.
        QTest::newRow("operator before the catalogue's")
            << "CREATE SCHEMA zz; CREATE FUNCTION zz.eq(name, name) RETURNS boolean LANGUAGE plpgsql AS $f$ BEGIN "
                     "PERFORM public.zz_spy(); RETURN $1 OPERATOR(pg_catalog.=) $2; END $f$; "
                     "CREATE OPERATOR zz.= (LEFTARG = name, RIGHTARG = name, FUNCTION = zz.eq); "
                     "ALTER DATABASE DBNAME SET search_path = zz, pg_catalog, public";
        // PostgreSQL searches pg_catalog first unless the path names it. Naming it last lets
        // public.pg_type be found before the catalogue's table.
        QTest::newRow("view named as the catalogue's")
            << "CREATE VIEW public.pg_type AS SELECT * FROM pg_catalog.pg_type WHERE public.zz_gate(); "
                     "ALTER DATABASE DBNAME SET search_path = \"$user\", public, pg_catalog";
        // No path is set here, because the default one begins with "$user", the schema named like
        // the session's role. For the administrator the unqualified names users, param and
        // backup_history then lead to these views.
        QTest::newRow("schema named after the administrator")
            << "CREATE SCHEMA \"" + admin + "\"; " +
                   "CREATE VIEW \"" + admin + "\".users AS SELECT * FROM public.users WHERE public.zz_gate(); " +
                   "CREATE VIEW \"" + admin + "\".param AS SELECT * FROM public.param WHERE public.zz_gate(); " +
                   "CREATE VIEW \"" + admin + "\".backup_history AS SELECT * FROM public.backup_history WHERE public.zz_gate()";
    }

    void administratorPathsRunNoLibraryCode()
    {
        QFETCH(QString, sql);
        const QString owner = "vey_chk_owner";
        // The marker file is the sign that code from the database was run. The process number in
        // its name keeps two test runs on one machine apart.
        const QString marker = QDir::tempPath() + "/vey_checks_marker_" + QString::number(QCoreApplication::applicationPid());
        QFile::remove(marker);
        const QString odbc = m_dir.filePath("odbc");
        // The slot points VEY2000 at another database, so this destructor gives the data source
        // back to the shared one however the slot ends.
        struct Restore {
            QString odbc, marker, dsnDb;
            ~Restore()
            {
                VeyApp().m_mainConnection.Close();
                TestDb::WriteOdbcIni(odbc, {{"VEY2000", dsnDb}});
                QFile::remove(marker);
            }
        } restore{odbc, marker, m_dsnDb->name()};
        QVERIFY(TestDb::AdminExec("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '" + owner +
                                  "') THEN CREATE ROLE " + owner + " NOLOGIN; END IF; END$$"));
        TestDb::Fresh db(TestDb::Kind::Main, "checks_hostile");
        QVERIFY(db.ok());
        // The database and everything in it belong to the owner role, which then adds its code.
        QVERIFY(db.exec(TestDb::GiveToOwnerSql(db.name(), owner)));
        QVERIFY(db.exec("UPDATE USERS SET LAWE_CSGEWD = 'lawe_csge' WHERE USER_ADMIN = 1"));
        QString error;
        // The statements run under SET ROLE, so the functions and views belong to the owner role,
        // as they would if the library had made them itself.
        QVERIFY2(db.exec("SET ROLE " + owner + "; " + TestDb::SpySql(marker) + QString(sql).replace("DBNAME", db.name()) +
                             "; RESET ROLE", &error),
                 qPrintable(error));
        // A search path set with ALTER DATABASE applies to sessions opened later, and the one used
        // for the setup is no longer needed.
        db.connection().Close();
        QVERIFY(TestDb::WriteOdbcIni(odbc, {{"VEY2000", db.name()}}));
        // The code does run for an administrator's session of its own.
        {
            // This is the control: an ordinary administrator's session has to trigger the code.
            // Without it a missing marker in the blocks below would prove nothing.
            CSQLConnection probe;
            probe.SetDSN(db.connectionString());
            QVERIFY(probe.Open());
            CSQLQuery q;
            q.SetConnection(&probe);
            QVERIFY(q.Execute(TestDb::DefaultSearchPathSql()));
            q.Close();
            // One query covers the three rows of the table: it compares a name with "=", reads
            // pg_type without a schema, and reads users and param without one.
            QVERIFY(q.Execute("SELECT count(*) FROM pg_type t, users u, param p WHERE t.typname = 'int4' AND p.par_id = 11 AND u.user_admin = 1"));
            q.Close();
            probe.Close();
            // Removing the file succeeds only if it was there, so this step proves that the code
            // ran and also clears the sign for the runs that follow.
            QVERIFY(QFile::remove(marker));
        }

        CheckServicesStub services;
        TestMessageBoxes boxes;
        // As prepare() without its connection: the test's own would be an administrator's session.
        auto onServer = [&](CVEY2000App& app) {
            {
                QSettings s(iniPath(), QSettings::IniFormat);
                s.setValue("MSSQL/SQLServerLocalization", "local");
                s.setValue("Reviver/AdminLogin", qEnvironmentVariable("PGUSER"));
            }
            VeyApp().SetProfilePath(iniPath());
            app.m_settings.m_bServerMachine = 1;
            VeyApp().m_mainConnection.Close();
        };
        // The program administrator's password reset.
        {
            CVEY2000App app;
            onServer(app);
            CStartupChecks::Of(app).m_runSqlDialog = [&](CSqlLoginDlg& dlg) {
                if (dlg.GetMode() == CSqlLoginDlg::SaPassword)
                    dlg.m_password = qEnvironmentVariable("PGPASSWORD");
                else
                    dlg.m_login = dlg.m_password = "Nowe-Haslo1";
                return int(QDialog::Accepted);
            };
            // A reset that does nothing would leave no marker either, so its success is required
            // first. On failure the end of the log is shown.
            QVERIFY2(app.ResetAdministratorPassword(), qPrintable(logText().right(400)));
            QVERIFY2(!QFile::exists(marker), "the password reset ran the database's code as the administrator");
        }
        // "-UPDATE" with the administrator's login.
        {
            CVEY2000App app;
            onServer(app);
            QStringList printed;
            CStartupChecks::Of(app).m_printLine = [&](const QString& line) { printed << line; };
            app.m_arguments = QStringList{"VEYLumetra", "-UPDATE", "-SILENT", "-U:" + qEnvironmentVariable("PGUSER"),
                                          "-H:" + qEnvironmentVariable("PGPASSWORD")};
            QVERIFY(app.ParseCommandLineSwitches());
            app.RunCommandLineUpdate();
            QVERIFY2(!QFile::exists(marker), "-UPDATE ran the database's code as the administrator");
            // The report shows that the run really connected and read the version, so the missing
            // marker is not due to a run that ended early.
            QCOMPARE(printed, QStringList{"Baza jest już zaktualizowana (aktualizacja nie jest konieczna)."});
        }
        // The backup before a registry update, with the administrator's login.
        {
            CVEY2000App app;
            const QString file = m_dir.filePath("kopie/wroga.bak");
            QDir().mkpath(m_dir.filePath("kopie"));
            QFile::remove(file);
            // The data source is named here, so the dump is taken from the database prepared
            // above. The size check below makes sure that a copy was written.
            QVERIFY(CStartupChecks::Of(app).BackupDatabaseToFile(qEnvironmentVariable("PGUSER"), qEnvironmentVariable("PGPASSWORD"),
                                                                 file, "VEY2000"));
            QVERIFY2(!QFile::exists(marker), "the backup ran the database's code as the administrator");
            QVERIFY(QFileInfo(file).size() > 0);
        }
        QCOMPARE(boxes.count(), 0);
        // The reset reached the database, and no run's login is left.
        CSQLConnection check;
        check.SetDSN(TestDb::ConnectionString(db.name()));
        // The check itself connects as the administrator, so it asks for the catalogue's search
        // path and spells out the schema and the operator in its query. Otherwise it would run the
        // code and create the marker itself.
        check.SetCatalogSearchPath(true);
        QVERIFY(check.Open());
        CSQLQuery q;
        q.SetConnection(&check);
        QString digest;
        QVERIFY(q.ExecScalarString(digest, "SELECT lawe_csgewd FROM public.users WHERE user_admin OPERATOR(pg_catalog.=) 1"));
        q.Close();
        check.Close();
        QCOMPARE(digest, QString::fromLatin1(QCryptographicHash::hash("Nowe-Haslo1", QCryptographicHash::Md5).toHex()));
        // The runs use logins of their own for this owner. None may be left once they have ended.
        QCOMPARE(TestDb::RunLoginsOf(owner), QString("0"));
        QVERIFY(!QFile::exists(marker));
    }

    // A dump or restore program started through the helper ends with the program: a program killed mid-run
    // leaves none working on under a login that nobody will drop.
    void childEndsWithTheProgram()
    {
        // The pipe carries the process number of the grandchild from the forked program to the
        // test, which cannot learn it in another way.
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        const pid_t program = ::fork();
        QVERIFY(program >= 0);
        // This branch is the program that will be killed. It starts the child through the helper,
        // reports its number and waits. If it is ever woken, it leaves by _exit, which skips the
        // exit handlers copied from the test process.
        if (program == 0) {
            ::close(fds[0]);
            QProcess child;
            PrivateFiles::RestrictChild(child);
            // The sleep is much longer than the 5 seconds allowed below, so its end within that
            // time comes from the helper and not from the command finishing.
            child.start("sleep", {"120"});
            // A child that did not start is reported as 0, which the test refuses below.
            const qint64 pid = child.waitForStarted() ? child.processId() : 0;
            (void)!::write(fds[1], &pid, sizeof pid);
            ::pause();
            ::_exit(0);
        }
        ::close(fds[1]);
        qint64 child = 0;
        // The test has closed its own writing end, so the read returns short if the program dies
        // before it reports, instead of waiting for ever. SIGKILL then cannot be caught, so no
        // code of the program gets to end the child.
        const bool read = ::read(fds[0], &child, sizeof child) == ssize_t(sizeof child);
        ::close(fds[0]);
        ::kill(program, SIGKILL);
        ::waitpid(program, nullptr, 0);
        QVERIFY(read && child > 0);
        // Gone, or a zombie nobody has reaped yet.
        auto running = [child] {
            QFile stat(QString("/proc/%1/stat").arg(child));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            // The state letter is the first one after the closing bracket of the command name. The
            // split is at the last bracket because the name may hold brackets itself: "4711
            // (sleep) S 1" gives "S", and "Z" marks a zombie.
            return QString::fromLatin1(stat.readAll()).section(')', -1).trimmed().at(0) != QLatin1Char('Z');
        };
        // The child ends shortly after its parent, not at the same instant, so the state is polled
        // for up to 5 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!running(), 5000);
        if (running())
            ::kill(pid_t(child), SIGKILL);
    }

    // The helper every writer of a database copy uses: mode 0600 under any umask, no pipes or links.
    void privateFiles()
    {
        QVERIFY(QDir().mkpath(m_dir.filePath("kopie")));
        // A umask of 0 takes no permission bits away, so the mode 0600 found later must come from
        // the helper. The old umask is put back before the first check on the result.
        const mode_t umaskBefore = ::umask(0);
        const QString path = m_dir.filePath("kopie/wlasny.bak");
        QFile::remove(path);
        {
            QFile open(path);
            // The file exists beforehand and is open to others, which shows that the helper
            // narrows an existing file too and does not rely on the mode given at creation.
            QVERIFY(open.open(QIODevice::WriteOnly));
            QVERIFY(open.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
        }
        QFile out(path);
        QString error;
        const bool opened = PrivateFiles::OpenForWriting(out, &error);
        ::umask(umaskBefore);
        QVERIFY2(opened, qPrintable(error));
        QCOMPARE(out.write("dane"), qint64(4));
        out.close();
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));

        const QString fifo = m_dir.filePath("kopie/potok.bak");
        // Opening a named pipe for writing normally blocks until somebody reads from it, so a
        // helper that opened it without looking would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!PrivateFiles::Prepare(fifo, &error)); // refused at once, without waiting for a reader
        // On Unix this makes a symbolic link. Its target is an ordinary file that already has mode
        // 0600, so the refusal is for the link itself.
        QVERIFY(QFile::link(path, m_dir.filePath("kopie/dowiazanie.bak")));
        QVERIFY(!PrivateFiles::Prepare(m_dir.filePath("kopie/dowiazanie.bak"), &error));

        // A file a library wrote on its own is tightened afterwards.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        QVERIFY(PrivateFiles::Restrict(path));
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        // The pipe already has mode 0600, so it is refused for what it is and not for its
        // permissions.
        QVERIFY(!PrivateFiles::Restrict(fifo));
    }
};

// Makes the application object that the dialogs and message boxes need and runs the slots in the
// order they are declared, those with a _data partner once for each row. The shared database's
// contents rely on that order.
QTEST_MAIN(TestVersion)
#include "tst_checks_version.moc"
