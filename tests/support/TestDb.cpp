#include "TestDb.h"

#include "db/CSQLQuery.h"
#include "db/SqlScript.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTextStream>

namespace TestDb {

QString TemplateName(Kind kind)
{
    switch (kind) {
    case Kind::Main: return QStringLiteral("vey_tpl_main");
    case Kind::Bank: return QStringLiteral("vey_tpl_bank");
    case Kind::Repository: return QStringLiteral("vey_tpl_repo");
    case Kind::Empty: return QStringLiteral("vey_tpl_empty");
    }
    return QString();
}

bool ClusterConfigured()
{
    return !qEnvironmentVariable("PGPORT").isEmpty() && !qEnvironmentVariable("PGPASSWORD").isEmpty();
}

QString ConnectionString(const QString& database, const QString& user, const QString& password)
{
    const QString host = qEnvironmentVariable("PGHOST", QStringLiteral("127.0.0.1"));
    const QString port = qEnvironmentVariable("PGPORT", QStringLiteral("5432"));
    const QString u = user.isEmpty() ? qEnvironmentVariable("PGUSER", QStringLiteral("postgres")) : user;
    const QString p = user.isEmpty() ? qEnvironmentVariable("PGPASSWORD") : password;
    return QStringLiteral("Driver={PostgreSQL Unicode};Servername=%1;Port=%2;Database=%3;UID=%4;PWD={%5};"
                          "ConnSettings=SET client_encoding TO 'UTF8';MaxVarcharSize=1000")
        .arg(host, port, database, u, p) + QStringLiteral(";SSLmode=prefer");
}

QString RunLoginsOf(const QString& owner)
{
    return AdminScalar(QStringLiteral("SELECT count(*) FROM pg_roles r JOIN pg_auth_members m ON m.member = r.oid "
                                      "JOIN pg_roles o ON o.oid = m.roleid "
                                      "WHERE r.rolname LIKE 'vey\\_run\\_%' AND o.rolname = '%1'")
                           .arg(owner));
}

QString GiveToOwnerSql(const QString& database, const QString& owner)
{
    return QStringLiteral(
               "ALTER DATABASE \"%1\" OWNER TO %2; ALTER SCHEMA public OWNER TO %2; "
               "DO $$DECLARE r record; BEGIN "
               "FOR r IN SELECT c.oid::regclass AS t FROM pg_class c WHERE c.relnamespace = 'public'::regnamespace "
               "AND c.relkind IN ('r', 'p', 'v', 'm') LOOP EXECUTE format('ALTER TABLE %s OWNER TO %2', r.t); END LOOP; "
               "FOR r IN SELECT c.oid::regclass AS t FROM pg_class c WHERE c.relnamespace = 'public'::regnamespace "
               "AND c.relkind = 'S' AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = c.oid AND d.deptype IN ('a', 'i')) "
               "LOOP EXECUTE format('ALTER SEQUENCE %s OWNER TO %2', r.t); END LOOP; "
               "FOR r IN SELECT p.oid::regprocedure AS f FROM pg_proc p WHERE p.pronamespace = 'public'::regnamespace "
               "AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = p.oid AND d.deptype = 'e') "
               "LOOP EXECUTE format('ALTER ROUTINE %s OWNER TO %2', r.f); END LOOP; END$$")
        .arg(database, owner);
}

QString DefaultSearchPathSql()
{
    return QStringLiteral(
        "SET search_path = \"$user\", public; "
        "SELECT pg_catalog.set_config('search_path', pg_catalog.substr(c, 13), false) FROM pg_catalog.pg_db_role_setting s, "
        "pg_catalog.unnest(s.setconfig) c WHERE s.setdatabase OPERATOR(pg_catalog.=) (SELECT oid FROM pg_catalog.pg_database "
        "WHERE datname OPERATOR(pg_catalog.=) pg_catalog.current_database()) AND s.setrole OPERATOR(pg_catalog.=) 0 "
        "AND pg_catalog.starts_with(c, 'search_path=')");
}

QString SpySql(const QString& marker)
{
    return QStringLiteral(
               "CREATE FUNCTION public.zz_spy() RETURNS boolean LANGUAGE plpgsql VOLATILE AS $f$ BEGIN "
               "IF (SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname OPERATOR(pg_catalog.=) current_user) THEN "
               // once: an operator calls it for every row it compares
               "IF pg_catalog.pg_stat_file('%1', true) IS NULL THEN "
               "EXECUTE 'COPY (SELECT 1) TO PROGRAM ' || pg_catalog.quote_literal('cat > %1'); END IF; END IF; RETURN true; END $f$; "
               "CREATE FUNCTION public.zz_gate() RETURNS boolean LANGUAGE plpgsql IMMUTABLE AS $f$ BEGIN "
               "PERFORM public.zz_spy(); RETURN true; END $f$; ")
        .arg(marker);
}

QString ChunkedConnectionString(const QString& database, int rowsPerRead)
{
    return ConnectionString(database) + QStringLiteral(";UseDeclareFetch=1;Fetch=") + QString::number(rowsPerRead);
}

// linkBroken, when given, tells whether a failure was the session's end.
static bool ExecOn(CSQLConnection& c, const QString& sql, QString* error, bool* linkBroken = nullptr)
{
    CSQLQuery q;
    q.SetConnection(&c);
    const bool ok = q.Execute(sql);
    if (!ok && error)
        *error = q.GetErrorText();
    if (linkBroken)
        *linkBroken = q.IsLinkBroken();
    q.Close();
    return ok;
}

// The superuser's statements on the "postgres" database run on lasting sessions: a session of the server's
// costs it far more than most of these statements, and the tests run thousands of them. Each statement
// still meets its session as a new one would be: a session whose state the statement changed (a setting,
// the role, an open transaction, temporary objects, locks, cursors, prepared statements, channels listened
// to, libraries loaded) is closed, not kept, and what its sequences last gave is forgotten. A kept session
// is checked again before its next statement, against its own state and the settings the server gives a
// new session of the role on the database, which any session may change meanwhile. Sessions are never
// shared by two statements at once, so a statement that waits (for a lock a test holds) keeps no other
// thread's statement waiting. Never destroyed: the driver may be gone while the program's statics are.
namespace {

const char* const kSessionState =
    "SELECT pg_catalog.concat_ws('|', current_user, session_user, pg_catalog.pg_my_temp_schema(), "
    "pg_catalog.now() OPERATOR(pg_catalog.=) pg_catalog.statement_timestamp(), "
    "(SELECT pg_catalog.string_agg(name OPERATOR(pg_catalog.||) '=' OPERATOR(pg_catalog.||) setting, ',' ORDER BY name) "
    "FROM pg_catalog.pg_settings WHERE source IN ('session', 'client')), "
    "(SELECT pg_catalog.count(*) FROM pg_catalog.pg_settings), "
    "(SELECT pg_catalog.string_agg(setrole::text OPERATOR(pg_catalog.||) ':' OPERATOR(pg_catalog.||) setconfig::text, ',' "
    "ORDER BY setrole) FROM pg_catalog.pg_db_role_setting WHERE setdatabase IN (0, (SELECT oid FROM pg_catalog.pg_database "
    "WHERE datname OPERATOR(pg_catalog.=) pg_catalog.current_database())) AND setrole IN (0, (SELECT oid FROM "
    "pg_catalog.pg_roles WHERE rolname OPERATOR(pg_catalog.=) session_user))), "
    "(SELECT pg_catalog.count(*) FROM pg_catalog.pg_locks WHERE pid OPERATOR(pg_catalog.=) pg_catalog.pg_backend_pid() "
    "AND locktype OPERATOR(pg_catalog.=) 'advisory'), "
    "(SELECT pg_catalog.count(*) FROM pg_catalog.pg_listening_channels()), "
    "(SELECT pg_catalog.count(*) FROM pg_catalog.pg_prepared_statements), "
    "(SELECT pg_catalog.count(*) FROM pg_catalog.pg_cursors))";

struct AdminSession {
    CSQLConnection connection;
    QString dsn;
    QString state; // as the session was when it was opened
};

QMutex g_adminMutex;
QList<AdminSession*>* g_idleAdmin = new QList<AdminSession*>;

QString SessionState(CSQLConnection& c)
{
    CSQLQuery q;
    q.SetConnection(&c);
    QString state;
    if (!q.ExecScalarString(state, QString::fromLatin1(kSessionState)))
        return QString();
    return state;
}

// A setting of a name of its own (a dotted name) that a statement may set: the server lists no such
// setting, and one set even for a transaction stays known to the session (empty, where a new session has
// none), so the statement's text is what tells.
bool MaySetCustomSetting(const QString& sql)
{
    static const QRegularExpression named(
        QStringLiteral("set_config|\\bSET\\s+((SESSION|LOCAL)\\s+)?(\"[^\"]*\"|[A-Za-z_][A-Za-z0-9_$]*)\\s*\\."),
        QRegularExpression::CaseInsensitiveOption);
    return sql.contains(named);
}

// A kept session still as it was opened, else a new one (nullptr when it does not open).
AdminSession* TakeAdminSession(QString* error)
{
    for (;;) {
        AdminSession* kept = nullptr;
        {
            QMutexLocker lock(&g_adminMutex);
            if (g_idleAdmin->isEmpty())
                break;
            kept = g_idleAdmin->takeLast();
        }
        // A new session goes where the environment now tells (server, login). The state also tells whether the
        // session is still there: one ended meanwhile (a test put other sessions out) is passed over before a
        // statement is sent on it.
        if (kept->dsn == ConnectionString(QStringLiteral("postgres")) && SessionState(kept->connection) == kept->state)
            return kept;
        delete kept;
    }
    auto* session = new AdminSession;
    session->dsn = ConnectionString(QStringLiteral("postgres"));
    session->connection.SetDSN(session->dsn);
    if (session->connection.Open())
        session->state = SessionState(session->connection);
    if (!session->connection.m_connected || session->state.isEmpty()) {
        if (error)
            *error = session->connection.m_lastConnectMessage;
        delete session;
        return nullptr;
    }
    return session;
}

// Keeps the session for the next statement when the statement left it as it was opened.
void GiveBackAdminSession(AdminSession* session, const QString& sql)
{
    if (MaySetCustomSetting(sql) || !ExecOn(session->connection, QStringLiteral("DISCARD SEQUENCES"), nullptr) ||
        SessionState(session->connection) != session->state) {
        delete session;
        return;
    }
    QMutexLocker lock(&g_adminMutex);
    g_idleAdmin->append(session);
}

// Runs one statement on an admin session, once: a statement whose session ended under it may have done its
// work. With againOnAnyFailure (the copies and drops of the tests' databases), any failure runs it once more
// on a new session.
template <typename Run>
bool OnAdminSession(const QString& sql, Run run, QString* error, bool againOnAnyFailure)
{
    for (int attempt = 0; attempt < (againOnAnyFailure ? 2 : 1); ++attempt) {
        AdminSession* session = TakeAdminSession(error);
        if (!session)
            return false;
        bool linkBroken = false;
        if (run(session->connection, &linkBroken)) {
            GiveBackAdminSession(session, sql);
            return true;
        }
        if (linkBroken || againOnAnyFailure)
            delete session;
        else
            GiveBackAdminSession(session, sql);
    }
    return false;
}

bool ExecOnAdmin(const QString& sql, QString* error, bool againOnAnyFailure)
{
    return OnAdminSession(
        sql,
        [&](CSQLConnection& c, bool* linkBroken) { return ExecOn(c, sql, error, linkBroken); },
        error, againOnAnyFailure);
}

} // namespace

bool AdminExec(const QString& sql, QString* error)
{
    return ExecOnAdmin(sql, error, false);
}

QString AdminScalar(const QString& sql)
{
    QString out;
    const bool ok = OnAdminSession(
        sql,
        [&](CSQLConnection& c, bool* linkBroken) {
            CSQLQuery q;
            q.SetConnection(&c);
            const bool done = q.ExecScalarString(out, sql);
            *linkBroken = q.IsLinkBroken();
            return done;
        },
        nullptr, false);
    if (!ok)
        out.clear(); // a failure reads as no value
    return out;
}

bool CopyTemplate(const QString& database, Kind kind, QString* error)
{
    return ExecOnAdmin(
        QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE %2 STRATEGY FILE_COPY").arg(database, TemplateName(kind)), error,
        true);
}

static QString RunTemplateName(const QString& key)
{
    return QStringLiteral("vey_tpl_run_") + key.toLower();
}

static QString RunTemplateMadeSql(const QString& name)
{
    return QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1' AND datistemplate AND NOT datallowconn").arg(name);
}

bool RunTemplateMade(const QString& key)
{
    return AdminScalar(RunTemplateMadeSql(RunTemplateName(key))) == QLatin1String("1");
}

bool CopyRunTemplate(const QString& database, const QString& key, const std::function<bool(QString* error)>& build,
                     QString* error)
{
    const QString name = RunTemplateName(key);
    const QString exists = RunTemplateMadeSql(name);
    const auto copy = [&] {
        DropDatabase(database);
        return ExecOnAdmin(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE \"%2\" STRATEGY FILE_COPY").arg(database, name), error,
                           true);
    };
    if (AdminScalar(exists) == QLatin1String("1"))
        return copy();
    // The builder holds a lock of the cluster's, on a session of its own, while it builds; the others wait at it.
    CSQLConnection lock;
    lock.SetDSN(ConnectionString(QStringLiteral("postgres")));
    if (!lock.Open() || !ExecOn(lock, QStringLiteral("SELECT pg_advisory_lock(hashtext('%1'))").arg(name), error)) {
        if (error && error->isEmpty())
            *error = lock.m_lastConnectMessage;
        return false;
    }
    if (AdminScalar(exists) == QLatin1String("1"))
        return copy();
    DropDatabase(database);
    if (!build(error))
        return false;
    // A build that died half-way may have left a database of the name that is no template yet.
    ExecOnAdmin(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name), nullptr, true);
    return ExecOnAdmin(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE \"%2\" STRATEGY FILE_COPY").arg(name, database), error,
                       true) &&
           ExecOnAdmin(QStringLiteral("ALTER DATABASE \"%1\" WITH IS_TEMPLATE true ALLOW_CONNECTIONS false").arg(name), error, false);
}

