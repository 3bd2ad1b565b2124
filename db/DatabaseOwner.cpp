/*
 * Opens a session that works with the rights of the database's owner, and builds the SQL texts
 * that set rights for logins and roles. OpenAsOwner is the main path: it connects, lets ReadRoles
 * judge the owner and the login, reopens with the same login or one made by CRunLogin, and ends in
 * ActAs, which takes on the owner's role where that applies. What counts as privileged is decided
 * in PrivilegedSql alone. The functions that return SQL do not run it, and the others return false
 * on failure.
 */
#include "DatabaseOwner.h"

#include "CSQLConnection.h"
#include "CSQLQuery.h"
#include "SqlStatement.h"

namespace DatabaseOwner {

// Every name and operator below is the catalogue's own, whatever search path the session has: these
// statements run in administrators' sessions.
QString PrivilegedSql(const QString& roleLiteral)
{
    // A role counts as privileged if it is a superuser, may create roles, or belongs directly or
    // through other roles to such a role or to one of the three pg_ roles named here. The argument
    // must already be a quoted literal. The cast to int4 lets ScalarInt read the answer, and an
    // unknown role gives no row.
    return QStringLiteral(
               "SELECT (r.rolsuper OR r.rolcreaterole OR EXISTS (SELECT 1 FROM pg_catalog.pg_roles s WHERE s.oid OPERATOR(pg_catalog.<>) r.oid "
               "AND (s.rolsuper OR s.rolcreaterole OR s.rolname OPERATOR(pg_catalog.=) 'pg_execute_server_program' "
               "OR s.rolname OPERATOR(pg_catalog.=) 'pg_read_server_files' OR s.rolname OPERATOR(pg_catalog.=) 'pg_write_server_files') "
               "AND pg_catalog.pg_has_role(r.oid, s.oid, 'MEMBER')))::pg_catalog.int4 FROM pg_catalog.pg_roles r "
               "WHERE r.rolname OPERATOR(pg_catalog.=) %1")
        .arg(roleLiteral);
}

bool IsPrivileged(CSQLConnection* connection, const QString& role, bool& privileged, QString* error)
{
    int value = 1;
    bool noRow = false;
    if (!Sql::ScalarInt(connection, PrivilegedSql(Sql::QuoteLiteral(role)), value, &noRow, error))
        return false;
    // A role the catalogue does not list counts as privileged, the cautious answer. After a failed
    // query the output is left untouched, so callers should preset it.
    privileged = noRow || value != 0;
    return true;
}

bool Name(CSQLConnection* connection, QString& owner, QString* error)
{
    return Sql::Scalar(connection,
                       QStringLiteral("SELECT pg_catalog.pg_get_userbyid(datdba) FROM pg_catalog.pg_database "
                                      "WHERE datname OPERATOR(pg_catalog.=) pg_catalog.current_database()"),
                       owner, nullptr, error);
}

bool ReadRoles(CSQLConnection* connection, const QString& database, const QString& login, Roles& roles, QString* error)
{
    // Cleared first, so that no result of an earlier call survives a failure.
    roles = Roles();
    bool noRow = false;
    if (!Sql::Scalar(connection,
                     QStringLiteral("SELECT pg_catalog.pg_get_userbyid(datdba) FROM pg_catalog.pg_database "
                                    "WHERE datname OPERATOR(pg_catalog.=) %1")
                         .arg(Sql::QuoteLiteral(database)),
                     roles.owner, &noRow, error))
        return false;
    // A missing database is not an SQL error, only an empty result, so the message has to be made
    // here.
    if (noRow) {
        if (error)
            *error = QStringLiteral("Baza '%1' nie istnieje na serwerze.").arg(database);
        return false;
    }
    return IsPrivileged(connection, roles.owner, roles.ownerPrivileged, error) &&
           IsPrivileged(connection, login, roles.loginPrivileged, error);
}

QString NewDatabaseRightsSql(const QString& database)
{
    // PostgreSQL lets PUBLIC connect to a new database and create temporary tables in it by
    // default; this takes both away, while the owner keeps its rights.
    return QStringLiteral("REVOKE ALL ON DATABASE %1 FROM PUBLIC").arg(QuoteIdentifier(database));
}

QString ProgramLoginRightsSql(const QString& login)
{
    return QStringLiteral("DO $vey$BEGIN IF EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname OPERATOR(pg_catalog.=) %1 "
                          "AND NOT rolcreatedb) THEN EXECUTE pg_catalog.format('ALTER ROLE %I CREATEDB', %1); END IF; END$vey$")
        .arg(Sql::QuoteLiteral(login));
}

// The statements must run in the order of the list. Old rights go first, then reading is granted
// on all tables and views, then withdrawn from the listed ones. The column grant on uczytl has to
// come last, since revoking SELECT on a table also removes its column rights. GRANT ON ALL TABLES
// reaches only tables that exist when it runs.
QStringList WebCatalogueGrants(const QString& role)
{
    // Plain statements need the name as an identifier; the DO block needs it as a literal, because
    // format does the quoting there.
    const QString grantee = QuoteIdentifier(role);
    const QString literal = Sql::QuoteLiteral(role);
    return {
        QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM %1").arg(grantee),
        QStringLiteral("REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM %1").arg(grantee),
        QStringLiteral("REVOKE CREATE ON SCHEMA public FROM %1").arg(grantee),
        QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(grantee),
        QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(grantee),
        // Only the tables and views this database has (the description bank has none of the readers').
        QStringLiteral(
            "DO $vey$DECLARE r record; BEGIN "
            "FOR r IN SELECT c.oid::pg_catalog.regclass AS t FROM pg_catalog.pg_class c WHERE c.relnamespace "
            "OPERATOR(pg_catalog.=) 'public'::pg_catalog.regnamespace AND c.relname OPERATOR(pg_catalog.=) ANY "
            "(ARRAY['users', 'server', 'uczytl', 'rej_zm', 'uodw', 'uodwcz', 'uupom', 'uprog', 'backup_history', 'karana2', "
            "'lstczyt1', 'lstczyt2', 'lstzam', 'rapzal1', 'rapzal2']::pg_catalog.name[]) LOOP "
            "EXECUTE pg_catalog.format('REVOKE SELECT ON %s FROM %I', r.t, %1); END LOOP; "
            "IF pg_catalog.to_regclass('public.uczytl') IS NOT NULL THEN "
            "EXECUTE pg_catalog.format('GRANT SELECT (id, nazw, imie, nazim, klasa, szk, haslo, v) ON public.uczytl TO %I', %1); END IF; "
            "IF pg_catalog.to_regclass('public.uzam') IS NOT NULL THEN "
            "EXECUTE pg_catalog.format('GRANT INSERT ON public.uzam TO %I', %1); END IF; "
            "IF pg_catalog.to_regclass('public.opacusr') IS NOT NULL THEN "
            "EXECUTE pg_catalog.format('GRANT SELECT, INSERT, UPDATE, DELETE ON public.opacusr TO %I', %1); END IF; END$vey$")
            .arg(literal),
    };
}

// Success with an empty actAs means the session keeps its own role: the owner is privileged, or
// the login is the owner itself or no member of it.
bool ActAs(CSQLConnection* connection, QString* actAs, QString* error)
{
    if (actAs)
        actAs->clear();
    QString owner;
    bool ownerPrivileged = true;
    if (!Name(connection, owner, error) || !IsPrivileged(connection, owner, ownerPrivileged, error))
        return false;
    // A privileged owner's role is never taken on.
    if (ownerPrivileged)
        return true;
    int member = 0;
    // session_user stays the login even after a SET ROLE. The inequality is needed because
    // pg_has_role also holds for a role and itself.
    if (!Sql::ScalarInt(connection,
                        QStringLiteral("SELECT (session_user OPERATOR(pg_catalog.<>) %1 AND "
                                       "pg_catalog.pg_has_role(session_user, %1, 'MEMBER'))::pg_catalog.int4")
                            .arg(Sql::QuoteLiteral(owner)),
                        member, nullptr, error))
        return false;
    if (member == 0)
        return true;
    if (!Sql::Exec(connection, QStringLiteral("SET ROLE %1").arg(QuoteIdentifier(owner)), error))
        return false;
    // Reported only once the switch has succeeded.
    if (actAs)
        *actAs = owner;
    return true;
}

// On success the connection is left open; if a step fails after it was opened, it is closed again.
bool OpenAsOwner(CSQLConnection& connection, CRunLogin& runLogin, const CRunLogin::AdminExec& adminExec, QString* actAs,
                 QString* error, const AdministratorPart& administratorPart, const UseLogin& useLogin)
{
    if (actAs)
        actAs->clear();
    connection.Close();
    // The first look goes through the catalogue only: the login may be a server administrator.
    connection.SetCatalogSearchPath(true);
    const bool opened = connection.Open();
    // Switched off before the result is looked at, so the later Open does not inherit the setting
    // even if this one failed.
    connection.SetCatalogSearchPath(false);
    if (!opened) {
        if (error)
            *error = connection.m_lastConnectMessage;
        return false;
    }
    Roles roles;
    QString database, login;
    if (!Sql::Scalar(&connection, QStringLiteral("SELECT pg_catalog.current_database()"), database, nullptr, error) ||
        !Sql::Scalar(&connection, QStringLiteral("SELECT session_user"), login, nullptr, error) ||
        !ReadRoles(&connection, database, login, roles, error)) {
        connection.Close();
        return false;
    }
    // A new login is made only for a privileged login on an ordinary owner's database. If the
    // owner is privileged too, or the login is ordinary, the same login is used again.
    if (!roles.ownerPrivileged && roles.loginPrivileged) {
        // The optional callback runs while the administrator's session is still open, as this is
        // its last use; false ends the whole run.
        if (administratorPart && !administratorPart(connection, roles, error)) {
            connection.Close();
            return false;
        }
        connection.Close();
        // The administrator's login runs nothing in the library database: a login of this run acts as the
        // owner (SET ROLE alone would not do, as the database's own code could reset it).
        if (!runLogin.Create(adminExec, roles.owner, error))
            return false;
        // With a callback, SetLogin is not called here, so the callback must pass the new name and
        // password to the connection itself.
        if (useLogin)
            useLogin(runLogin.User(), runLogin.Password());
        else
            connection.SetLogin(runLogin.User(), runLogin.Password());
        // The run's login takes none of the database's settings (a read-only default, a time-out, a role).
        connection.SetOwnSettings(true);
    } else {
        // Closed even though the login stays, because this session was opened with the catalogue
        // search path; the Open below starts one without it.
        connection.Close();
    }
    if (!connection.Open()) {
        if (error)
            *error = connection.m_lastConnectMessage;
        return false;
    }
    if (DatabaseOwner::ActAs(&connection, actAs, error))
        return true;
    connection.Close();
    return false;
}

} // namespace DatabaseOwner
