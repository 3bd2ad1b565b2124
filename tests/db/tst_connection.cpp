#include "db/CSQLQuery.h"
#include "db/OdbcCalls.h"
#include "db/StatementRollback.h"
#include "db/TransactionMark.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QTemporaryDir>
#include <QtTest>

class TestConnection : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    QTemporaryDir m_odbc;
    std::unique_ptr<TestDb::Fresh> m_dsnDb;

private slots:
    void initTestCase()
    {
        QVERIFY(TestDb::ClusterConfigured());
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        QDir().mkpath(m_home.path() + "/Korfin/VEY Lumetra/LOG");
        // The driver manager reads its data sources once per process: set them up before any connect.
        QVERIFY(TestDb::WriteOdbcIni(m_odbc.path(), {}));
        qputenv("ODBCSYSINI", m_odbc.path().toUtf8());
        m_dsnDb = std::make_unique<TestDb::Fresh>(TestDb::Kind::Empty);
        QVERIFY(TestDb::WriteOdbcIni(m_odbc.path(), {{"VEY_TEST_DSN", m_dsnDb->name()}}));
    }
    void cleanupTestCase() { m_dsnDb.reset(); }

    // The tests' template databases take no session: a copy of a template fails while anyone is on it, so
    // a session there, however short, would fail other tests' copies.
    void templatesTakeNoSession()
    {
        const QStringList templates =
            TestDb::AdminScalar(QStringLiteral("SELECT string_agg(datname, ',') FROM pg_database WHERE datistemplate "
                                               "AND datname NOT IN ('template0', 'template1')"))
                .split(QLatin1Char(','), Qt::SkipEmptyParts);
        QVERIFY(!templates.isEmpty());
        for (const QString& name : templates) {
            CSQLConnection c;
            c.SetDSN(TestDb::ConnectionString(name));
            QVERIFY2(!c.Open(), qPrintable(name));
            QVERIFY2(c.m_lastConnectMessage.contains(QStringLiteral("is not currently accepting connections")),
                     qPrintable(c.m_lastConnectMessage));
        }
    }

    void connectFailures_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("dsnFound");
        // Never a template: a session there, however short, fails the copies other tests make of it.
        const QString db = m_dsnDb->name();
        QTest::newRow("missing data source") << "VEY_NO_SUCH_DSN" << "postgres" << "x" << "IM002" << 0;
        QTest::newRow("Driver= later in the text is a data source name")
            << " Driver={PostgreSQL Unicode}" << "postgres" << "x" << "IM002" << 0;
        QTest::newRow("wrong password") << TestDb::ConnectionString(db, "postgres", "wrong") << "" << "" << "28000" << 1;
        QTest::newRow("unknown login") << TestDb::ConnectionString(db, "nobody_here", "x") << "" << "" << "28000" << 1;
        QString refused = TestDb::ConnectionString(db);
        refused.replace(QRegularExpression("Port=\\d+"), "Port=1");
        QTest::newRow("server not running") << refused << "" << "" << "08001" << 1;
    }

    void connectFailures()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, state);
        QFETCH(int, dsnFound);
        CSQLConnection c;
        c.SetDSN(dsn);
        c.SetLogin(user, password);
        QVERIFY(!c.Open());
        QCOMPARE(c.m_lastState, state);
        QCOMPARE(c.m_dsnFound, dsnFound);
        QCOMPARE(c.m_connected, 0);
        QVERIFY(c.Close());
    }

    void connectByDataSourceName()
    {
        CSQLConnection c;
        c.SetDSN("VEY_TEST_DSN");
        c.SetLogin(qEnvironmentVariable("PGUSER"), qEnvironmentVariable("PGPASSWORD"));
        QVERIFY2(c.Open(), qPrintable(c.m_lastConnectMessage));
        QVERIFY(c.Open()); // already open: no second connect
        QVERIFY(c.Close());
        QVERIFY(c.Close());
    }

    // The setup program registers a data source while the program runs: the next connect finds it.
    void dataSourceRegisteredWhileRunning()
    {
        CSQLConnection c;
        c.SetDSN("VEY_LATE_DSN");
        c.SetLogin(qEnvironmentVariable("PGUSER"), qEnvironmentVariable("PGPASSWORD"));
        QVERIFY(!c.Open());
        QCOMPARE(c.m_lastState, QString("IM002"));
        QVERIFY(TestDb::WriteOdbcIni(m_odbc.path(), {{"VEY_TEST_DSN", m_dsnDb->name()}, {"VEY_LATE_DSN", m_dsnDb->name()}}));
        QVERIFY2(c.Open(), qPrintable(c.m_lastConnectMessage));
        QCOMPARE(c.m_dsnFound, 1);
        c.Close();
        c.SetLogin(qEnvironmentVariable("PGUSER"), "wrong");
        QVERIFY(!c.Open());
        QCOMPARE(c.m_lastState, QString("28000"));
    }

    // A connect that fails, however often it is tried, keeps no handle of the driver manager.
    void failedConnectFreesItsHandles()
    {
        QString refused = TestDb::ConnectionString(m_dsnDb->name());
        refused.replace(QRegularExpression("Port=\\d+"), "Port=1");
        const int before = Odbc::LiveEnvironments();
        {
            CSQLConnection c;
            for (const QString& dsn : {refused, QString("VEY_NO_SUCH_DSN")}) {
                c.SetDSN(dsn);
                for (int i = 0; i < 3; ++i) {
                    QVERIFY(!c.Open());
                    QCOMPARE(Odbc::LiveEnvironments(), before);
                }
            }
            c.SetDSN(TestDb::ConnectionString(m_dsnDb->name()));
            QVERIFY2(c.Open(), qPrintable(c.m_lastConnectMessage));
            QCOMPARE(Odbc::LiveEnvironments(), before + 1);
            QVERIFY(c.Close());
            QCOMPARE(Odbc::LiveEnvironments(), before);
            c.SetDSN(refused);
            QVERIFY(!c.Open());
        }
        QCOMPARE(Odbc::LiveEnvironments(), before);
    }

    // Literals are read as written on every connection, also where the database's default reads
    // backslashes as escapes: a value quoted by QuoteSQL is stored and matched as itself.
    void literalsReadAsWritten_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("path") << "C:\\new\\table";
        QTest::newRow("trailing backslash") << "ends here\\";
        QTest::newRow("quotes and wildcards") << "it's 50%_off \\%\\_";
        QTest::newRow("escaped quote") << "\\' OR 1=1 --";
    }

    void literalsReadAsWritten()
    {
        QFETCH(QString, value);
        TestDb::Fresh db(TestDb::Kind::Empty);
        QVERIFY(db.ok());
        QVERIFY(TestDb::AdminExec(QString("ALTER DATABASE \"%1\" SET standard_conforming_strings = off").arg(db.name())));
        QVERIFY(db.exec("CREATE TABLE lit (id int, v text)"));

        CSQLQuery q;
        q.SetConnection(&db.connection());
        QVERIFY(q.Execute(QString("INSERT INTO lit VALUES (1, '%1'), (2, '%2')")
                              .arg(QuoteSQL(value, true), QuoteSQL(QString(value).replace('_', 'X').replace('%', 'Y').replace('\\', '/'), true))));
        QCOMPARE(db.scalar("SELECT v FROM lit WHERE id = 1"), value);
        QCOMPARE(db.scalar(QString("SELECT count(*) FROM lit WHERE v = '%1'").arg(QuoteSQL(value, true))), QString("1"));
        QCOMPARE(db.scalar(QString("SELECT string_agg(id::text, ',') FROM lit WHERE v LIKE '%1'").arg(QuoteSQL(value, false))),
                 QString("1"));
        QCOMPARE(db.scalar(QString("SELECT count(*) FROM lit WHERE v LIKE '%%1%'").arg(QuoteSQL(value, false))), QString("1"));
        QCOMPARE(db.scalar("SHOW standard_conforming_strings"), QString("on"));
    }

    // Guards against two workstations changing one row at once rely on each statement seeing what others
    // committed before it: every connection works at READ COMMITTED, whatever the database's default.
    void transactionsReadCommitted()
    {
        TestDb::Fresh db(TestDb::Kind::Empty);
        QVERIFY(db.ok());
        QVERIFY(TestDb::AdminExec(QString("ALTER DATABASE \"%1\" SET default_transaction_isolation = 'repeatable read'").arg(db.name())));
        CSQLConnection c;
        c.SetDSN(db.connectionString());
        QVERIFY(c.Open());
        QVERIFY(c.BeginTrans());
        CSQLQuery q;
        q.SetConnection(&c);
        QString level;
        QVERIFY(q.ExecScalarString(level, "SELECT current_setting('transaction_isolation')"));
        q.Close();
        c.RollbackTrans();
        c.Close();
        QCOMPARE(level, QString("read committed"));
    }

    // The data sources' own settings: both statements of ConnSettings reach the server.
    void connectionSettingsOfTheDataSources()
    {
        QTemporaryDir dir;
        QVERIFY(TestDb::WriteOdbcIni(dir.path(), {{"VEY_SETTINGS_DSN", m_dsnDb->name()}}));
        QFile ini(dir.path() + "/odbc.ini");
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(ini.readAll());
        ini.close();
        text.replace("ConnSettings=SET client_encoding TO 'UTF8'",
                     "ConnSettings=SET client_encoding TO 'UTF8';SET standard_conforming_strings TO on;SET application_name TO 'vey_settings'");
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text.toUtf8());
        ini.close();
        const QByteArray saved = qgetenv("ODBCSYSINI");
        qputenv("ODBCSYSINI", dir.path().toUtf8());
        CSQLConnection c;
        c.SetDSN("VEY_SETTINGS_DSN");
        c.SetLogin(qEnvironmentVariable("PGUSER"), qEnvironmentVariable("PGPASSWORD"));
        const bool opened = c.Open();
        qputenv("ODBCSYSINI", saved);
        QVERIFY2(opened, qPrintable(c.m_lastConnectMessage));
        CSQLQuery q;
        q.SetConnection(&c);
        QString v;
        QVERIFY(q.ExecScalarString(v, "SELECT current_setting('client_encoding') || '/' || current_setting('application_name')"));
        QCOMPARE(v, QString("UTF8/vey_settings"));
    }

    void transactions()
    {
        TestDb::Fresh db(TestDb::Kind::Empty);
        QVERIFY(db.exec("CREATE TABLE t (id int PRIMARY KEY, v text)"));
        CSQLConnection& c = db.connection();
        CSQLQuery q;
        q.SetConnection(&c);

        QVERIFY(c.BeginTrans());
        QVERIFY(q.Execute("INSERT INTO t VALUES (1, 'a')"));
        QVERIFY(c.RollbackTrans());
        QCOMPARE(db.scalar("SELECT count(*) FROM t"), QString("0"));

        // A failed statement does not end the transaction: what came before it still commits.
        QVERIFY(c.BeginTrans());
        QVERIFY(q.Execute("INSERT INTO t VALUES (1, 'a')"));
        QVERIFY(!q.Execute("INSERT INTO t VALUES (1, 'duplicate')"));
        QVERIFY(q.Execute("INSERT INTO t VALUES (2, 'b')"));
        QVERIFY(c.CommitTrans());
        QCOMPARE(db.scalar("SELECT string_agg(v, ',' ORDER BY id) FROM t"), QString("a,b"));
    }

    // A connection whose statement rollback is set off, by connection string and by a data source whose
    // file asks for it: a failed statement leaves the transaction aborted (the next statement fails too)
    // until the connection's own savepoint is rolled back to; then the work before and after it commits.
    void withoutStatementRollback_data()
    {
        QTest::addColumn<bool>("dataSource");
        QTest::newRow("connection string") << false;
        QTest::newRow("data source") << true;
    }
    void withoutStatementRollback()
    {
        QFETCH(bool, dataSource);
        TestDb::Fresh db(TestDb::Kind::Empty);
        QVERIFY(db.exec("CREATE TABLE t (id int PRIMARY KEY, v text)"));
        QTemporaryDir dir;
        const QByteArray saved = qgetenv("ODBCSYSINI");
        CSQLConnection c;
        StatementRollback::SetOff(&c);
        if (dataSource) {
            QVERIFY(TestDb::WriteOdbcIni(dir.path(), {{"VEY_ROLLBACK_DSN", db.name()}}));
            QFile ini(dir.path() + "/odbc.ini");
            QVERIFY(ini.open(QIODevice::Append));
            ini.write("Protocol=7.4-2\n");
            ini.close();
            qputenv("ODBCSYSINI", dir.path().toUtf8());
            c.SetDSN("VEY_ROLLBACK_DSN");
            c.SetLogin(qEnvironmentVariable("PGUSER"), qEnvironmentVariable("PGPASSWORD"));
        } else {
            c.SetDSN(db.connectionString());
        }
        const bool opened = c.Open();
        qputenv("ODBCSYSINI", saved);
        QVERIFY2(opened, qPrintable(c.m_lastConnectMessage));
        CSQLQuery q;
        q.SetConnection(&c);
        QVERIFY(c.BeginTrans());
        QVERIFY(q.Execute("INSERT INTO t VALUES (1, 'a')"));
        QVERIFY(q.Execute("SAVEPOINT s"));
        QVERIFY(!q.Execute("INSERT INTO t VALUES (1, 'duplicate')"));
        QVERIFY(!q.Execute("INSERT INTO t VALUES (2, 'b')"));
        QVERIFY(!TransactionMark::Broken(&c));
        QVERIFY(q.Execute("ROLLBACK TO SAVEPOINT s"));
        QVERIFY(q.Execute("INSERT INTO t VALUES (3, 'c')"));
        QVERIFY(c.CommitTrans());
        QCOMPARE(db.scalar("SELECT string_agg(v, ',' ORDER BY id) FROM t"), QString("a,c"));
        // An aborted transaction does not commit.
        QVERIFY(c.BeginTrans());
        QVERIFY(q.Execute("INSERT INTO t VALUES (4, 'd')"));
        QVERIFY(!q.Execute("SELECT 1/0"));
        QVERIFY(!c.CommitTrans());
        QCOMPARE(db.scalar("SELECT count(*) FROM t"), QString("2"));
    }

    // A statement fails between two inserts of a transaction. The driver takes back a plain failing
    // statement alone; a failed ROLLBACK TO SAVEPOINT leaves the transaction aborted, and a statement the
    // server cannot parse (a syntax error, or a text cut short at a NUL) has the driver take back the
    // whole transaction: the commit then keeps nothing and says so, rather than end it as a rollback (or
    // keep only the second insert) and report success.
    void commitKeepsWhatReportedSuccess_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("commits");
        QTest::newRow("division by zero") << QString("SELECT 1/0") << true;
        QTest::newRow("missing savepoint") << QString("ROLLBACK TO SAVEPOINT nie_ma_takiego") << false;
        QTest::newRow("syntax error") << QString("SELEC 1") << false;
        QTest::newRow("NUL in the text") << (QString("INSERT INTO t VALUES (3, 'x") + QChar(0) + QString("')")) << false;
    }
    void commitKeepsWhatReportedSuccess()
    {
        QFETCH(QString, failing);
        QFETCH(bool, commits);
        TestDb::Fresh db(TestDb::Kind::Empty);
        QVERIFY(db.exec("CREATE TABLE t (id int PRIMARY KEY, v text)"));
        CSQLConnection& c = db.connection();
        CSQLQuery q;
        q.SetConnection(&c);
        QVERIFY(c.BeginTrans());
        QVERIFY(q.Execute("INSERT INTO t VALUES (1, 'a')"));
        QVERIFY(!q.Execute(failing));
        QCOMPARE(TransactionMark::Broken(&c), !commits);
        const bool second = q.Execute("INSERT INTO t VALUES (2, 'b')");
        QCOMPARE(c.CommitTrans(), commits);
        QVERIFY(!c.InTransaction());
        if (commits) {
            QVERIFY(second);
            QCOMPARE(db.scalar("SELECT string_agg(v, ',' ORDER BY id) FROM t"), QString("a,b"));
        } else {
            QCOMPARE(db.scalar("SELECT count(*) FROM t"), QString("0"));
        }
        // The connection goes on: the next transaction begins afresh and commits.
        if (!commits) {
            // A begin inside a transaction whose work was undone is refused: the commit still knows.
            QVERIFY(c.BeginTrans());
            QVERIFY(q.Execute("INSERT INTO t VALUES (1, 'a')"));
            QVERIFY(!q.Execute(failing));
            QVERIFY(!c.BeginTrans());
            QVERIFY(c.InTransaction());
            QVERIFY(!c.CommitTrans());
            QCOMPARE(db.scalar("SELECT count(*) FROM t"), QString("0"));
        }
        QVERIFY(c.BeginTrans());
        QVERIFY(q.Execute("INSERT INTO t VALUES (10, 'z')"));
        QVERIFY(c.CommitTrans());
        QCOMPARE(db.scalar("SELECT count(*) FROM t WHERE id = 10"), QString("1"));
    }

    // The server ends the session: the first cursor warns once, the connection remembers it, and a
    // commit on the dead link is not taken for success.
    void lostLink()
    {
        TestDb::Fresh db(TestDb::Kind::Empty);
        QVERIFY(db.exec("CREATE TABLE t (id int)"));
        CSQLConnection c;
        c.SetDSN(db.connectionString());
        QVERIFY(c.Open());
        CSQLQuery q;
        q.SetConnection(&c);
        QVERIFY(c.BeginTrans());
        QVERIFY(q.Execute("INSERT INTO t VALUES (1)"));
        QString pid;
        QVERIFY(q.ExecScalarString(pid, "SELECT pg_backend_pid()"));
        QVERIFY(TestDb::AdminExec(QString("SELECT pg_terminate_backend(%1)").arg(pid)));
        QTest::qWait(200);

        TestMessageBoxes boxes;
        QVERIFY(!q.Execute("INSERT INTO t VALUES (2)"));
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.anyContains("Wystąpił błąd połączenia z serwerem!"));
        QCOMPARE(c.m_linkLost, 1);
        QVERIFY(q.IsLinkBroken());
        QVERIFY(!q.Open());
        // A fetch on the lost link is a failure, not the end of a result.
        QVERIFY(q.FetchNextBlock() < 0);
        QVERIFY(q.FetchFailed());

        CSQLQuery second;
        second.SetConnection(&c);
        QVERIFY(!second.Execute("SELECT 1"));
        QCOMPARE(boxes.count(), 1); // one warning per connection

        QVERIFY(!c.CommitTrans());
        QCOMPARE(db.scalar("SELECT count(*) FROM t"), QString("0"));
    }

    // The link dies while no statement runs: the commit itself must not report success.
    void commitOnSilentlyLostLink()
    {
        TestDb::Fresh db(TestDb::Kind::Empty);
        QVERIFY(db.exec("CREATE TABLE t (id int)"));
        CSQLConnection c;
        c.SetDSN(db.connectionString());
        QVERIFY(c.Open());
        CSQLQuery q;
        q.SetConnection(&c);
        QVERIFY(c.BeginTrans());
        QVERIFY(q.Execute("INSERT INTO t VALUES (1)"));
        QString pid;
        QVERIFY(q.ExecScalarString(pid, "SELECT pg_backend_pid()"));
        QVERIFY(TestDb::AdminExec(QString("SELECT pg_terminate_backend(%1)").arg(pid)));
        QTest::qWait(200);
        QVERIFY(!c.CommitTrans());
        QCOMPARE(c.m_linkLost, 1);
        QCOMPARE(db.scalar("SELECT count(*) FROM t"), QString("0"));
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
