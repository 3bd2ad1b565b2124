// The backup age, first as a rule over given dates and a given clock, then over the history rows of a real
// database with the start-up's reaction on the server machine and on a client; and the database state an
// interrupted archiving leaves, repaired on the server machine and refused on a client.
#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "app/startup/CBackupAge.h"
#include "app/startup/CStartupChecks.h"
#include "app/startup/CVEY2000App.h"
#include "CheckServicesStub.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Fixes the moment that the tests take as the present, so that ages in days come out the same on
// whatever day they run. The rule is checked on bare dates first; then the start-up checks run on
// a fresh database per data row, with a stub recording the calls to the reminder and the backup
// wizard, and a message box double collecting the texts. The checks work on the application's
// global main connection, which is pointed at each new database and closed again before that
// database goes away.
const QDateTime kNow(QDate(2026, 3, 16), QTime(10, 0, 0));

// Goes back whole days first and then hours, so Ago(7, 23) is 8 March 2026, 11:00, one hour short
// of eight days before kNow.
QDateTime Ago(int days, int hours = 0)
{
    return kNow.addDays(-days).addSecs(-3600 * hours);
}

} // namespace

class TestBackupAge : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    QString logText() const
    {
        QFile f(VeyPaths::LogFolder() + "/vey.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Prepares an application object for one data row: the machine's role, the fixed clock, and
    // the global connection moved to the row's database. The connection may still be open on an
    // earlier database, so it is closed before its DSN changes. Call it after the database has
    // been brought into the state under test, because settings made with ALTER DATABASE reach only
    // sessions opened later.
    void connect(CVEY2000App& app, TestDb::Fresh& db, bool server)
    {
        app.m_settings.m_bServerMachine = server ? 1 : 0;
        CStartupChecks::Of(app).m_clock = [] { return kNow; };
        CSQLConnection& c = VeyApp().m_mainConnection;
        c.Close();
        c.SetDSN(db.connectionString());
        QVERIFY(c.Open());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The environment is set before the working folders are created, so that the folders and
        // the log read by logText lie in the temporary directory.
        qputenv("XDG_DATA_HOME", m_dir.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
        QVERIFY(VeyPaths::CreateWorkingFolders());
        VeyApp().SetProfilePath(m_dir.filePath("config/VEYLumetra.ini"));
    }

    void cleanupTestCase() { VeyApp().m_mainConnection.Close(); }

    void rule_data()
    {
        QTest::addColumn<QDateTime>("backup");
        QTest::addColumn<QDateTime>("restore");
        QTest::addColumn<QDateTime>("created");
        // Expected result of Classify with its last argument false, as at start-up; the "today"
        // column holds the result with true, which asks only whether a full day has passed.
        QTest::addColumn<int>("startup");
        QTest::addColumn<int>("today");

        const QDateTime none;
        // The start-up limits count completed days: up to 7 gives 0, 8 to 14 gives 1, and from 15
        // on it is 2. The rows sit on both sides of each limit, so 7 days and 23 hours still gives
        // 0 while 8 days gives 1.
        QTest::newRow("backed up an hour ago") << Ago(0, 1) << none << Ago(300) << 0 << 0;
        QTest::newRow("7 days and 23 hours") << Ago(7, 23) << none << Ago(300) << 0 << 1;
        QTest::newRow("8 days") << Ago(8) << none << Ago(300) << 1 << 1;
        QTest::newRow("14 days and 23 hours") << Ago(14, 23) << none << Ago(300) << 1 << 1;
        QTest::newRow("15 days") << Ago(15) << none << Ago(300) << 2 << 1;
        // Without a backup or a restore the age runs from the creation date, under the same limits
        // but with a negative result: 10 days gives -1 and 20 days gives -2. The daily question
        // makes no such difference and answers 1.
        QTest::newRow("created 10 days ago, never backed up") << none << none << Ago(10) << -1 << 1;
        QTest::newRow("created 20 days ago, never backed up") << none << none << Ago(20) << -2 << 1;
        QTest::newRow("created yesterday") << none << none << Ago(1) << 0 << 1;
        // The later of backup and restore counts. Here the restore of yesterday outweighs a backup
        // 60 days old; in the next row the backup 9 days ago outweighs the older restore and gives
        // 1.
        QTest::newRow("restored yesterday from an old backup") << Ago(60) << Ago(1) << Ago(300) << 0 << 1;
        QTest::newRow("restored long ago, backed up since") << Ago(9) << Ago(30) << Ago(300) << 1 << 1;
        QTest::newRow("23 hours ago") << Ago(0, 23) << none << Ago(300) << 0 << 0;
        // A missing creation date makes the whole history unusable, even though the backup of
        // yesterday would give 0 by itself.
        QTest::newRow("creation unknown") << Ago(1) << none << none << -3 << -3;
    }

    void rule()
    {
        QFETCH(QDateTime, backup);
        QFETCH(QDateTime, restore);
        QFETCH(QDateTime, created);
        QFETCH(int, startup);
        QFETCH(int, today);
        CBackupAge::History h;
        h.read = true;
        h.lastBackup = backup;
        h.lastRestore = restore;
        h.created = created;
        QCOMPARE(CBackupAge::Classify(h, kNow, false), startup);
        QCOMPARE(CBackupAge::Classify(h, kNow, true), today);
        // The same dates with the read flag off must give -3: a history that could not be read is
        // not judged by its dates.
        h.read = false;
        QCOMPARE(CBackupAge::Classify(h, kNow, false), -3);
    }

    void startupReaction_data()
    {
        // The letter is the stored BH_TYPE: C for creation, D for a backup, R for a restore. The
        // word DROP stands for removing the table.
        QTest::addColumn<QStringList>("history"); // type:days ago
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("wizardWorks");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("calls");

        // Result 0 lets the program start and -1 ends it. The lists give the exact message texts
        // and the service calls, in order; an empty list means that nothing may be shown or
        // called.
        QTest::newRow("recent") << QStringList{"C:300", "D:3"} << false << false << 0 << QStringList() << QStringList();
        QTest::newRow("reminder") << QStringList{"C:300", "D:9"} << false << false << 0 << QStringList()
                                  << QStringList{"reminder"};
        // Ten days without a first backup is class -1, which leads to the same reminder as an
        // ageing backup and does not stop the start.
        QTest::newRow("young database never backed up")
            << QStringList{"C:10"} << true << false << 0 << QStringList() << QStringList{"reminder"};
        const QString overdueClient = "UWAGA! Ostatnią archiwizację wykonano ponad dwa tygodnie temu!\r\nProszę "
                                      "przeprowadzić archiwizację bazy na serwerze!\r\nProgram zakończy działanie!";
        // At 20 days a client can only refuse to start, as the backup has to be made on the
        // server; the wizard must not be called.
        QTest::newRow("overdue on a client")
            << QStringList{"C:300", "D:20"} << false << false << -1 << QStringList{overdueClient} << QStringList();
        QTest::newRow("never backed up on a client")
            << QStringList{"C:20"} << false << false << -1
            << QStringList{"UWAGA! Archiwizacja tej bazy nie została jeszcze przeprowadzona!\r\nProszę przeprowadzić "
                           "archiwizację bazy!\r\nProgram zakończy działanie!"}
            << QStringList();
        const QString overdueServer =
            "UWAGA! Ostatnią archiwizację wykonano ponad dwa tygodnie temu!\r\nUruchomi się kreator składowania bazy!";
        // On the server the same age opens the wizard after the warning, and its outcome decides:
        // success lets the start go on, failure adds a second message and ends the program.
        QTest::newRow("overdue on the server, backed up now")
            << QStringList{"C:300", "D:20"} << true << true << 0 << QStringList{overdueServer} << QStringList{"backup"};
        QTest::newRow("never backed up on the server, wizard failed")
            << QStringList{"C:20"} << true << false << -1
            << QStringList{"UWAGA! Archiwizację bazy jeszcze nie była przeprowadzana!\r\nUruchomi się kreator skladowania "
                           "bazy!",
                           "Tworzenie archiwizacji danych nie powiodło się!\r\nProszę przeprowadzić archiwizację bazy "
                           "przed lub w trakcie następnego uruchomienia programu.\r\nProgram zakończy działanie!"}
            << QStringList{"backup"};
        QTest::newRow("restored yesterday") << QStringList{"C:300", "D:60", "R:1"} << false << false << 0
                                            << QStringList() << QStringList();
        // A history that cannot be read is reported but does not block the start, unlike an
        // overdue backup.
        QTest::newRow("history unreadable") << QStringList{"DROP"} << false << false << 0
                                            << QStringList{"Błąd podczas weryfikacji daty archiwizacji bazy!"}
                                            << QStringList();
    }

    void startupReaction()
    {
        QFETCH(QStringList, history);
        QFETCH(bool, server);
        QFETCH(bool, wizardWorks);
        QFETCH(int, result);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, calls);

        TestDb::Fresh db(TestDb::Kind::Main, "checks_age");
        QVERIFY(db.ok());
        // Only the rows listed in the data row may count, so whatever history the new database
        // brings is removed first.
        QVERIFY(db.exec("DELETE FROM BACKUP_HISTORY"));
        for (const QString& row : history) {
            if (row == "DROP") {
                QVERIFY(db.exec("DROP TABLE BACKUP_HISTORY"));
                continue;
            }
            // Dates are counted back from kNow, the same moment the clock returns: "D:9" becomes
            // type D at 2026-03-07 10:00:00.
            const QString at = kNow.addDays(-row.mid(2).toInt()).toString("yyyy-MM-dd HH:mm:ss");
            // The rows carry a database name other than the real one and must still count; if they
            // were skipped, the creation date would be unknown and the result different.
            QVERIFY(db.exec(QString("INSERT INTO BACKUP_HISTORY (BH_DATABASE, BH_FINISH, BH_TYPE) VALUES "
                                    "('inna_nazwa', '%1', '%2')")
                                .arg(at, row.left(1))));
        }
        CheckServicesStub services;
        services.backupWorks = wizardWorks;
        TestMessageBoxes boxes;
        CVEY2000App app;
        connect(app, db, server);
        // These values are set only to be found again in the parameters handed to the wizard,
        // which are compared below.
        app.m_sqlUser = "ktos";
        app.m_sqlPassword = "haslo";
        app.m_mainDbName = db.name();
        app.m_dbVersionBeforeUpgrade = 227;

        QCOMPARE(app.CheckBackupAge(), result);
        QCOMPARE(boxes.texts(), messages);
        QCOMPARE(services.calls, calls);
        if (calls.contains("backup")) {
            QCOMPARE(services.lastParams.databaseName, db.name());
            QCOMPARE(services.lastParams.sqlUser, QString("ktos"));
            QCOMPARE(services.lastParams.sqlPassword, QString("haslo"));
            QCOMPARE(services.lastParams.dataSource, QString("VEY2000"));
            QCOMPARE(services.lastParams.programVersion, 1600);
            QCOMPARE(services.lastParams.schemaVersion, 227);
            QVERIFY(services.lastParams.tempFolder.endsWith("/TEMP/"));
            // The connection was closed for the wizard and is open again.
            QVERIFY(VeyApp().m_mainConnection.IsConnected());
        }
        // The global connection outlives this function while the database object does not, so it
        // is closed here.
        VeyApp().m_mainConnection.Close();
    }

    void databaseState_data()
    {
        // The text is the tail of an ALTER DATABASE statement: one variant makes new sessions
        // read-only by default, the other allows a single connection.
        QTest::addColumn<QString>("state"); // the archiving's leftover
        QTest::addColumn<bool>("server");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logLine");

        const QString serverWarning = "Baza nie została prawidłowo zamknięta podczas ostatniej operacji archiwizacji.";
        const QString clientError = "Baza nie została prawidłowo zamknięta podczas operacji archiwizacji\n\nUruchom program "
                                    "'VEY Lumetra' na serwerze w celu prawidłowego zamknięcia bazy.";
        QTest::newRow("normal") << "" << false << 0 << "" << "";
        QTest::newRow("read only on a client") << "SET default_transaction_read_only = on" << false << -4 << clientError
                                               << "Client::Baza nie została prawidłowo zamknięta po archiwizacji.";
        QTest::newRow("single user on a client") << "CONNECTION LIMIT 1" << false << -4 << clientError
                                                 << "Client::Baza nie została prawidłowo zamknięta po archiwizacji.";
        QTest::newRow("read only on the server") << "SET default_transaction_read_only = on" << true << 0
                                                 << serverWarning
                                                 << "[VEYserver]startup: przełączono bazę w tryb 'ReadWrite'.";
        QTest::newRow("single user on the server") << "CONNECTION LIMIT 1" << true << 0 << serverWarning
                                                   << "[VEYserver]startup: przełączono bazę w tryb 'MultiUser'.";
    }

    void databaseState()
    {
        QFETCH(QString, state);
        QFETCH(bool, server);
        QFETCH(int, result);
        QFETCH(QString, message);
        QFETCH(QString, logLine);

        TestDb::Fresh db(TestDb::Kind::Main, "checks_state");
        QVERIFY(db.ok());
        // The test's own session has to go first; under a limit of one connection it could take
        // the only place that connect() needs.
        db.connection().Close();
        if (!state.isEmpty())
            QVERIFY(TestDb::AdminExec(QString("ALTER DATABASE \"%1\" %2").arg(db.name(), state)));
        TestMessageBoxes boxes;
        CVEY2000App app;
        connect(app, db, server);

        QCOMPARE(app.CheckDatabaseState(), result);
        QCOMPARE(boxes.count(), message.isEmpty() ? 0 : 1);
        // Only the beginning is compared, so the rows need not repeat the whole message.
        if (!message.isEmpty())
            QVERIFY2(boxes.texts().first().startsWith(message), qPrintable(boxes.texts().first()));
        if (!logLine.isEmpty())
            QVERIFY2(logText().contains("|" + logLine), qPrintable(logLine));

        // The setting is read from the PostgreSQL catalogue through the admin connection, so the
        // check sees what is stored for the database and not what the application's session
        // believes. It is kept there as a "name=value" text in an array, and the count is 0 once
        // it has been reset.
        const QString readOnly = TestDb::AdminScalar(
            QString("SELECT count(*) FROM pg_db_role_setting s JOIN pg_database d ON d.oid = s.setdatabase "
                    "WHERE d.datname = '%1' AND 'default_transaction_read_only=on' = ANY (s.setconfig)")
                .arg(db.name()));
        const QString limit = TestDb::AdminScalar(QString("SELECT datconnlimit FROM pg_database WHERE datname = '%1'").arg(db.name()));
        if (server || state.isEmpty()) {
            QCOMPARE(readOnly, QString("0"));
            // PostgreSQL stores -1 for a database without a connection limit.
            QCOMPARE(limit, QString("-1"));
            // This session writes again at once.
            QVERIFY(app.CheckDatabaseState() == 0);
            CSQLQuery q;
            q.SetConnection(&VeyApp().m_mainConnection);
            // The session was opened while the read-only default was in force, and resetting that
            // default affects only later sessions. A successful update shows that the check also
            // made the current connection writable.
            QVERIFY(q.Execute("UPDATE PARAM SET PAR_CHR = 'zapis' WHERE PAR_ID = 45"));
        } else {
            // A client changes nothing.
            QCOMPARE(readOnly, state.contains("read_only") ? QString("1") : QString("0"));
            QCOMPARE(limit, state.contains("LIMIT") ? QString("1") : QString("-1"));
        }
        VeyApp().m_mainConnection.Close();
    }
};

QTEST_MAIN(TestBackupAge)
#include "tst_checks_backupage.moc"
