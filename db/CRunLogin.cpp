#include "CRunLogin.h"

#include "CSQLConnection.h"
#include "CSQLQuery.h"
#include "PasswordVerifier.h"
#include "SqlStatement.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace {

QString RandomHex(int bytes)
{
    QString out;
    for (int i = 0; i < bytes; ++i)
        out += QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(256), 2, 16, QLatin1Char('0'));
    return out;
}

QString ValidUntil()
{
    return Sql::QuoteLiteral(QDateTime::currentDateTimeUtc().addSecs(CRunLogin::kValidMinutes * 60).toString(Qt::ISODate));
}

} // namespace

CRunLogin::AdminExec CRunLogin::Through(const QString& dsn, const QString& user, const QString& password)
{
    return [dsn, user, password](const QString& sql, QString* error) {
        CSQLConnection admin;
        admin.SetDSN(dsn);
        if (!dsn.startsWith(QLatin1String("Driver={")))
            admin.SetLogin(user, password);
        // The administrator's session resolves names in the catalogue only, whatever database it is on.
        admin.SetCatalogSearchPath(true);
        if (!admin.Open()) {
            if (error)
                *error = admin.m_lastConnectMessage;
            return false;
        }
        const bool ok = Sql::Exec(&admin, sql, error);
        admin.Close();
        return ok;
    };
}

QString CRunLogin::DropStaleSql()
{
    // Logins of earlier runs that ended without dropping theirs (a program killed mid-run): expired and
    // without a session. What one of them owns goes with it; one that cannot be dropped can log in no more.
    return QStringLiteral(
        "DO $$DECLARE r record; BEGIN FOR r IN SELECT rolname FROM pg_catalog.pg_roles WHERE "
        "pg_catalog.starts_with(rolname, 'vey_run_') AND rolvaliduntil OPERATOR(pg_catalog.<) pg_catalog.now() "
        "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a WHERE a.usename OPERATOR(pg_catalog.=) rolname) LOOP "
        "BEGIN EXECUTE pg_catalog.format('DROP OWNED BY %I', r.rolname); EXECUTE pg_catalog.format('DROP ROLE %I', r.rolname); "
        "EXCEPTION WHEN OTHERS THEN EXECUTE pg_catalog.format('ALTER ROLE %I NOLOGIN PASSWORD NULL', r.rolname); END; "
        "END LOOP; END$$");
}

bool CRunLogin::Create(const AdminExec& adminExec, const QString& memberOf, QString* error)
{
    (void)Drop();
    m_adminExec = adminExec;
    if (!m_adminExec)
        return false;
    // Stale logins go from the database this run works in first, with what they own there.
    if (m_databaseExec)
        (void)m_databaseExec(DropStaleSql(), nullptr);
    (void)m_adminExec(DropStaleSql(), nullptr);
    const QString user = QStringLiteral("vey_run_") + RandomHex(8);
    const QString password = RandomHex(24);
    // The server gets the password's verifier only. The login expires on its own within the hour should
    // a run end without dropping it (the next run drops it then).
    const QString clause = PasswordVerifier::Clause(password);
    if (clause.isEmpty()) {
        if (error)
            *error = QStringLiteral("Nie można przygotować hasła użytkownika.");
        return false;
    }
    QString sql = QStringLiteral("CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS "
                                 "CONNECTION LIMIT 8%2 VALID UNTIL %3")
                      .arg(QuoteIdentifier(user), clause, ValidUntil());
    if (!memberOf.isEmpty())
        sql += QStringLiteral(" IN ROLE %1").arg(QuoteIdentifier(memberOf));
    if (!m_adminExec(sql, error))
        return false;
    m_user = user;
    m_password = password;
    return true;
}

bool CRunLogin::Renew(QString* error)
{
    if (m_user.isEmpty())
        return false;
    const QString password = RandomHex(24);
    const QString clause = PasswordVerifier::Clause(password);
    if (clause.isEmpty() ||
        !m_adminExec(QStringLiteral("ALTER ROLE %1%2 VALID UNTIL %3").arg(QuoteIdentifier(m_user), clause, ValidUntil()), error) ||
        !m_adminExec(QStringLiteral("ALTER ROLE %1 RESET ALL").arg(QuoteIdentifier(m_user)), error))
        return false;
    m_password = password;
    return true;
}

bool CRunLogin::Extend(QString* error)
{
    if (m_user.isEmpty())
        return false;
    return m_adminExec(QStringLiteral("ALTER ROLE %1 VALID UNTIL %2").arg(QuoteIdentifier(m_user), ValidUntil()), error);
}

bool CRunLogin::Drop(QString* error)
{
    if (m_user.isEmpty())
        return true;
    const QString role = QuoteIdentifier(m_user);
    // First it can log in no more and its sessions end: nothing done in them can keep it.
    (void)m_adminExec(QStringLiteral("ALTER ROLE %1 NOLOGIN PASSWORD NULL").arg(role), nullptr);
    (void)m_adminExec(QStringLiteral("SELECT pg_catalog.pg_terminate_backend(pid) FROM pg_catalog.pg_stat_activity "
                                     "WHERE usename OPERATOR(pg_catalog.=) %1")
                          .arg(Sql::QuoteLiteral(m_user)),
                      nullptr);
    // What it made in the databases it worked on, and its rights there, go before the login itself.
    if (m_databaseExec)
        (void)m_databaseExec(QStringLiteral("DROP OWNED BY %1").arg(role), nullptr);
    (void)m_adminExec(QStringLiteral("DROP OWNED BY %1").arg(role), nullptr);
    if (!m_adminExec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role), error))
        return false;
    m_user.clear();
    m_password.clear();
    return true;
}
