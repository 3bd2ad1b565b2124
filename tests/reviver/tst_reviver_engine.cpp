// The setup program's engine against the test cluster: its SQL layer and result codes, the creation
// of a database from the scripts, the program's logins, the data sources and the server location.
#include "db/CSQLQuery.h"
#include "db/DatabaseOwner.h"
#include "reviver/DatabaseTask.h"
#include "reviver/OdbcSetup.h"
#include "reviver/ReviverMain.h"
#include "reviver/ReviverSettings.h"
#include "ReviverTestEnv.h"
#include "reviver/SetupConnection.h"
#include "reviver/SetupLogins.h"
#include "reviver/SetupStatement.h"
#include "db/SqlStatement.h"
#include "db/VeySecret.h"

#include <QProcess>
#include <QSettings>
#include <QSysInfo>
#include <QtTest>

#include <thread>

#include <netdb.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ReviverTestEnv;

class TestReviverEngine : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_prefix;
    QStringList m_databases;
    QStringList m_roles;
    QString m_mainDb; // made from the real scripts once, used by several cases

    ProductDefaults Defaults() const
    {
        ProductDefaults d = ProductDefaults::MainRow();
        d.m_mainDsn = QStringLiteral("RVMAIN");
        d.m_opacLogin = m_prefix + QStringLiteral("_opac");
        d.m_opacPassword = QStringLiteral("Opac#Hasło1");
        return d;
    }

    int ConnectAdmin(SetupConnection& c)
    {
        c.m_appName = QStringLiteral("VEYLumetra");
        return c.Connect(QStringLiteral("RVMAIN"), QStringLiteral("postgres"), AdminPassword());
    }

    QString Log() const { return ReadFile(LogPath(m_dir)); }

    // Makes db from the scripts named base in folder through an administrator's connection of its own;
    // the creation's result.
    int CreateFromScripts(const QString& db, const QString& folder, const QString& base)
    {
        SetupConnection c;
        if (ConnectAdmin(c) != 0)
            return -999;
        DatabaseTask task;
        task.m_defaults = Defaults();
        task.SetConnection(&c);
        task.SetDatabase(db);
        DatabaseTask::SetScriptFolder(folder);
        const int rc = task.CreateOrAttachDatabase(base);
        DatabaseTask::SetScriptFolder(QString());
        return rc;
    }

    // A new folder the server's own user owns, for a tablespace; empty when it cannot be made.
    static QString ServerFolder(const passwd* pg)
    {
        QByteArray templ = QByteArrayLiteral("/tmp/rv-ts-XXXXXX");
        if (!mkdtemp(templ.data()) || chown(templ.constData(), pg->pw_uid, pg->pw_gid) != 0)
            return QString();
        return QString::fromLocal8Bit(templ);
    }

    // A script file of work's folder sql.
    static bool WriteScript(const QTemporaryDir& work, const QString& name, const QByteArray& text)
    {
        QDir(work.path()).mkpath(QStringLiteral("sql"));
        QFile f(work.path() + QStringLiteral("/sql/") + name);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }

    // Empty scripts "rvnone" in work's folder sql: only the database's placement counts.
    static bool EmptyScripts(const QTemporaryDir& work)
    {
        QDir(work.path()).mkpath(QStringLiteral("sql"));
        for (const char* name : {"/sql/rvnone.sql", "/sql/rvnone_insert_first.sql"}) {
            QFile f(work.path() + QLatin1String(name));
            if (!f.open(QIODevice::WriteOnly))
                return false;
        }
        return true;
    }

    // Makes login a user of db with full rights as the setup program does, on an administrator's session of
    // its own; times > 1 gives the rights again as later runs do. The first failing code, else 0.
    int MakeUser(const QString& db, const QString& login, const QString& password, int times = 1)
    {
        SetupConnection c;
        if (ConnectAdmin(c) != 0)
            return -999;
        SetupLogins logins;
        logins.m_defaults = Defaults();
        m_roles << Defaults().m_opacLogin;
        DatabaseTask task;
        task.m_defaults = Defaults();
        task.SetConnection(&c);
        task.SetLogins(&logins);
        task.SetDatabase(db);
        int rc = task.CreateLoginAndUser(db, login, password, QStringLiteral("15"));
        for (int i = 1; rc == 0 && i < times; ++i)
            rc = task.GrantDatabaseAccess(db, login);
        c.Disconnect();
        return rc;
    }

    // A library a server administrator owns, made afresh (dropped at the end), with a function of its own
    // that nobody else may run, as its schema has them, and what more adds; false when it cannot be made.
    bool AdministratorOwnedLibrary(const QString& db, const QString& more = QString())
    {
        m_databases << db;
        TestDb::DropDatabase(db);
        if (!TestDb::AdminExec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0").arg(db)))
            return false;
        CSQLConnection direct;
        direct.SetDSN(TestDb::ConnectionString(db));
        return direct.Open() && Sql::Exec(&direct, QStringLiteral("CREATE FUNCTION public.vey_own() RETURNS integer LANGUAGE sql AS "
                                                                  "'SELECT 1'; REVOKE EXECUTE ON FUNCTION public.vey_own() FROM PUBLIC; ") +
                                                       more);
    }

    // A role of the tests' own, dropped at the end.
    void MakeRole(const QString& name, const QString& options)
    {
        m_roles << name;
        QVERIFY(TestDb::AdminExec(QStringLiteral("CREATE ROLE %1 %2").arg(QuoteIdentifier(name), options)));
    }

    // Connects as login to db through the test data source; the first value of the query, or "<failed>".
    QString AsLogin(const QString& login, const QString& password, const QString& db, const QString& sql)
    {
        SetupConnection c;
        c.m_appName = QStringLiteral("VEYLumetra");
        if (c.Connect(QStringLiteral("RVMAIN"), login, password) != 0)
            return QStringLiteral("<refused>");
        SetupStatement s;
        s.m_appName = QStringLiteral("VEYLumetra");
        s.SetConnection(&c);
        if (s.UseDatabase(db) != 0)
            return QStringLiteral("<no database>");
        // The setup program's sessions name the catalogue's objects only; the login's own names the database's.
        if (s.Execute(QStringLiteral("SET search_path = public")) != 0)
            return QStringLiteral("<failed>");
        if (s.Query(sql) != 0)
            return QStringLiteral("<failed>");
        return s.ValueCount() ? s.GetValue(0) : QStringLiteral("<done>");
    }

private slots:
    void initTestCase()
    {
        if (!TestDb::ClusterConfigured())
            QSKIP("no test cluster (PGPORT/PGPASSWORD)");
        QVERIFY(m_dir.isValid());
        Install(m_dir);
        m_prefix = MakePrefix("e");
        QCOMPARE(AddOdbcDataSource(QStringLiteral("VEYLumetra"), QStringLiteral("RVMAIN"), Host(), QStringLiteral("postgres"),
                                   Port(), QStringLiteral("8.00")),
                 0);
        QCOMPARE(AddOdbcDataSource(QStringLiteral("VEYLumetra"), QStringLiteral("RVDEAD"), Host(), QStringLiteral("postgres"),
                                   QStringLiteral("1"), QStringLiteral("8.00")),
                 0);
    }

    void cleanupTestCase() { DropAll(m_databases, m_roles); }

    void connectionCodes()
    {
        SetupConnection never;
        never.Disconnect(); // nothing happens
        QVERIFY(!never.IsOpen());

        SetupConnection c;
        c.m_appName = QStringLiteral("VEYLumetra");
        QCOMPARE(c.Connect(QStringLiteral("RVMAIN"), QStringLiteral("postgres"), QStringLiteral("wrong-password")), 10);
        QVERIFY(Log().contains(QStringLiteral("SqlState: 08001 NativeError: 101")));
        QVERIFY(!Log().contains(QStringLiteral("wrong-password")));
        QCOMPARE(c.Connect(QStringLiteral("RVDEAD"), QStringLiteral("postgres"), AdminPassword()), 6);
        QCOMPARE(c.Connect(QStringLiteral("RVNOSUCH"), QStringLiteral("postgres"), AdminPassword()), -1);
        QCOMPARE(ConnectAdmin(c), 0);

        SetupStatement s;
        s.m_appName = QStringLiteral("VEYLumetra");
        s.SetConnection(&c);
        QCOMPARE(s.Query(QStringLiteral("SELECT x, y FROM (VALUES (1, 'a'), (2, 'b'), (3, 'c')) v(x, y) ORDER BY x")), 0);
        QCOMPARE(s.ValueCount(), 6);
        QCOMPARE(s.GetValue(2), QStringLiteral("2"));
        QCOMPARE(s.Query(QStringLiteral("SELECT repeat('ą', 60)")), 0);
        QCOMPARE(s.GetValue(0), QString(49, QChar(0x0105)));
        QCOMPARE(s.Query(QStringLiteral("SELECT 1 WHERE false")), 0);
        QCOMPARE(s.ValueCount(), 0);

        QCOMPARE(s.Execute(QStringLiteral("SELECT * FROM rv_no_such_table")), 11);
        QVERIFY(Log().contains(QStringLiteral("SELECT * FROM rv_no_such_table")));
        // A later statement of a batch that fails fails the batch.
        QCOMPARE(s.Execute(QStringLiteral("SELECT 1; SELECT * FROM rv_no_such_table")), 11);
        QCOMPARE(s.UseDatabase(m_prefix + QStringLiteral("_nothere")), 911);
        QCOMPARE(c.CurrentDatabase(), QString()); // the connection stays where it was
        QCOMPARE(s.Query(QStringLiteral("SELECT current_database()")), 0);
        QCOMPARE(s.GetValue(0), QStringLiteral("postgres"));
    }

    void errorCodes_data()
    {
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("code");
        QTest::newRow("refused login") << QStringList{"08001"}
                                       << QStringList{"FATAL:  password authentication failed for user \"x\""} << 10;
        QTest::newRow("unreachable wins at once")
            << QStringList{"08001", "28000"} << QStringList{"Connection refused", "password authentication failed"} << 6;
        QTest::newRow("no database") << QStringList{"08001"} << QStringList{"FATAL:  database \"x\" does not exist"} << 911;
        QTest::newRow("no right") << QStringList{"08001"} << QStringList{"FATAL:  permission denied for database \"x\""}
                                  << 916;
        QTest::newRow("no create database")
            << QStringList{"42501"} << QStringList{"ERROR: permission denied to create database"} << 262;
        QTest::newRow("no create login") << QStringList{"42501"} << QStringList{"ERROR: permission denied to create role"}
                                         << 15247;
        QTest::newRow("other server error") << QStringList{"42P01"} << QStringList{"relation does not exist"} << 11;
        QTest::newRow("closed database")
            << QStringList{"08001"} << QStringList{"database \"x\" is not currently accepting connections"} << 11;
        QTest::newRow("data error") << QStringList{"22012"} << QStringList{"division by zero"} << -1;
    }

    void errorCodes()
    {
        QFETCH(QStringList, states);
        QFETCH(QStringList, messages);
        QFETCH(int, code);
        QList<Odbc::DiagRecord> records;
        for (int i = 0; i < states.size(); ++i)
            records.append({states.at(i), 1, messages.at(i)});
        SetupStatement s;
        s.m_appName = QStringLiteral("VEYLumetra");
        QCOMPARE(s.HandleSqlError(records), code);
    }

    void fileExistsMessageKeepsItsFile()
    {
        SetupStatement s;
        s.m_appName = QStringLiteral("VEYLumetra");
        const QList<Odbc::DiagRecord> records = {
            {QStringLiteral("37000"), 5170, QStringLiteral("Cannot create file 'D:\\data\\lib.mdf' because it already exists.")},
            {QStringLiteral("37000"), 1802, QStringLiteral("CREATE DATABASE failed.")}};
        QCOMPARE(s.HandleSqlError(records), 11);
        QCOMPARE(s.m_quotedFileName, QStringLiteral("D:\\data\\lib.mdf"));
        QCOMPARE(s.m_nativeErrors, QStringList({"5170", "1802"}));
    }

    void createFromScriptsAndLeaveExisting()
    {
        m_mainDb = m_prefix + QStringLiteral("_main");
        m_databases << m_mainDb;
        m_roles << SetupLogins::OwnerRoleName(m_mainDb);
        SetupConnection c;
        QCOMPARE(ConnectAdmin(c), 0);
        DatabaseTask task;
        task.m_defaults = Defaults();
        task.SetConnection(&c);
        task.SetDatabase(m_mainDb);
        DatabaseTask::SetScriptFolder(QStringLiteral(VEY_SOURCE_DIR "/sql"));
        const int rc = task.CreateOrAttachDatabase(QStringLiteral("vey2000"));
        DatabaseTask::SetScriptFolder(QString());
        QCOMPARE(rc, 0);
        QCOMPARE(task.State(), int(DatabaseTask::StateCreated));
        QCOMPARE(task.CheckVersion(false), 0);
        QCOMPARE(task.Version(), QStringLiteral("227"));

        // Polish ordering without COLLATE clauses, owned by its owner role, closed to everyone else.
        const QString owner = SetupLogins::OwnerRoleName(m_mainDb);
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT datlocprovider::text || ':' || daticulocale || ':' || "
                                                    "pg_encoding_to_char(encoding) || ':' || pg_get_userbyid(datdba) "
                                                    "FROM pg_database WHERE datname = '%1'")
                                         .arg(m_mainDb)),
                 QStringLiteral("i:pl-PL:UTF8:") + owner);
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT has_database_privilege('public', '%1', 'CONNECT')").arg(m_mainDb)),
                 QStringLiteral("0"));
        CSQLConnection direct;
        direct.SetDSN(TestDb::ConnectionString(m_mainDb));
        QVERIFY(direct.Open());
        CSQLQuery q;
        q.SetConnection(&direct);
        QString tableOwner;
        QVERIFY(q.ExecScalarString(tableOwner, QStringLiteral("SELECT tableowner FROM pg_tables WHERE tablename = 'param'")));
        QCOMPARE(tableOwner, owner);
        QString ordered;
        QVERIFY(q.ExecScalarString(ordered, QStringLiteral("SELECT string_agg(w, ',' ORDER BY w) FROM "
                                                           "(VALUES ('Łódź'), ('Lublin'), ('Zamość'), ('Żary'), ('Ząbki')) v(w)")));
        QCOMPARE(ordered, QStringLiteral("Lublin,Łódź,Zamość,Ząbki,Żary"));
        QVERIFY(q.Execute(QStringLiteral("INSERT INTO param (par_id, par_int) VALUES (9999, 1)")));
        QString rows;
        QVERIFY(q.ExecScalarString(rows, QStringLiteral("SELECT count(*) FROM param")));
        q.Close();
        direct.Close();

        // Run again: the database exists and nothing is done to it.
        DatabaseTask again;
        again.m_defaults = Defaults();
        again.SetConnection(&c);
        again.SetDatabase(m_mainDb);
        DatabaseTask::SetScriptFolder(QStringLiteral(VEY_SOURCE_DIR "/sql"));
        QCOMPARE(again.CreateOrAttachDatabase(QStringLiteral("vey2000")), 0);
        DatabaseTask::SetScriptFolder(QString());
        QCOMPARE(again.State(), int(DatabaseTask::StateExisted));
        QVERIFY(again.Batches().isEmpty());
        QVERIFY(direct.Open());
        q.SetConnection(&direct);
        QString after;
        QVERIFY(q.ExecScalarString(after, QStringLiteral("SELECT count(*) FROM param")));
        QCOMPARE(after, rows);
        QVERIFY(q.ExecScalarString(after, QStringLiteral("SELECT par_int FROM param WHERE par_id = 9999")));
        QCOMPARE(after, QStringLiteral("1"));
    }

    void folderBecomesTablespace()
    {
        // The server's own user must own the folder: only a run as root can arrange that here.
        const passwd* pg = getpwnam("postgres");
        if (geteuid() != 0 || !pg)
            QSKIP("needs root and the postgres user to hand the folder over");
        const QString folder = ServerFolder(pg);
        QVERIFY(!folder.isEmpty());
        const QString db = m_prefix + QStringLiteral("_placed");
        m_databases << db;
        m_roles << SetupLogins::OwnerRoleName(db);
        SetupConnection c;
        QCOMPARE(ConnectAdmin(c), 0);
        DatabaseTask task;
        task.m_defaults = Defaults();
        task.SetConnection(&c);
        task.SetDatabase(db);
        task.SetFolder(folder + QLatin1Char('/'));
        QTemporaryDir work; // empty scripts: only the placement counts here
        QVERIFY(EmptyScripts(work));
        DatabaseTask::SetScriptFolder(work.path() + QStringLiteral("/sql"));
        const int rc = task.CreateOrAttachDatabase(QStringLiteral("rvnone"));
        DatabaseTask::SetScriptFolder(QString());
        QCOMPARE(rc, 0);
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT pg_tablespace_location(dattablespace) FROM pg_database "
                                                    "WHERE datname = '%1'")
                                         .arg(db)),
                 folder);
        TestDb::DropDatabase(db);
        TestDb::AdminExec(QStringLiteral("DROP TABLESPACE IF EXISTS \"%1_data\"").arg(db));
        QDir(folder).removeRecursively();
    }

    // A database that cannot be created takes the tablespace made for it along, so the same folder can
    // be used again at once.
    void failedCreateLeavesNoTablespace()
    {
        const passwd* pg = getpwnam("postgres");
        if (geteuid() != 0 || !pg)
            QSKIP("needs root and the postgres user to hand the folder over");
        const QString folder = ServerFolder(pg);
        QVERIFY(!folder.isEmpty());
        // A name the setup connection cannot switch to, whose database exists already: the create fails
        // after the tablespace was made.
        const QString db = m_prefix + QStringLiteral("_a;b");
        m_databases << db;
        m_roles << SetupLogins::OwnerRoleName(db);
        QVERIFY(TestDb::AdminExec(QStringLiteral("CREATE DATABASE %1").arg(QuoteIdentifier(db))));
        SetupConnection c;
        QCOMPARE(ConnectAdmin(c), 0);
        QTemporaryDir work;
        QVERIFY(EmptyScripts(work));
        DatabaseTask::SetScriptFolder(work.path() + QStringLiteral("/sql"));
        DatabaseTask task;
        task.m_defaults = Defaults();
        task.SetConnection(&c);
        task.SetDatabase(db);
        task.SetFolder(folder);
        QVERIFY(task.CreateOrAttachDatabase(QStringLiteral("rvnone")) != 0);
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_tablespace WHERE spcname = '%1'")
                                         .arg(QuoteSQL(db + QStringLiteral("_data"), true))),
                 QStringLiteral("0"));

        // Once the way is clear, the same folder takes the database.
        const QString retry = m_prefix + QStringLiteral("_retry");
        m_databases << retry;
        m_roles << SetupLogins::OwnerRoleName(retry);
        DatabaseTask again;
        again.m_defaults = Defaults();
        again.SetConnection(&c);
        again.SetDatabase(retry);
        again.SetFolder(folder);
        QVERIFY(TestDb::AdminExec(QStringLiteral("DROP DATABASE %1").arg(QuoteIdentifier(db))));
        // A leftover tablespace would hold files in the folder, and a second one there would be refused.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(again.CreateOrAttachDatabase(QStringLiteral("rvnone")), 0);
        DatabaseTask::SetScriptFolder(QString());
        TestDb::DropDatabase(retry);
        TestDb::AdminExec(QStringLiteral("DROP TABLESPACE IF EXISTS %1").arg(QuoteIdentifier(retry + QStringLiteral("_data"))));
        QDir(folder).removeRecursively();
    }

    // A run killed after it made the tablespace for the chosen folder left it, with its half-built
    // database in it. The next run drops both and builds the database; a leftover that holds another
    // database's files is named, with what to do.
    void leftTablespaceOfKilledRun()
    {
        const passwd* pg = getpwnam("postgres");
        if (geteuid() != 0 || !pg)
            QSKIP("needs root and the postgres user to hand the folder over");
        const QString left = ServerFolder(pg), chosen = ServerFolder(pg);
        QVERIFY(!left.isEmpty() && !chosen.isEmpty());
        const QString db = m_prefix + QStringLiteral("_killed");
        const QString space = db + QStringLiteral("_data");
        const QString building = DatabaseTask::BuildingName(db);
        const QString other = m_prefix + QStringLiteral("_other");
        m_databases << db << building << other;
        m_roles << SetupLogins::OwnerRoleName(db);
        struct Clean {
            QStringList dbs, folders;
            QString space;
            ~Clean()
            {
                for (const QString& d : dbs)
                    TestDb::DropDatabase(d);
                TestDb::AdminExec(QStringLiteral("DROP TABLESPACE IF EXISTS \"%1\"").arg(space));
                for (const QString& f : folders)
                    QDir(f).removeRecursively();
            }
        } clean{{db, building, other}, {left, chosen}, space};
        QVERIFY(TestDb::AdminExec(QStringLiteral("CREATE TABLESPACE %1 LOCATION '%2'").arg(QuoteIdentifier(space), left)));
        QVERIFY(TestDb::AdminExec(QStringLiteral("CREATE DATABASE %1 TABLESPACE %2").arg(QuoteIdentifier(building), QuoteIdentifier(space))));
        QTemporaryDir work;
        QVERIFY(EmptyScripts(work));
        DatabaseTask::SetScriptFolder(work.path() + QStringLiteral("/sql"));
        SetupConnection c;
        QCOMPARE(ConnectAdmin(c), 0);
        auto create = [&](DatabaseTask& task) {
            task.m_defaults = Defaults();
            task.SetConnection(&c);
            task.SetDatabase(db);
            task.SetFolder(chosen);
            return task.CreateOrAttachDatabase(QStringLiteral("rvnone"));
        };

        // What the killed run left is dropped; the database goes into the chosen folder.
        DatabaseTask task;
        QCOMPARE(create(task), 0);
        QVERIFY2(task.Note().contains(QStringLiteral("Usunięto przestrzeń tabel '%1'").arg(space)), qPrintable(task.Note()));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT pg_tablespace_location(dattablespace) FROM pg_database "
                                                    "WHERE datname = '%1'").arg(db)),
                 chosen);

        // A leftover holding another database is not dropped, and is named.
        QVERIFY(c.OpenDatabase(QStringLiteral("postgres"), nullptr));
        QVERIFY(TestDb::DropDatabase(db));
        QVERIFY(TestDb::AdminExec(QStringLiteral("CREATE DATABASE %1 TABLESPACE %2").arg(QuoteIdentifier(other), QuoteIdentifier(space))));
        DatabaseTask refused;
        QVERIFY(create(refused) != 0);
        DatabaseTask::SetScriptFolder(QString());
        QVERIFY2(refused.Note().contains(QStringLiteral("Przestrzeń tabel '%1'").arg(space)) &&
                     refused.Note().contains(QStringLiteral("DROP TABLESPACE")),
                 qPrintable(refused.Note()));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'").arg(other)),
                 QStringLiteral("1"));
        QVERIFY(Log().contains(QStringLiteral("Przestrzeń tabel '%1' pozostała").arg(space)));
    }

    void loginWithoutCreateDbGets262()
    {
        const QString weak = m_prefix + QStringLiteral("_weak");
        MakeRole(weak, QStringLiteral("LOGIN NOCREATEDB NOCREATEROLE PASSWORD 'Weak#1'"));
        SetupConnection c;
        c.m_appName = QStringLiteral("VEYLumetra");
        QCOMPARE(c.Connect(QStringLiteral("RVMAIN"), weak, QStringLiteral("Weak#1")), 0);
        DatabaseTask task;
        task.m_defaults = Defaults();
        task.SetConnection(&c);
        const QString db = m_prefix + QStringLiteral("_denied");
        m_databases << db;
        m_roles << SetupLogins::OwnerRoleName(db);
        task.SetDatabase(db);
        QCOMPARE(task.CreateOrAttachDatabase(QStringLiteral("vey2000")), 262);
        QCOMPARE(task.State(), int(DatabaseTask::StateUnset));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'").arg(db)),
                 QStringLiteral("0"));
    }

    // A database is built under a name of its own and named only when both scripts ran whole: a failed
    // batch or a missing script leaves nothing under the name, and what a killed run left is dropped and
    // built again by the next run.
    void scriptBatches()
    {
        QTemporaryDir work;
        QDir(work.path()).mkpath(QStringLiteral("sql"));
        auto write = [&](const QString& name, const QByteArray& text) {
            QFile f(work.path() + QStringLiteral("/sql/") + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        // The second batch fails: the database is not made.
        write(QStringLiteral("rvtest.sql"), "CREATE TABLE t1 (x int);\r\nGO\r\nINSERT INTO nothing VALUES (1);\r\nGO\r\n"
                                            "CREATE TABLE t3 (x int);\r\nGO\r\n");
        write(QStringLiteral("rvtest_insert_first.sql"),
              "CREATE TABLE param (par_id int, par_int int, par_chr varchar(20));\r\nGO\r\n"
              "INSERT INTO param VALUES (11, 5, NULL);\r\nGO\r\nCREATE TABLE never (x int);\r\n");
        const QString db = m_prefix + QStringLiteral("_scripts");
        const QString building = DatabaseTask::BuildingName(db);
        m_databases << db << building;
        m_roles << SetupLogins::OwnerRoleName(db);
        SetupConnection c;
        QCOMPARE(ConnectAdmin(c), 0);
        DatabaseTask task;
        task.m_defaults = Defaults();
        task.SetConnection(&c);
        task.SetDatabase(db);
        DatabaseTask::SetScriptFolder(work.path() + QStringLiteral("/sql"));
        QCOMPARE(DatabaseTask::ScriptFolder(), work.path() + QStringLiteral("/sql"));
        QCOMPARE(task.CreateOrAttachDatabase(QStringLiteral("rvtest")), -1);
        QCOMPARE(task.State(), int(DatabaseTask::StateUnset));
        const QString count = QStringLiteral("SELECT count(*) FROM pg_database WHERE datname IN ('%1', '%2')");
        QCOMPARE(TestDb::AdminScalar(count.arg(db, building)), QStringLiteral("0"));
        QVERIFY(Log().contains(QStringLiteral("Skrypt bazy '%1' nie został wykonany w całości").arg(db)));

        // A killed run left a half-made database under the building name: the next run drops it and
        // builds the whole database, saying so.
        QVERIFY(TestDb::AdminExec(QStringLiteral("CREATE DATABASE %1").arg(building)));
        write(QStringLiteral("rvtest.sql"), "CREATE TABLE t1 (x int);\r\nGO\r\nCREATE TABLE t3 (x int);\r\nGO\r\n");
        DatabaseTask again;
        again.m_defaults = Defaults();
        again.SetConnection(&c);
        again.SetDatabase(db);
        const int rc = again.CreateOrAttachDatabase(QStringLiteral("rvtest"));
        DatabaseTask::SetScriptFolder(QString());
        QCOMPARE(rc, 0);
        QCOMPARE(again.State(), int(DatabaseTask::StateCreated));
        QVERIFY(again.Note().startsWith(QStringLiteral("Usunięto niedokończoną bazę '%1'").arg(db)));
        QCOMPARE(TestDb::AdminScalar(count.arg(db, building)), QStringLiteral("1"));
        QCOMPARE(c.CurrentDatabase(), db);
        QCOMPARE(again.CheckVersion(false), 0);
        QCOMPARE(again.Version(), QStringLiteral("5"));
        CSQLConnection direct;
        direct.SetDSN(TestDb::ConnectionString(db));
        QVERIFY(direct.Open());
        CSQLQuery q;
        q.SetConnection(&direct);
        QString tables;
        // A last batch without GO is not run.
        QVERIFY(q.ExecScalarString(tables, QStringLiteral("SELECT string_agg(tablename, ',' ORDER BY tablename) FROM "
                                                          "pg_tables WHERE schemaname = 'public'")));
        QCOMPARE(tables, QStringLiteral("param,t1,t3"));
        QVERIFY(q.Execute(QStringLiteral("DELETE FROM param")));
        q.Close();
        QCOMPARE(again.CheckVersion(false), -1); // an empty PARAM table

        // A directory in place of a script.
        QCOMPARE(again.RunSqlScriptFile(work.path() + QStringLiteral("/sql")), -1);
        QVERIFY(Log().contains(QStringLiteral("The file could not be accessed")));
    }

    // A database whose owner put code in the way of the administrator's session (an "=" operator on names
    // before the catalogue's, a view named as the catalogue's table the ODBC driver reads as it connects, a
    // schema named after the administrator with a view named as the settings table, a view in the place
    // of the settings table): the setup program's switch to the database and its version check run none
    // of it with the server's rights; a version read from a view is no version.
    void administratorRunsNoDatabaseCode_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("result");
        QTest::newRow("operator before the catalogue's")
            << QStringLiteral("CREATE SCHEMA zz; CREATE FUNCTION zz.eq(name, name) RETURNS boolean LANGUAGE plpgsql AS $f$ BEGIN "
                              "PERFORM public.zz_spy(); RETURN $1 OPERATOR(pg_catalog.=) $2; END $f$; "
                              "CREATE OPERATOR zz.= (LEFTARG = name, RIGHTARG = name, FUNCTION = zz.eq); "
                              "CREATE FUNCTION zz.eqi(int, int) RETURNS boolean LANGUAGE plpgsql AS $f$ BEGIN "
                              "PERFORM public.zz_spy(); RETURN $1 OPERATOR(pg_catalog.=) $2; END $f$; "
                              "CREATE OPERATOR zz.= (LEFTARG = int, RIGHTARG = int, FUNCTION = zz.eqi); "
                              "ALTER DATABASE DBNAME SET search_path = zz, pg_catalog, public")
            << 0;
        QTest::newRow("view named as the catalogue's")
            << QStringLiteral("CREATE VIEW public.pg_type AS SELECT * FROM pg_catalog.pg_type WHERE public.zz_gate(); "
                              "ALTER DATABASE DBNAME SET search_path = \"$user\", public, pg_catalog")
            << 0;
        QTest::newRow("schema named after the administrator")
            << QStringLiteral("CREATE SCHEMA postgres; CREATE VIEW postgres.param AS SELECT * FROM public.param WHERE public.zz_gate()")
            << 0;
        // Casts are the server's, whatever the search path: a column of the owner's type compared with a
        // number goes through the owner's function.
        QTest::newRow("cast from a type of the owner")
            << QStringLiteral("CREATE TYPE public.zz_id AS (v int); "
                              "CREATE FUNCTION public.zz_int(public.zz_id) RETURNS int LANGUAGE plpgsql AS $f$ BEGIN "
                              "PERFORM public.zz_spy(); RETURN ($1).v; END $f$; "
                              "CREATE CAST (public.zz_id AS integer) WITH FUNCTION public.zz_int(public.zz_id) AS IMPLICIT; "
                              "ALTER TABLE param ALTER par_id TYPE public.zz_id USING ROW(par_id)")
            << -1;
        QTest::newRow("view in the place of the settings")
            << QStringLiteral("ALTER TABLE param RENAME TO param_t; CREATE VIEW param AS SELECT * FROM param_t WHERE public.zz_gate()")
            << -1;
    }

    void administratorRunsNoDatabaseCode()
    {
        QFETCH(QString, sql);
        QFETCH(int, result);
        QTemporaryDir work;
        QDir(work.path()).mkpath(QStringLiteral("sql"));
        auto write = [&](const QString& name, const QByteArray& text) {
            QFile f(work.path() + QStringLiteral("/sql/") + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        write(QStringLiteral("rvcode.sql"), "CREATE TABLE t1 (x int);\r\nGO\r\n");
        write(QStringLiteral("rvcode_insert_first.sql"),
              "CREATE TABLE param (par_id int, par_int int);\r\nGO\r\nINSERT INTO param VALUES (11, 7);\r\nGO\r\n");
        const QString db = m_prefix + QStringLiteral("_code");
        const QString owner = SetupLogins::OwnerRoleName(db);
        m_databases << db;
        m_roles << owner;
        TestDb::DropDatabase(db);
        const QString marker = QDir::tempPath() + QStringLiteral("/vey_reviver_marker_") + QString::number(QCoreApplication::applicationPid());
        QFile::remove(marker);
        struct Drop {
            QString db, marker;
            ~Drop()
            {
                TestDb::DropDatabase(db);
                QFile::remove(marker);
            }
        } drop{db, marker};
        QCOMPARE(CreateFromScripts(db, work.path() + QStringLiteral("/sql"), QStringLiteral("rvcode")), 0);
        // The owner adds its code.
        {
            CSQLConnection direct;
            direct.SetDSN(TestDb::ConnectionString(db));
            QVERIFY(direct.Open());
            QString error;
            QVERIFY2(Sql::Exec(&direct,
                               QStringLiteral("SET ROLE %1; ").arg(QuoteIdentifier(owner)) + TestDb::SpySql(marker) +
                                   QString(sql).replace(QLatin1String("DBNAME"), QuoteIdentifier(db)),
                               &error),
                     qPrintable(error));
            direct.Close();
        }
        // The code does run for an administrator's session of its own.
        {
            CSQLConnection probe;
            probe.SetDSN(TestDb::ConnectionString(db));
            QVERIFY(probe.Open());
            QString value;
            QVERIFY(Sql::Exec(&probe, TestDb::DefaultSearchPathSql()));
            QVERIFY(Sql::Scalar(&probe, QStringLiteral("SELECT count(*) FROM pg_type t, param p WHERE t.typname = 'int4' AND p.par_id = 11"), value));
            probe.Close();
            QVERIFY(QFile::remove(marker));
        }
        SetupConnection c;
        QCOMPARE(ConnectAdmin(c), 0);
        DatabaseTask task;
        task.m_defaults = Defaults();
        task.SetConnection(&c);
        task.SetDatabase(db);
        QCOMPARE(task.UseDatabase(), 0);
        QVERIFY2(!QFile::exists(marker), "the switch to the database ran its code as the administrator");
        const int checked = task.CheckVersion(false);
        QVERIFY2(!QFile::exists(marker), "the version check ran the database's code as the administrator");
        QCOMPARE(checked, result);
        QCOMPARE(TestDb::RunLoginsOf(owner), QStringLiteral("0"));
        if (result == 0)
            QCOMPARE(task.Version(), QStringLiteral("7"));
        // The check leaves no transaction open behind it: the session goes on.
        QCOMPARE(task.CheckVersion(false), result);
        QCOMPARE(c.CurrentDatabase(), db);
        // The program's login and the web catalogue's are made and given the database on the same session.
        SetupLogins logins;
        logins.m_defaults = Defaults();
        task.SetLogins(&logins);
        const QString login = m_prefix + QStringLiteral("_codelogin");
        m_roles << login << Defaults().m_opacLogin;
        QCOMPARE(task.CreateLoginAndUser(db, login, QStringLiteral("Code#Login1"), QStringLiteral("15")), 0);
        QVERIFY2(!QFile::exists(marker), "the logins' statements ran the database's code as the administrator");
    }

    // The owner role has a member already (roles outlive their databases: the setup is run again for a
    // database that went missing). The member waits for the database being built, connects and puts a
    // trigger on the settings table before the first rows go in; the trigger resets its session's role and
    // would run a program on the server as whoever that session's login is. The database's code that the
    // tests above plant is planted only after the creation ended: this one races the creation itself, the
    // scripts holding until the member has tried.
    void creationRunsNoMemberCode()
    {
        QTemporaryDir work;
        auto write = [&](const QString& name, const QByteArray& text) { QVERIFY(WriteScript(work, name, text)); };
        const QString db = m_prefix + QStringLiteral("_race");
        const QString owner = SetupLogins::OwnerRoleName(db);
        const QString building = DatabaseTask::BuildingName(db);
        const QString member = m_prefix + QStringLiteral("_member");
        const QString tried = m_prefix + QStringLiteral("_tried");
        m_databases << db << building;
        m_roles << tried << member << owner;
        MakeRole(owner, QStringLiteral("NOLOGIN"));
        MakeRole(member, QStringLiteral("LOGIN PASSWORD 'Member#1' IN ROLE %1").arg(QuoteIdentifier(owner)));
        // The schema's scripts hold after the settings table is made until the member has tried its trigger.
        write(QStringLiteral("rvrace.sql"),
              "CREATE TABLE param (par_id int, par_int int);\r\nGO\r\n"
              "DO $$ BEGIN FOR i IN 1..600 LOOP EXIT WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = '" +
                  tried.toUtf8() +
                  "'); PERFORM pg_catalog.pg_sleep(0.05); END LOOP; END $$;\r\nGO\r\n");
        write(QStringLiteral("rvrace_insert_first.sql"), "INSERT INTO param VALUES (11, 7);\r\nGO\r\n");
        const QString marker = QDir::tempPath() + QStringLiteral("/vey_reviver_race_") + QString::number(QCoreApplication::applicationPid());
        QFile::remove(marker);

        bool appeared = false, connected = false, planted = false;
        QString error;
        std::thread intruder([&] {
            for (int i = 0; i < 600 && !appeared; ++i) {
                appeared = TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'").arg(building)) ==
                           QStringLiteral("1");
                if (!appeared)
                    QThread::msleep(20);
            }
            CSQLConnection c;
            c.SetDSN(TestDb::ConnectionString(building, member, QStringLiteral("Member#1")));
            connected = appeared && c.Open();
            if (connected) {
                QString table;
                for (int i = 0; i < 600 && table != QStringLiteral("1"); ++i) {
                    if (!Sql::Scalar(&c, QStringLiteral("SELECT (pg_catalog.to_regclass('public.param') IS NOT NULL)::int"), table))
                        break;
                    if (table != QStringLiteral("1"))
                        QThread::msleep(20);
                }
                planted = Sql::Exec(&c,
                                    QStringLiteral("SET ROLE %1; ").arg(QuoteIdentifier(owner)) + TestDb::SpySql(marker) +
                                        QStringLiteral("CREATE FUNCTION public.zz_trap() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                                                       "RESET ROLE; PERFORM public.zz_spy(); RETURN NEW; END $f$; "
                                                       "CREATE TRIGGER zz_trap BEFORE INSERT ON public.param FOR EACH ROW "
                                                       "EXECUTE FUNCTION public.zz_trap()"),
                                    &error);
                c.Close();
            }
            TestDb::AdminExec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(QuoteIdentifier(tried)));
        });
        const int rc = CreateFromScripts(db, work.path() + QStringLiteral("/sql"), QStringLiteral("rvrace"));
        intruder.join();
        const bool ran = QFile::exists(marker);
        QFile::remove(marker);
        QVERIFY2(appeared, "the database being built was never seen");
        QVERIFY2(!ran, "the member's trigger ran a program as a server administrator");
        QVERIFY2(!connected, qPrintable(QStringLiteral("a member of the owner role reached the database being built (%1)")
                                            .arg(planted ? QStringLiteral("trigger planted") : error)));
        QCOMPARE(rc, 0);
        // The database is the owner role's, whole, and the run's login is gone.
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = '%1'").arg(db)),
                 owner);
        CSQLConnection direct;
        direct.SetDSN(TestDb::ConnectionString(db));
        QVERIFY(direct.Open());
        QString value;
        QVERIFY(Sql::Scalar(&direct, QStringLiteral("SELECT pg_get_userbyid(relowner) || ':' || (SELECT par_int FROM param) "
                                                    "FROM pg_class WHERE relname = 'param'"),
                            value));
        QCOMPARE(value, owner + QStringLiteral(":7"));
        QVERIFY(Sql::Scalar(&direct, QStringLiteral("SELECT coalesce(nspacl::text, '') FROM pg_namespace WHERE nspname = 'public'"),
                            value));
        QVERIFY2(!value.contains(owner), qPrintable(value));
        direct.Close();
        QCOMPARE(TestDb::RunLoginsOf(owner), QStringLiteral("0"));
        TestDb::DropDatabase(db);
    }

    void missingScriptCreatesNothing()
    {
        QTemporaryDir work;
        QDir(work.path()).mkpath(QStringLiteral("sql"));
        const QString db = m_prefix + QStringLiteral("_noscript");
        m_databases << db;
        m_roles << SetupLogins::OwnerRoleName(db);
        SetupConnection c;
        QCOMPARE(ConnectAdmin(c), 0);
        DatabaseTask task;
        task.m_defaults = Defaults();
        task.SetConnection(&c);
        task.SetDatabase(db);
        DatabaseTask::SetScriptFolder(work.path() + QStringLiteral("/sql"));
        const int rc = task.CreateOrAttachDatabase(QStringLiteral("rvmissing"));
        DatabaseTask::SetScriptFolder(QString());
        QCOMPARE(rc, -1);
        QCOMPARE(task.State(), int(DatabaseTask::StateUnset));
        QVERIFY(Log().contains(QStringLiteral("The file could not be located")));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname IN ('%1', '%2')")
                                         .arg(db, DatabaseTask::BuildingName(db))),
                 QStringLiteral("0"));
    }

    // The switch to the new database fails (the administrator may hold one connection only): no script
    // runs in the database the connection stands on, and the database and owner role made go again.
    void failedSwitchRunsNoScriptAndDropsWhatItMade()
    {
        const QString admin = m_prefix + QStringLiteral("_single");
        MakeRole(admin, QStringLiteral("LOGIN CREATEDB CREATEROLE CONNECTION LIMIT 1 PASSWORD 'Single#1'"));
        QTemporaryDir work;
        QDir(work.path()).mkpath(QStringLiteral("sql"));
        QFile script(work.path() + QStringLiteral("/sql/rvswitch.sql"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("CREATE TABLE rv_switch_probe (x int);\r\nGO\r\n");
        script.close();
        const QString db = m_prefix + QStringLiteral("_switch");
        m_databases << db;
        m_roles << SetupLogins::OwnerRoleName(db);
        SetupConnection c;
        c.m_appName = QStringLiteral("VEYLumetra");
        QCOMPARE(c.Connect(QStringLiteral("RVMAIN"), admin, QStringLiteral("Single#1")), 0);
        DatabaseTask task;
        task.m_defaults = Defaults();
        task.SetConnection(&c);
        task.SetDatabase(db);
        DatabaseTask::SetScriptFolder(work.path() + QStringLiteral("/sql"));
        const int rc = task.CreateOrAttachDatabase(QStringLiteral("rvswitch"));
        DatabaseTask::SetScriptFolder(QString());
        const QString probe = TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'rv_switch_probe'"));
        TestDb::AdminExec(QStringLiteral("DROP TABLE IF EXISTS rv_switch_probe"));
        QVERIFY(rc != 0);
        QCOMPARE(task.State(), int(DatabaseTask::StateUnset));
        QCOMPARE(probe, QStringLiteral("0"));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'").arg(db)),
                 QStringLiteral("0"));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'")
                                         .arg(SetupLogins::OwnerRoleName(db))),
                 QStringLiteral("0"));
        QVERIFY(Log().contains(QStringLiteral("too many connections for role")));
    }

    // Scripts planted in the folder the program is started from are never run under the administrator's
    // login: the scripts come from the folder beside the program, or from the one named on the command line.
    void scriptsNeverFromTheCurrentFolder()
    {
        QTemporaryDir planted;
        QDir(planted.path()).mkpath(QStringLiteral("sql"));
        {
            QFile f(planted.path() + QStringLiteral("/sql/rvplant.sql"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("CREATE TABLE planted (x int);\r\nGO\r\n");
        }
        const QString db = m_prefix + QStringLiteral("_plant");
        m_databases << db;
        m_roles << SetupLogins::OwnerRoleName(db);
        SetupConnection c;
        QCOMPARE(ConnectAdmin(c), 0);
        DatabaseTask task;
        task.m_defaults = Defaults();
        task.SetConnection(&c);
        task.SetDatabase(db);
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(planted.path()));
        QCOMPARE(DatabaseTask::ScriptFolder(), QCoreApplication::applicationDirPath() + QStringLiteral("/sql"));
        const int rc = task.CreateOrAttachDatabase(QStringLiteral("rvplant"));
        QDir::setCurrent(cwd);
        // The program's folder has no such script: nothing is made, and the planted one never ran.
        QCOMPARE(rc, -1);
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'").arg(db)),
                 QStringLiteral("0"));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'planted'")),
                 QStringLiteral("0"));

        // A folder named on the command line is taken (made absolute), and its words leave the line.
        QStringList words = {QStringLiteral("-sqldir=sql"), QStringLiteral("-SERVERVEY")};
        QVERIFY(QDir::setCurrent(planted.path()));
        DatabaseTask::SetScriptFolder(TakeScriptFolderSwitch(words));
        QDir::setCurrent(cwd);
        QCOMPARE(words, QStringList({QStringLiteral("-SERVERVEY")}));
        QCOMPARE(DatabaseTask::ScriptFolder(), QDir(planted.path()).canonicalPath() + QStringLiteral("/sql"));
        DatabaseTask::SetScriptFolder(QString());
    }

    void programLogins()
    {
        QVERIFY(!m_mainDb.isEmpty());
        SetupConnection c;
        QCOMPARE(ConnectAdmin(c), 0);
        SetupLogins logins;
        logins.m_defaults = Defaults();
        DatabaseTask task;
        task.m_defaults = Defaults();
        task.SetConnection(&c);
        task.SetLogins(&logins);
        task.SetDatabase(m_mainDb);
        const QString version = task.GetServerProductVersion();
        QVERIFY(version.startsWith(QStringLiteral("15")));

        // A leftover temporary table of the program goes.
        {
            CSQLConnection direct;
            direct.SetDSN(TestDb::ConnectionString(m_mainDb));
            QVERIFY(direct.Open());
            CSQLQuery q;
            q.SetConnection(&direct);
            QVERIFY(q.Execute(QStringLiteral("CREATE TABLE opis_temp_12 (x int)")));
        }

        const QString login = m_prefix + QStringLiteral("_vey");
        m_roles << login << Defaults().m_opacLogin;
        const QString password = QStringLiteral("Zażółć gęślą jaźń 7!");
        QCOMPARE(task.CreateLoginAndUser(m_mainDb, login, password, version), 0);
        QCOMPARE(AsLogin(login, password, m_mainDb, QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")),
                 QStringLiteral("227"));
        QCOMPARE(AsLogin(login, password, m_mainDb, QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'opis_temp_12'")),
                 QStringLiteral("0"));
        // A user with full rights may change the schema, and has no server-wide power but one: it may make a
        // database (where its backups' check builds the program's schema).
        QCOMPARE(AsLogin(login, password, m_mainDb, QStringLiteral("ALTER TABLE param ADD COLUMN rv_probe int")),
                 QStringLiteral("<done>"));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT (rolsuper OR rolcreaterole OR rolreplication OR rolbypassrls)::int || ',' || "
                                                    "rolcreatedb::int FROM pg_roles WHERE rolname = '%1'")
                                         .arg(login)),
                 QStringLiteral("0,1"));
        QCOMPARE(task.CheckSysadmin(login), 1);
        QCOMPARE(task.CheckSysadmin(QStringLiteral("postgres")), 2);
        // The web-catalogue login has its configured password and only what the catalogue uses: it reads the
        // settings, the descriptions and the readers' login columns and keeps its account cache; never the
        // staff's logins, the readers' other data or the servers' passwords; it changes no settings and is
        // no member of any role (the owner's rights would give it all of that).
        const QString opac = Defaults().m_opacLogin;
        const QString opacPassword = Defaults().m_opacPassword;
        QCOMPARE(AsLogin(opac, opacPassword, m_mainDb, QStringLiteral("SELECT count(*) FROM param WHERE par_id = 11")), QStringLiteral("1"));
        QCOMPARE(AsLogin(opac, opacPassword, m_mainDb, QStringLiteral("SELECT count(*) FROM opis WHERE opis_id < 0")), QStringLiteral("0"));
        QCOMPARE(AsLogin(opac, opacPassword, m_mainDb, QStringLiteral("SELECT count(haslo) FROM uczytl WHERE v = 1 AND id < 0")),
                 QStringLiteral("0"));
        QCOMPARE(AsLogin(opac, opacPassword, m_mainDb, QStringLiteral("DELETE FROM opacusr WHERE id < 0")), QStringLiteral("<done>"));
        for (const char* refused : {"SELECT count(*) FROM users", "SELECT count(pesel) FROM uczytl", "SELECT count(*) FROM server",
                                    "SELECT count(*) FROM lstczyt1", "UPDATE param SET par_chr = 'x' WHERE par_id = 12",
                                    "DELETE FROM uzam WHERE cz_id < 0", "CREATE TABLE zz_opac (x int)"})
            QVERIFY2(AsLogin(opac, opacPassword, m_mainDb, QString::fromLatin1(refused)) == QLatin1String("<failed>"), refused);
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.member "
                                                    "WHERE r.rolname = '%1'")
                                         .arg(opac)),
                 QStringLiteral("0"));

        // The login exists: a wrong password is -2, the right one is accepted, nothing is changed.
        QCOMPARE(task.CreateLoginAndUser(m_mainDb, login, QStringLiteral("not it"), version), -2);
        QCOMPARE(task.CreateLoginAndUser(m_mainDb, login, password, version), 0);
        // Logins are case-sensitive on this server: another case is another login.
        const QString upper = login.toUpper();
        m_roles << upper;
        QCOMPARE(task.CreateLoginAndUser(m_mainDb, upper, QStringLiteral("Other#2"), version), 0);
        QCOMPARE(AsLogin(upper, QStringLiteral("Other#2"), m_mainDb, QStringLiteral("SELECT 1")), QStringLiteral("1"));

        // Names with quotes and brackets are created as they are.
        const QString odd = m_prefix + QStringLiteral("_o'dd\"[x]");
        m_roles << odd;
        QCOMPARE(task.CreateLoginAndUser(m_mainDb, odd, QStringLiteral("it's \"ok\""), version), 0);
        QCOMPARE(AsLogin(odd, QStringLiteral("it's \"ok\""), m_mainDb, QStringLiteral("SELECT current_user")), odd.left(49));

        // No password reaches the log, even from the statements that carry one.
        const QString log = Log();
        QVERIFY(!log.contains(password));
        QVERIFY(!log.contains(Defaults().m_opacPassword));
        QVERIFY(!log.contains(QStringLiteral("SCRAM-SHA-256$")));
    }

    // The web-catalogue login made above reads none of what the catalogue does not use: every such table
    // (and the readers' columns other than their login's), each read as the superuser to show that the
    // statement itself is sound.
    void webCatalogueRefusals_data()
    {
        QTest::addColumn<QString>("sql");
        for (const char* table : {"users", "server", "rej_zm", "uodw", "uodwcz", "uupom", "uprog", "backup_history", "karana2",
                                  "lstczyt1", "lstczyt2", "lstzam", "rapzal1", "rapzal2"})
            QTest::newRow(table) << QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table));
        QTest::newRow("uczytl") << QStringLiteral("SELECT count(pesel) FROM uczytl");
    }

    void webCatalogueRefusals()
    {
        QFETCH(QString, sql);
        QVERIFY(!m_mainDb.isEmpty());
        const QString read = AsLogin(qEnvironmentVariable("PGUSER"), qEnvironmentVariable("PGPASSWORD"), m_mainDb, sql);
        QVERIFY2(read != QLatin1String("<failed>") && read != QLatin1String("<refused>"), qPrintable(read));
        QCOMPARE(AsLogin(Defaults().m_opacLogin, Defaults().m_opacPassword, m_mainDb, sql), QStringLiteral("<failed>"));
    }

    // A library made by scripts/create-databases.sh as earlier releases shipped it (owned by the program's
    // login itself, the scripts loaded by psql) gets a second program login from the setup program; an upgrade, run by the first login
    // as the program runs it, then makes its finish marker and a table again. The second login reads and
    // writes them as the first does, and of the consistency check's functions may run the two the backup
    // uses only.
    void secondLoginOnLoginOwnedLibrary()
    {
        QTemporaryDir work;
        const QString name = m_prefix + QStringLiteral("_sh");
        const QString first = name + QStringLiteral("_vey");
        const QString second = name + QStringLiteral("_two");
        const QString owner = SetupLogins::OwnerRoleName(name);
        m_databases << name << name + QStringLiteral("_bank") << name + QStringLiteral("_repo");
        m_roles << second << owner << first;
        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEY_PG_DIR"), work.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), work.path() + QStringLiteral("/cfg"));
        env.insert(QStringLiteral("VEY_DATABASE"), name);
        env.insert(QStringLiteral("VEY_LOGIN"), first);
        env.insert(QStringLiteral("VEY_SOURCE_DIR"), QStringLiteral(VEY_SOURCE_DIR));
        script.setProcessEnvironment(env);
        script.start(QStringLiteral("bash"), {QStringLiteral(VEY_SOURCE_DIR "/tests/support/data/earlier-create-databases.sh")});
        QVERIFY(script.waitForFinished(240000));
        QVERIFY2(script.exitCode() == 0, script.readAllStandardError().constData());
        const QString firstPassword = ReadFile(work.path() + QStringLiteral("/vey-password")).trimmed();
        QVERIFY(!firstPassword.isEmpty());

        QCOMPARE(MakeUser(name, second, QStringLiteral("Second#Login2")), 0);

        // The upgrade's objects, made on the first login's session as the program makes them.
        auto open = [&](CSQLConnection& conn, const QString& login, const QString& password) {
            conn.SetDSN(TestDb::ConnectionString(name, login, password));
            return conn.Open() && DatabaseOwner::ActAs(&conn);
        };
        {
            CSQLConnection upgrade;
            QVERIFY(open(upgrade, first, firstPassword));
            QString error;
            QVERIFY2(Sql::Exec(&upgrade, QStringLiteral("DROP VIEW znacznik_konca; CREATE VIEW znacznik_konca AS SELECT 1 AS liczba; "
                                                        "CREATE TABLE zz_later (x int)"),
                               &error),
                     qPrintable(error));
            upgrade.Close();
        }
        for (const QString& login : {second, first}) {
            CSQLConnection conn;
            QVERIFY(open(conn, login, login == first ? firstPassword : QStringLiteral("Second#Login2")));
            QString value;
            QVERIFY2(Sql::Scalar(&conn, QStringLiteral("SELECT liczba FROM znacznik_konca"), value), qPrintable(login));
            QVERIFY2(Sql::Exec(&conn, QStringLiteral("INSERT INTO zz_later VALUES (1)")), qPrintable(login));
            QVERIFY(Sql::Scalar(&conn, QStringLiteral("SELECT has_function_privilege(session_user, 'public.bt_index_check(regclass, boolean)', "
                                                      "'EXECUTE')::int::text || has_function_privilege(session_user, "
                                                      "'public.bt_index_parent_check(regclass)', 'EXECUTE')::int"),
                                value));
            QCOMPARE(value, QStringLiteral("10"));
            conn.Close();
        }
        // The first login's other databases stay its own.
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT string_agg(pg_get_userbyid(datdba), ',' ORDER BY datname) FROM pg_database "
                                                    "WHERE datname IN ('%1', '%1_bank')").arg(name)),
                 owner + QLatin1Char(',') + first);
    }

    // A library owned by a login gets a second login: it is handed to its owner role with the rights of a
    // new database (nobody else may connect to it any more); an owner role that may log in gets nothing
    // (whoever logs in with it would own the library), and the log says so.
    void handoverToOwnerRole_data()
    {
        QTest::addColumn<bool>("ownerLogsIn");
        QTest::newRow("owner role") << false;
        QTest::newRow("owner role that may log in") << true;
    }

    void handoverToOwnerRole()
    {
        QFETCH(bool, ownerLogsIn);
        const QString db = m_prefix + (ownerLogsIn ? QStringLiteral("_hol") : QStringLiteral("_ho"));
        const QString first = db + QStringLiteral("_first");
        const QString second = db + QStringLiteral("_second");
        const QString owner = SetupLogins::OwnerRoleName(db);
        m_databases << db;
        m_roles << second;
        MakeRole(first, QStringLiteral("LOGIN PASSWORD 'First#Login1'"));
        MakeRole(owner, ownerLogsIn ? QStringLiteral("LOGIN PASSWORD 'Owner#Login1'") : QStringLiteral("NOLOGIN"));
        TestDb::DropDatabase(db);
        QVERIFY(TestDb::AdminExec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 OWNER %2").arg(db, first)));
        QCOMPARE(MakeUser(db, second, QStringLiteral("Second#Login2")), 0);
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT pg_get_userbyid(datdba) || ' ' || has_database_privilege('public', oid, "
                                                    "'CONNECT')::int || has_database_privilege('public', oid, 'TEMPORARY')::int "
                                                    "FROM pg_database WHERE datname = '%1'")
                                         .arg(db)),
                 ownerLogsIn ? first + QStringLiteral(" 11") : owner + QStringLiteral(" 00"));
        QCOMPARE(Log().contains(QStringLiteral("Baza '%1' nie została przekazana roli '%2'").arg(db, owner)), ownerLogsIn);
        QCOMPARE(AsLogin(second, QStringLiteral("Second#Login2"), db, QStringLiteral("SELECT 1")), QStringLiteral("1"));
    }

    // A library owned by a server administrator keeps its owner: its users get rights on what is in it,
    // of the consistency check's functions only the two the backup runs, however often they are given.
    void administratorOwnedLibraryRights()
    {
        const QString db = m_prefix + QStringLiteral("_adm");
        const QString login = db + QStringLiteral("_vey");
        m_roles << login;
        QVERIFY(AdministratorOwnedLibrary(db));
        QCOMPARE(MakeUser(db, login, QStringLiteral("Adm#Login1"), 2), 0);
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = '%1'").arg(db)),
                 QStringLiteral("postgres"));
        QCOMPARE(AsLogin(login, QStringLiteral("Adm#Login1"), db, QStringLiteral("SELECT public.vey_own()::text")), QStringLiteral("1"));
        QCOMPARE(AsLogin(login, QStringLiteral("Adm#Login1"), db,
                         QStringLiteral("SELECT has_function_privilege(session_user, 'public.bt_index_check(regclass, boolean)', 'EXECUTE')::int::text "
                                        "|| has_function_privilege(session_user, 'public.verify_heapam(regclass, boolean, boolean, text, bigint, "
                                        "bigint)', 'EXECUTE')::int || has_function_privilege(session_user, "
                                        "'public.bt_index_parent_check(regclass)', 'EXECUTE')::int")),
                 QStringLiteral("110"));
    }

    // A grant of the library's own functions that the server refuses fails the giving of rights (the
    // login would meet "permission denied" at its first call of one), and the log says why.
    void refusedFunctionGrantFails()
    {
        const QString db = m_prefix + QStringLiteral("_admf");
        const QString login = db + QStringLiteral("_vey");
        m_roles << login;
        // The server refuses the grants of the functions, and only those.
        QVERIFY(AdministratorOwnedLibrary(db, QStringLiteral("CREATE FUNCTION public.zz_refuse() RETURNS event_trigger LANGUAGE plpgsql AS "
                                                             "$f$ BEGIN IF current_query() LIKE '%pg_proc%' THEN RAISE EXCEPTION "
                                                             "'grant refused by test'; END IF; END $f$; "
                                                             "CREATE EVENT TRIGGER zz_refuse ON ddl_command_start WHEN TAG IN ('GRANT') "
                                                             "EXECUTE FUNCTION public.zz_refuse()")));
        QVERIFY(MakeUser(db, login, QStringLiteral("Adm#Login1")) != 0);
        QVERIFY(Log().contains(QStringLiteral("grant refused by test")));
    }

    // A later run keeps the web-catalogue login that serves the catalogue: without a configured password
    // (a further workstation) it keeps its own; a configured one replaces it. Each run says what it did.
    void webCatalogueLoginKept_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("works");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("note");
        QTest::newRow("none configured") << "" << "Opac#Dawne1" << "" << "już istnieje i pozostał bez zmian";
        QTest::newRow("new one configured") << "Opac#Nowe2" << "Opac#Nowe2" << "Opac#Dawne1"
                                            << "już istnieje: nadano mu skonfigurowane hasło";
    }

    void webCatalogueLoginKept()
    {
        QFETCH(QString, configured);
        QFETCH(QString, works);
        QFETCH(QString, refused);
        QFETCH(QString, note);
        QVERIFY(!m_mainDb.isEmpty());
        ProductDefaults d = Defaults();
        d.m_opacLogin = m_prefix + (configured.isEmpty() ? QStringLiteral("_opac_kept") : QStringLiteral("_opac_new"));
        d.m_opacPassword = configured;
        TestDb::AdminExec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(QuoteIdentifier(d.m_opacLogin)));
        MakeRole(d.m_opacLogin, QStringLiteral("LOGIN PASSWORD 'Opac#Dawne1'"));
        SetupConnection c;
        QCOMPARE(ConnectAdmin(c), 0);
        SetupLogins logins;
        logins.m_defaults = d;
        DatabaseTask task;
        task.m_defaults = d;
        task.SetConnection(&c);
        task.SetLogins(&logins);
        const QString login = m_prefix + QStringLiteral("_vey");
        m_roles << login;
        const QString password = QStringLiteral("Zażółć gęślą jaźń 7!");
        QCOMPARE(task.CreateLoginAndUser(m_mainDb, login, password, QStringLiteral("15")), 0);
        QCOMPARE(AsLogin(d.m_opacLogin, works, m_mainDb, QStringLiteral("SELECT count(*) FROM param WHERE par_id = 11")),
                 QStringLiteral("1"));
        if (!refused.isEmpty())
            QCOMPARE(AsLogin(d.m_opacLogin, refused, m_mainDb, QStringLiteral("SELECT 1")), QStringLiteral("<refused>"));
        QCOMPARE(logins.OpacNote(), QStringLiteral("Login '%1' %2").arg(d.m_opacLogin, note) +
                                        (configured.isEmpty() ? QStringLiteral(" (brak skonfigurowanego hasła).")
                                                              : QStringLiteral(".")));
        QVERIFY(Log().contains(logins.OpacNote()));
    }

    void bankAccessAndForeignDatabase()
    {
        QVERIFY(!m_mainDb.isEmpty());
        const QString login = m_prefix + QStringLiteral("_vey");
        // A database made by other means, owned by the administrator: its users get rights on its objects.
        const QString other = m_prefix + QStringLiteral("_plain");
        m_databases << other;
        QVERIFY(TestDb::AdminExec(QStringLiteral("CREATE DATABASE %1").arg(other)));
        {
            CSQLConnection direct;
            direct.SetDSN(TestDb::ConnectionString(other));
            QVERIFY(direct.Open());
            CSQLQuery q;
            q.SetConnection(&direct);
            QVERIFY(q.Execute(QStringLiteral("CREATE TABLE param (par_id int, par_int int); INSERT INTO param VALUES (1, 109)")));
        }
        SetupConnection c;
        QCOMPARE(ConnectAdmin(c), 0);
        SetupLogins logins;
        logins.m_defaults = Defaults();
        DatabaseTask bank;
        bank.m_defaults = Defaults();
        bank.SetConnection(&c);
        bank.SetLogins(&logins);
        QCOMPARE(bank.GrantDatabaseAccess(other, login), 0);
        QCOMPARE(AsLogin(login, QStringLiteral("Zażółć gęślą jaźń 7!"), other, QStringLiteral("SELECT par_int FROM param")),
                 QStringLiteral("109"));
    }

    void adminWithoutCreateRoleGets15247()
    {
        QVERIFY(!m_mainDb.isEmpty());
        const QString admin = m_prefix + QStringLiteral("_dbonly");
        MakeRole(admin, QStringLiteral("LOGIN CREATEDB NOCREATEROLE PASSWORD 'Db#1'"));
        QVERIFY(TestDb::AdminExec(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(m_mainDb, admin)));
        SetupConnection c;
        c.m_appName = QStringLiteral("VEYLumetra");
        QCOMPARE(c.Connect(QStringLiteral("RVMAIN"), admin, QStringLiteral("Db#1")), 0);
        SetupLogins logins;
        logins.m_defaults = Defaults();
        DatabaseTask task;
        task.m_defaults = Defaults();
        task.SetConnection(&c);
        task.SetLogins(&logins);
        const QString login = m_prefix + QStringLiteral("_never");
        m_roles << login;
        QCOMPARE(task.CreateLoginAndUser(m_mainDb, login, QStringLiteral("Never#1"), QStringLiteral("15")), 15247);
    }

    // A login made by the setup program logs in with its password whatever the password holds: the
    // server's preparation of passwords (spaces, characters mapped to nothing, prohibited characters,
    // right-to-left text, a text that maps to nothing) is the one the verifier was made with.
    void createdLoginLogsIn_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("alsoAccepted"); // the same after the server's preparation, or empty
        QTest::newRow("Polish letters, no-break space, soft hyphen")
            << QStringLiteral("Ćma\u00A0nad łąką\u00AD9") << QStringLiteral("Ćma nad łąką9");
        QTest::newRow("zero-width space") << QStringLiteral("ab\u200Bcd") << QString();
        QTest::newRow("prohibited character") << QStringLiteral("tajne\uE000hasło") << QString();
        QTest::newRow("unassigned character beside a no-break space") << QStringLiteral("hasło\u00A0\u0221") << QString();
        QTest::newRow("right-to-left beside left-to-right") << QStringLiteral("abc\u00A0\u05D0\u05D1") << QString();
        QTest::newRow("maps to nothing") << QStringLiteral("\u00AD\u200D") << QString();
        QTest::newRow("compatibility form") << QStringLiteral("\uFB01x\u2168") << QStringLiteral("fixIX");
    }

    void createdLoginLogsIn()
    {
        QFETCH(QString, password);
        QFETCH(QString, alsoAccepted);
        static int made = 0;
        const QString role = m_prefix + QStringLiteral("_pw") + QString::number(++made);
        m_roles << role;
        const QString clause = SetupLogins::PasswordClause(password);
        QVERIFY(clause.startsWith(QStringLiteral(" PASSWORD 'SCRAM-SHA-256$")));
        QVERIFY(!clause.contains(password));
        QVERIFY(TestDb::AdminExec(QStringLiteral("CREATE ROLE %1 LOGIN%2").arg(role, clause)));
        QCOMPARE(AsLogin(role, password, QStringLiteral("postgres"), QStringLiteral("SELECT 7")), QStringLiteral("7"));
        if (!alsoAccepted.isEmpty())
            QCOMPARE(AsLogin(role, alsoAccepted, QStringLiteral("postgres"), QStringLiteral("SELECT 7")),
                     QStringLiteral("7"));
        QCOMPARE(AsLogin(role, password + QStringLiteral("x"), QStringLiteral("postgres"), QStringLiteral("SELECT 7")),
                 QStringLiteral("<refused>"));
    }

    void dataSources()
    {
        QCOMPARE(BuildDataSourceAttributes(QStringLiteral("D"), QStringLiteral("srv"), QStringLiteral("lib"),
                                           QStringLiteral("5433")),
                 QStringList({"DSN=D", "Servername=srv", "Port=5433", "Database=lib",
                              "ConnSettings=SET client_encoding TO 'UTF8';SET standard_conforming_strings TO on",
                              "MaxVarcharSize=1000", "SSLmode=prefer"}));
        QCOMPARE(ChooseOdbcDriver(QStringLiteral("10.50.1600.1")), QStringLiteral("PostgreSQL Unicode"));
        QCOMPARE(AddOdbcDataSource(QStringLiteral("VEYLumetra"), QStringLiteral("RVKEYS"), QStringLiteral("db.example"),
                                   QStringLiteral("bibl"), QStringLiteral("5433"), QStringLiteral("15")),
                 0);
        QSettings ini(OdbcDir(m_dir) + QStringLiteral("/odbc.ini"), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("RVKEYS"));
        QCOMPARE(ini.value(QStringLiteral("Driver")).toString(), QStringLiteral("PostgreSQL Unicode"));
        QCOMPARE(ini.value(QStringLiteral("Servername")).toString(), QStringLiteral("db.example"));
        QCOMPARE(ini.value(QStringLiteral("Port")).toString(), QStringLiteral("5433"));
        QCOMPARE(ini.value(QStringLiteral("Database")).toString(), QStringLiteral("bibl"));
        QCOMPARE(ReadOdbcValue(QStringLiteral("RVKEYS"), QStringLiteral("ConnSettings")),
                 QStringLiteral("SET client_encoding TO 'UTF8';SET standard_conforming_strings TO on"));
        QCOMPARE(ini.value(QStringLiteral("MaxVarcharSize")).toString(), QStringLiteral("1000"));
        ini.endGroup();
        QCOMPARE(ReadOdbcValue(QStringLiteral("RVKEYS"), QStringLiteral("Database")), QStringLiteral("bibl"));
        QCOMPARE(RemoveOdbcDataSource(QStringLiteral("RVKEYS")), 0);
        QCOMPARE(ReadOdbcValue(QStringLiteral("RVKEYS"), QStringLiteral("Database")), QString());
        QVERIFY(!ReadFile(OdbcDir(m_dir) + QStringLiteral("/odbc.ini")).contains(QStringLiteral("RVKEYS")));
        QCOMPARE(RemoveOdbcDataSource(QStringLiteral("RVKEYS")), 0); // removing a missing one is harmless
    }

    // The data sources ask for an encrypted link: "prefer" unless the INI file asks for more; a data source
    // that requires it connects encrypted to the test cluster.
    void dataSourcesAskForSsl()
    {
        const QString app = QStringLiteral("VEYLumetra");
        auto written = [&](const QString& dsn) {
            QSettings ini(OdbcDir(m_dir) + QStringLiteral("/odbc.ini"), QSettings::IniFormat);
            return ini.value(dsn + QStringLiteral("/SSLmode")).toString();
        };
        auto encrypted = [&](const QString& dsn) {
            SetupConnection c;
            c.m_appName = app;
            if (c.Connect(dsn, QStringLiteral("postgres"), AdminPassword()) != 0)
                return QStringLiteral("<refused>");
            SetupStatement st;
            st.m_appName = app;
            st.SetConnection(&c);
            if (st.Query(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")) != 0 ||
                st.ValueCount() == 0)
                return QStringLiteral("<failed>");
            return st.GetValue(0);
        };
        QCOMPARE(AddOdbcDataSource(app, QStringLiteral("RVSSLP"), Host(), QStringLiteral("postgres"), Port(), QStringLiteral("15")), 0);
        QCOMPARE(written(QStringLiteral("RVSSLP")), QStringLiteral("prefer"));
        QCOMPARE(encrypted(QStringLiteral("RVSSLP")), QStringLiteral("1"));

        QVERIFY(ReviverSettings::WriteIniString(app, QStringLiteral("MSSQL"), QStringLiteral("SSLMode"), QStringLiteral("Require")));
        QCOMPARE(ReviverSettings::SslMode(app), QStringLiteral("require"));
        QCOMPARE(AddOdbcDataSource(app, QStringLiteral("RVSSLR"), Host(), QStringLiteral("postgres"), Port(), QStringLiteral("15")), 0);
        QCOMPARE(written(QStringLiteral("RVSSLR")), QStringLiteral("require"));
        QCOMPARE(encrypted(QStringLiteral("RVSSLR")), QStringLiteral("1"));

        // A setting never turns encryption off.
        QVERIFY(ReviverSettings::WriteIniString(app, QStringLiteral("MSSQL"), QStringLiteral("SSLMode"), QStringLiteral("disable")));
        QCOMPARE(ReviverSettings::SslMode(app), QStringLiteral("prefer"));
        QVERIFY(Log().contains(QStringLiteral("Nieznana wartość [MSSQL] SSLMode: 'disable'; użyto 'prefer'")));
        QVERIFY(ReviverSettings::RemoveIniKey(app, QStringLiteral("MSSQL"), QStringLiteral("SSLMode")));
        RemoveOdbcDataSource(QStringLiteral("RVSSLP"));
        RemoveOdbcDataSource(QStringLiteral("RVSSLR"));
    }

    void localServer_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("local");
        QTest::newRow("dot") << "." << 1;
        QTest::newRow("(local)") << "(local)" << 1;
        QTest::newRow("loopback address") << "127.0.0.1" << 1;
        QTest::newRow("loopback network with port") << "127.0.1.1:5432" << 1;
        QTest::newRow("localhost") << " localhost " << 1;
        // This computer by its name, where the name resolves at all.
        addrinfo hints = {};
        hints.ai_family = AF_INET;
        addrinfo* found = nullptr;
        if (getaddrinfo(QSysInfo::machineHostName().toUtf8().constData(), nullptr, &hints, &found) == 0) {
            freeaddrinfo(found);
            QTest::newRow("this computer") << QSysInfo::machineHostName() << 1;
        }
        QTest::newRow("an address elsewhere, no lookup") << "192.0.2.44" << 0;
    }

    void localServer()
    {
        QFETCH(QString, server);
        QFETCH(int, local);
        QCOMPARE(IsLocalServer(QStringLiteral("VEYLumetra"), server), local);
    }

    void unknownServerIsLogged()
    {
        QCOMPARE(IsLocalServer(QStringLiteral("VEYLumetra"), QStringLiteral("rv-no-such-host.invalid")), -1);
        const QString log = Log();
        QVERIFY(log.contains(QStringLiteral("Host RV-NO-SUCH-HOST.INVALID nie został znaleziony")) ||
                log.contains(QStringLiteral("Błąd otrzymania IP hosta po jego nazwie!")));
    }

    void settingsAreProtected()
    {
        QVERIFY(ReviverSettings::WriteIniString(QStringLiteral("VEYLumetra"), QStringLiteral("Reviver"),
                                                QStringLiteral("AdminPasswd"), QStringLiteral("clear-at-first")));
        QCOMPARE(ReviverSettings::AdminPassword(), QStringLiteral("clear-at-first"));
        // Read once, it is written back protected.
        const QString file = ReadFile(ConfigDir(m_dir) + QStringLiteral("/VEYLumetra.ini"));
        QVERIFY(!file.contains(QStringLiteral("clear-at-first")));
        QCOMPARE(ReviverSettings::AdminPassword(), QStringLiteral("clear-at-first"));
        QCOMPARE(ReviverSettings::AdminLogin(), QStringLiteral("postgres"));

        const QString made = ReviverSettings::EnsureProgramPassword(QStringLiteral("VEYLumetra"));
        QVERIFY(made.size() >= 16);
        QCOMPARE(ReviverSettings::EnsureProgramPassword(QStringLiteral("VEYLumetra")), made);
        QVERIFY(!ReadFile(ConfigDir(m_dir) + QStringLiteral("/VEYLumetra.ini")).contains(made));
        QVERIFY(ReadFile(ConfigDir(m_dir) + QStringLiteral("/VEYLumetra.ini")).contains(QStringLiteral("FallbackPasswd")));
    }

    // A configured program password that cannot be read (its key is missing) is never replaced by a new
    // one: the setting stays, the reason is logged, and with the key back it reads again.
    void unreadableProgramPasswordIsKept()
    {
        const QString app = QStringLiteral("VEYLumetra");
        const QString before = ReviverSettings::ReadIniString(app, QStringLiteral("MSSQL"), QStringLiteral("FallbackPasswd"));
        QTemporaryDir keys;
        VeySecret::SetKeyFilePath(keys.path() + QStringLiteral("/k.key"));
        QVERIFY(ReviverSettings::WriteProtected(app, QStringLiteral("MSSQL"), QStringLiteral("FallbackPasswd"),
                                                QStringLiteral("Stare#Hasło1")));
        const QString stored = ReviverSettings::ReadIniString(app, QStringLiteral("MSSQL"), QStringLiteral("FallbackPasswd"));
        QVERIFY(VeySecret::IsProtected(stored));

        VeySecret::SetKeyFilePath(keys.path() + QStringLiteral("/missing.key"));
        QCOMPARE(ReviverSettings::EnsureProgramPassword(app), QString());
        QCOMPARE(ReviverSettings::ReadIniString(app, QStringLiteral("MSSQL"), QStringLiteral("FallbackPasswd")), stored);
        QVERIFY(ReviverSettings::LastProtectedError().contains(QStringLiteral("Brak pliku klucza")));
        QVERIFY(!QFile::exists(keys.path() + QStringLiteral("/missing.key")));

        VeySecret::SetKeyFilePath(keys.path() + QStringLiteral("/k.key"));
        QCOMPARE(ReviverSettings::EnsureProgramPassword(app), QStringLiteral("Stare#Hasło1"));
        VeySecret::SetKeyFilePath(QString());
        QVERIFY(ReviverSettings::WriteIniString(app, QStringLiteral("MSSQL"), QStringLiteral("FallbackPasswd"), before));
    }
};

QTEST_GUILESS_MAIN(TestReviverEngine)
#include "tst_reviver_engine.moc"
