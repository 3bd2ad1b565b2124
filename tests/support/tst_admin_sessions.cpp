/*
 * Checks that TestDb's superuser helpers reuse sessions without letting one statement's leftovers
 * reach the next. The server process id shows whether a session was reused, and probe queries show
 * what state a statement met. Work that must stay apart from the kept sessions goes through
 * OnSide, on a connection the case owns. initTestCase makes the role, sequence and function the
 * cases rely on, and cleanupTestCase also clears a server setting and a login that a case stopped
 * half-way may leave.
 */
#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "tests/support/TestDb.h"

#include <QTemporaryDir>
#include <QtTest>

#include <thread>

// The superuser's statements of the tests share lasting sessions; each must still meet a session as a new
// one would be, whatever the statement before it left behind.
class TestAdminSessions : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;

    // The server process id stands for the session: two equal results mean both statements ran on
    // the same one. An empty result means the statement failed.
    static QString Pid() { return TestDb::AdminScalar(QStringLiteral("SELECT pg_backend_pid()")); }

    // A statement on a session of the superuser's outside the helpers, opened at the first statement.
    static bool OnSide(CSQLConnection& side, const QString& sql, QString* value = nullptr)
    {
        if (!side.m_connected) {
            side.SetDSN(TestDb::ConnectionString(QStringLiteral("postgres")));
            if (!side.Open())
                return false;
        }
        CSQLQuery q;
        q.SetConnection(&side);
        if (value)
            return q.ExecScalarString(*value, sql);
        const bool ran = q.Execute(sql);
        q.Close();
        return ran;
    }