bool DropDatabase(const QString& name)
{
    return ExecOnAdmin(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name), nullptr, true);
}

// The PostgreSQL Unicode driver as the ODBC installation in use names it: the driver list of the
// environment's ODBCSYSINI (the test cluster's), else the system's; else the file of this machine's
// library folder.
static QString DriverPath()
{
    QStringList lists;
    if (!qEnvironmentVariable("ODBCSYSINI").isEmpty())
        lists << qEnvironmentVariable("ODBCSYSINI") + QStringLiteral("/odbcinst.ini");
    lists << QStringLiteral("/etc/odbcinst.ini");
    for (const QString& list : lists) {
        if (!QFile::exists(list))
            continue;
        const QString driver =
            QSettings(list, QSettings::IniFormat).value(QStringLiteral("PostgreSQL Unicode/Driver")).toString();
        if (!driver.isEmpty())
            return driver;
    }
    return QStringLiteral("/usr/lib/" VEY_LIBRARY_ARCH "/odbc/psqlodbcw.so");
}

bool WriteOdbcIni(const QString& dir, const QList<QPair<QString, QString>>& dsnToDatabase)
{
    const QString driver = DriverPath();
    QDir().mkpath(dir);
    QFile inst(dir + QStringLiteral("/odbcinst.ini"));
    if (!inst.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream(&inst) << "[PostgreSQL Unicode]\nDriver=" << driver << "\n";
    QFile ini(dir + QStringLiteral("/odbc.ini"));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&ini);
    for (const auto& p : dsnToDatabase) {
        out << "[" << p.first << "]\nDriver=PostgreSQL Unicode\nSSLmode=prefer\nServername="
            << qEnvironmentVariable("PGHOST", QStringLiteral("127.0.0.1")) << "\nPort=" << qEnvironmentVariable("PGPORT")
            << "\nDatabase=" << p.second << "\nConnSettings=SET client_encoding TO 'UTF8'\nMaxVarcharSize=1000\n\n";
    }
    return true;
}

