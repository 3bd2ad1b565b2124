#pragma once
// Databases for tests on the test cluster named by PGHOST, PGPORT, PGUSER and PGPASSWORD.
// Fresh databases are cloned from templates built once from the schema scripts.

#include "db/CSQLConnection.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace TestDb {

enum class Kind { Main, Bank, Repository, Empty };

QString TemplateName(Kind kind);
// "Driver={PostgreSQL Unicode};..." for a database of the test cluster.
QString ConnectionString(const QString& database, const QString& user = QString(), const QString& password = QString());
// The same, with the driver reading results through a server-side cursor a few rows at a time, as a data
// source set up that way does: a failure in the middle of a result then comes at a later fetch.
QString ChunkedConnectionString(const QString& database, int rowsPerRead = 10);
bool ClusterConfigured();
// Runs statements on the cluster's "postgres" database as the superuser, each on a session as a new one
// would be (the sessions are kept between statements that leave them so).
bool AdminExec(const QString& sql, QString* error = nullptr);
QString AdminScalar(const QString& sql);
// How many run logins acting as the owner role are left, as text: other test programs' runs, acting as owners
// of their own, are not counted.
QString RunLoginsOf(const QString& owner);
// Makes a database as a copy of a template. The template's files are copied as they are: cheaper than the
// server's default, which writes every page of the copy to its log.
bool CopyTemplate(const QString& database, Kind kind, QString* error = nullptr);
// Makes a database as a copy of a template of the run's own, named by key (letters, digits and '_'; it should
// name what the template was made from, a digest of the files that made it, as the cluster may be used by
// later builds too): the state a case starts from, made once per cluster rather than once per case. When the
// cluster has no such template yet, build makes the state in the database itself (dropping it first when it
// exists; no session may stay on it after), and the template is copied from it; a test program beside, asking
// for the same template, waits meanwhile and copies it after. A template whose build failed is not made.
bool CopyRunTemplate(const QString& database, const QString& key, const std::function<bool(QString* error)>& build,
                     QString* error = nullptr);
// Whether the cluster has the run's template of that key, made (CopyRunTemplate).
bool RunTemplateMade(const QString& key);
// Drops a database, ending its sessions first.
bool DropDatabase(const QString& name);
// Writes odbcinst.ini and odbc.ini into dir with DSNs pointing at the given databases (dsn -> database),
// for code that connects by data source name; set ODBCSYSINI to dir to use them.
bool WriteOdbcIni(const QString& dir, const QList<QPair<QString, QString>>& dsnToDatabase);

// Statements (for a superuser's session on the database) that give the database, its public schema and
// everything in it to a role, as the setup program has a library database belong to its owner role.
QString GiveToOwnerSql(const QString& database, const QString& owner);
// Statements making public.zz_spy(), which runs a program on the server touching the marker file when it
// runs as a superuser, and public.zz_gate(), which calls it once when a statement using it is planned.
QString SpySql(const QString& marker);
// Statements giving a session the search path a client of the server's defaults starts with (the
// database's own setting, else the server's default): for a probe showing what the database's code does
// to such a session, the program's own sessions fixing theirs.
QString DefaultSearchPathSql();

// A database cloned from a template for one test or test group, dropped at destruction.
class Fresh {
public:
    explicit Fresh(Kind kind = Kind::Main, const QString& prefix = QString());
    ~Fresh();
    Fresh(const Fresh&) = delete;
    Fresh& operator=(const Fresh&) = delete;

    bool ok() const { return m_ok; }
    const QString& name() const { return m_name; }
    QString connectionString() const { return ConnectionString(m_name); }
    // An open connection to the database (the superuser's login).
    CSQLConnection& connection();
    // Runs statements (no result) on it; fails the test's expectations via the return value.
    bool exec(const QString& sql, QString* error = nullptr);
    QString scalar(const QString& sql);

private:
    QString m_name;
    bool m_ok = false;
    CSQLConnection m_conn;
};

} // namespace TestDb