private slots:
    void initTestCase()
    {
        // Set before the first connection, so that data paths taken from XDG_DATA_HOME fall inside
        // the temporary directory.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        QDir().mkpath(m_home.path() + "/Korfin/VEY Lumetra/LOG");
        // CREATE ROLE has no IF NOT EXISTS form, hence the block: roles belong to the whole
        // cluster, and this one may remain from an earlier run.
        QVERIFY(TestDb::AdminExec(QStringLiteral(
            "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vey_admin_sessions') THEN "
            "CREATE ROLE vey_admin_sessions NOLOGIN; END IF; END$$")));
        // What a session's sequences gave it last: nothing in a new session.
        QVERIFY(TestDb::AdminExec(QStringLiteral(
            "CREATE SEQUENCE IF NOT EXISTS vey_admin_sessions_seq; "
            "CREATE OR REPLACE FUNCTION vey_admin_sessions_last() RETURNS text LANGUAGE plpgsql AS $f$ BEGIN "
            "RETURN lastval()::text; EXCEPTION WHEN object_not_in_prerequisite_state THEN RETURN 'none'; END $f$")));
    }

    void cleanupTestCase()
    {
        // Does nothing after a good run; it matters when settingsOfNewSessionsAreMet stopped
        // between its ALTER and its RESET, as the setting is stored in the server and would
        // outlast the program.
        TestDb::AdminExec(QStringLiteral("ALTER ROLE CURRENT_USER IN DATABASE postgres RESET geqo_threshold"));
        TestDb::AdminExec(QStringLiteral("DROP ROLE IF EXISTS vey_admin_sessions_su"));
        TestDb::AdminExec(QStringLiteral(
            "DROP FUNCTION IF EXISTS vey_admin_sessions_last(); DROP SEQUENCE IF EXISTS vey_admin_sessions_seq"));
    }

    void sessionIsKept()
    {
        const QString pid = Pid();
        QVERIFY(!pid.isEmpty());
        QVERIFY(TestDb::AdminExec(QStringLiteral("SELECT 1")));
        QCOMPARE(Pid(), pid);
        // A statement that fails leaves its session as it was.
        QString error;
        // The error leaves the link whole and the state unchanged, so GiveBackAdminSession keeps
        // the session and the process id stays the same.
        QVERIFY(!TestDb::AdminExec(QStringLiteral("SELECT 1 / 0"), &error));
        QVERIFY2(error.contains(QStringLiteral("division by zero")), qPrintable(error));
        QCOMPARE(Pid(), pid);
    }

    // Each row pairs a statement that alters its session with a probe whose result would show the
    // alteration. A probe must give a non-empty value on an untouched session, or the check on
    // fresh fails.
    void changedSessionIsNotKept_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("probe");
        QTest::newRow("role") << "SET ROLE vey_admin_sessions" << "SELECT current_user";
        QTest::newRow("role with another statement") << "SET ROLE vey_admin_sessions; SELECT 1" << "SELECT current_user";
        QTest::newRow("session authorization") << "SET SESSION AUTHORIZATION vey_admin_sessions" << "SELECT session_user";
        QTest::newRow("setting") << "SET search_path TO pg_temp" << "SHOW search_path";
        QTest::newRow("replication role") << "SET session_replication_role = replica" << "SHOW session_replication_role";
        // The prefix keeps the probe non-empty even where application_name is empty.
        QTest::newRow("setting by function") << "SELECT set_config('application_name', 'changed', false)"
                                             << "SELECT 'name: ' || current_setting('application_name')";
        // The state string holds values beside names, so a setting that already came from the
        // client still shows when its value alone changes.
        QTest::newRow("setting already set") << "SET standard_conforming_strings TO off" << "SHOW standard_conforming_strings";
        // now() is fixed at the start of the transaction, so inside one left open it falls behind
        // statement_timestamp() and the probe turns false.
        QTest::newRow("open transaction") << "BEGIN" << "SELECT now() = statement_timestamp()";
        QTest::newRow("temporary table") << "CREATE TEMP TABLE admin_left (x int)"
                                         << "SELECT count(*) FROM pg_class WHERE relname = 'admin_left'";
        QTest::newRow("temporary function") << "CREATE FUNCTION pg_temp.admin_left() RETURNS int LANGUAGE sql AS 'SELECT 1'"
                                            << "SELECT count(*) FROM pg_proc WHERE proname = 'admin_left'";
        QTest::newRow("advisory lock") << "SELECT pg_advisory_lock(913)"
                                       << "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 913";
        QTest::newRow("listening") << "LISTEN admin_left" << "SELECT count(*) FROM pg_listening_channels()";
        QTest::newRow("prepared statement") << "PREPARE admin_left AS SELECT 1"
                                            << "SELECT count(*) FROM pg_prepared_statements WHERE name = 'admin_left'";
        // WITH HOLD lets the cursor outlive the statement's own transaction; without it, DECLARE
        // outside a transaction block is an error.
        QTest::newRow("cursor") << "DECLARE admin_left CURSOR WITH HOLD FOR SELECT 1"
                                << "SELECT count(*) FROM pg_cursors WHERE name = 'admin_left'";
        // The state string does not cover this one: DISCARD SEQUENCES wipes it when the session is
        // given back, so the session itself may be kept.
        QTest::newRow("sequence used") << "SELECT nextval('vey_admin_sessions_seq')" << "SELECT vey_admin_sessions_last()";
        QTest::newRow("library loaded") << "LOAD 'auto_explain'"
                                        << "SELECT count(*) FROM pg_settings WHERE starts_with(name, 'auto_explain.')";
        // current_setting with true gives null for an unknown name, read here as 'none'. After a
        // committed SET LOCAL the name stays known with an empty value, which differs from 'none'
        // and so would be noticed.
        const QString custom = QStringLiteral("SELECT coalesce(current_setting('vey.admin_left', true), 'none')");
        QTest::newRow("custom setting") << "SET vey.admin_left = 'x'" << custom;
        QTest::newRow("custom setting of the session") << "SET SESSION \"vey\".admin_left TO 'x'" << custom;
        QTest::newRow("custom setting for the transaction") << "BEGIN; SET LOCAL vey.admin_left = 'x'; COMMIT" << custom;
        QTest::newRow("custom setting by function") << "SELECT set_config('vey.admin_left', 'x', false)" << custom;
        QTest::newRow("custom setting in a block") << "DO $$BEGIN EXECUTE 'SET vey.admin_left = 1'; END$$" << custom;
    }
    void changedSessionIsNotKept()
    {
        QFETCH(QString, change);
        QFETCH(QString, probe);
        // Read before the change, as the value to return to. Sessions are taken from the end of
        // the idle list, where they are also put back, so a changed session wrongly kept would be
        // the one the probe meets.
        const QString fresh = TestDb::AdminScalar(probe);
        QVERIFY(!fresh.isEmpty());
        QVERIFY(TestDb::AdminExec(change));
        // The lock and the temporary table of a closed session go with it, a moment later.
        QTRY_COMPARE(TestDb::AdminScalar(probe), fresh);
    }

    // The settings the server gives a new session of the role (or of all roles) on the database, changed
    // by a statement of the helpers or by any other session: the next statement meets them.
    void settingsOfNewSessionsAreMet_data()
    {
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("by the helpers") << false;
        QTest::newRow("by another session") << true;
    }
    void settingsOfNewSessionsAreMet()
    {
        QFETCH(bool, elsewhere);
        const QString probe = QStringLiteral("SHOW geqo_threshold");
        const QString before = TestDb::AdminScalar(probe);
        QVERIFY(!before.isEmpty());
        // A value sure to differ from the present one: with 12 in force, the change sets 13.
        const QString after = QString::number(before.toInt() + 1);
        const QString change = QStringLiteral("ALTER ROLE CURRENT_USER IN DATABASE postgres SET geqo_threshold = %1").arg(after);
        // The two ways reach different checks: a change through the helpers is noticed when its
        // session is given back, one from elsewhere when the kept session is next taken.
        if (elsewhere) {
            CSQLConnection other;
            QVERIFY(OnSide(other, change));
        } else {
            QVERIFY(TestDb::AdminExec(change));
        }
        // Compared only after the RESET, so that a wrong value does not end the case with the
        // setting still stored.
        const QString met = TestDb::AdminScalar(probe);
        QVERIFY(TestDb::AdminExec(QStringLiteral("ALTER ROLE CURRENT_USER IN DATABASE postgres RESET geqo_threshold")));
        QCOMPARE(met, after);
        QCOMPARE(TestDb::AdminScalar(probe), before);
    }

    // The login the environment names when the statement runs is the one it runs as.
    void loginOfTheEnvironment()
    {
        QVERIFY(TestDb::AdminExec(QStringLiteral(
            "DROP ROLE IF EXISTS vey_admin_sessions_su; CREATE ROLE vey_admin_sessions_su LOGIN SUPERUSER PASSWORD 'Su-haslo-1'")));
        const QString user = TestDb::AdminScalar(QStringLiteral("SELECT session_user"));
        QVERIFY(!user.isEmpty());
        const QByteArray savedUser = qgetenv("PGUSER");
        const QByteArray savedPassword = qgetenv("PGPASSWORD");
        qputenv("PGUSER", "vey_admin_sessions_su");
        qputenv("PGPASSWORD", "Su-haslo-1");
        // ConnectionString reads the environment at each call, so the kept session's dsn no longer
        // matches and TakeAdminSession opens a new one. The variables are put back before the
        // comparison, which may leave the function.
        const QString other = TestDb::AdminScalar(QStringLiteral("SELECT session_user"));
        qputenv("PGUSER", savedUser);
        qputenv("PGPASSWORD", savedPassword);
        QCOMPARE(other, QStringLiteral("vey_admin_sessions_su"));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT session_user")), user);
        QVERIFY(TestDb::AdminExec(QStringLiteral("DROP ROLE vey_admin_sessions_su")));
    }

    // A statement whose session ended under it may have done its work: it is not run again.
    void statementNotRunTwice()
    {
        const QString first = TestDb::AdminScalar(QStringLiteral("SELECT nextval('vey_admin_sessions_seq')"));
        QVERIFY(!first.isEmpty());
        // On the kept session of the statement before.
        QString error;
        // nextval is not undone when its session dies, so the sequence counts the runs: if first
        // was 5, one run leaves last_value at 6 and a second would leave 7.
        QVERIFY(!TestDb::AdminExec(
            QStringLiteral("SELECT nextval('vey_admin_sessions_seq'), pg_terminate_backend(pg_backend_pid())"), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT last_value FROM vey_admin_sessions_seq")),
                 QString::number(first.toLongLong() + 1));
    }

    // A kept session that was put out meanwhile: the next statement runs on a new one.
    void sessionPutOutMeanwhile()
    {
        const QString pid = Pid();
        QVERIFY(!pid.isEmpty());
        CSQLConnection other;
        QString ended;
        // Sent from a side session, since the helpers would take the very session to be ended. The
        // timeout, in milliseconds, makes the call wait until the process is gone; a true result
        // reads as 1.
        QVERIFY(OnSide(other, QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(pid), &ended));
        QCOMPARE(ended, QStringLiteral("1"));
        // The state query fails on the dead session and gives an empty string, so the session is
        // dropped before the statement is sent and the call succeeds.
        QVERIFY(TestDb::AdminExec(QStringLiteral("SELECT 1")));
        const QString after = Pid();
        QVERIFY(!after.isEmpty());
        QVERIFY(after != pid);
    }

    // A statement that waits keeps no other statement waiting: each runs on a session of its own.
    void waitingStatementBesideAnother()
    {
        CSQLConnection holder;
        QVERIFY(OnSide(holder, QStringLiteral("SELECT pg_advisory_lock(914)")));
        bool waited = false;
        // The transaction-level lock goes when the statement ends, so the waiter's session has no
        // lock left when its state is checked.
        std::thread waiter([&] { waited = TestDb::AdminExec(QStringLiteral("SELECT pg_advisory_xact_lock(914)")); });
        // Proves two things: the waiter is really blocked, and this statement gets through
        // meanwhile, as g_adminMutex guards just the idle list and is not held while a statement
        // runs.
        QTRY_COMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' "
                                                         "AND objid = 914 AND NOT granted")),
                     QStringLiteral("1"));
        // The result is checked after join(): a failed QVERIFY returns, and destroying a thread
        // not yet joined ends the program. Joining first also makes waited ready to read.
        const bool unlocked = OnSide(holder, QStringLiteral("SELECT pg_advisory_unlock(914)"));
        waiter.join();
        QVERIFY(unlocked);
        QVERIFY(waited);
    }
};

QTEST_GUILESS_MAIN(TestAdminSessions)
#include "tst_admin_sessions.moc"