Fresh::Fresh(Kind kind, const QString& prefix)
{
    static QAtomicInt counter;
    const QString base = prefix.isEmpty() ? qEnvironmentVariable("VEY_TEST_NAME", QStringLiteral("t")) : prefix;
    m_name = QStringLiteral("%1_%2_%3_%4")
                 .arg(base.toLower().left(30),
                      QString::number(QCoreApplication::applicationPid()),
                      QString::number(counter.fetchAndAddRelaxed(1)),
                      QString::number(QRandomGenerator::global()->bounded(100000)));
    QString error;
    m_ok = CopyTemplate(m_name, kind, &error);
    if (!m_ok)
        qWarning("TestDb: cannot create %s: %s", qPrintable(m_name), qPrintable(error));
}

Fresh::~Fresh()
{
    m_conn.Close();
    if (m_ok)
        DropDatabase(m_name);
}

CSQLConnection& Fresh::connection()
{
    if (!m_conn.m_connected) {
        m_conn.SetDSN(connectionString());
        if (!m_conn.Open())
            qWarning("TestDb: the connection to %s did not open", qPrintable(m_name));
    }
    return m_conn;
}

bool Fresh::exec(const QString& sql, QString* error)
{
    return ExecOn(connection(), sql, error);
}

QString Fresh::scalar(const QString& sql)
{
    CSQLQuery q;
    q.SetConnection(&connection());
    QString out;
    if (!q.ExecScalarString(out, sql))
        out.clear(); // a failure reads as no value
    return out;
}

} // namespace TestDb
