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

namespace {

// The administrator's statements, each on a connection of its own; a lasting session on the same server
// for the mark of a run.
struct AdminThrough {
    QString dsn;
    QString user;
    QString password;

    bool Open(CSQLConnection& admin, QString* error) const
    {
        admin.SetDSN(dsn);
        if (!dsn.startsWith(QLatin1String("Driver={")))
            admin.SetLogin(user, password);
        // The administrator's session resolves names in the catalogue only, whatever database it is on.
        admin.SetCatalogSearchPath(true);
        if (admin.Open())
            return true;
        if (error)
            *error = admin.m_lastConnectMessage;
        return false;
    }

    bool operator()(const QString& sql, QString* error) const
    {
        CSQLConnection admin;
        if (!Open(admin, error))
            return false;
        const bool ok = Sql::Exec(&admin, sql, error);
        admin.Close();
        return ok;
    }
};

} // namespace

CRunLogin::AdminExec CRunLogin::Through(const QString& dsn, const QString& user, const QString& password)
{
    return AdminThrough{dsn, user, password};
}

QString CRunLogin::MarkKeySql(const QString& login)
{
    return QStringLiteral("pg_catalog.hashtextextended(%1, 0)").arg(login);
}

QString CRunLogin::DropStaleSql()
{
    // Logins of earlier runs that ended without dropping theirs (a program killed mid-run, its connection
    // gone): a live run holds a lock keyed on its login's name for as long as it lives, taken before the
    // login was made; a login nobody holds that lock for, and without a session, is left over. What one of
    // them owns goes with it; one that cannot be dropped can log in no more.
    return QStringLiteral(
               "DO $$DECLARE r record; BEGIN FOR r IN SELECT o.rolname FROM pg_catalog.pg_roles o WHERE "
               "pg_catalog.starts_with(o.rolname, 'vey_run_') "
               "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_locks l WHERE l.locktype OPERATOR(pg_catalog.=) 'advisory' "
               "AND l.granted AND l.objsubid OPERATOR(pg_catalog.=) 1 AND ((l.classid::pg_catalog.int8 OPERATOR(pg_catalog.<<) 32) "
               "OPERATOR(pg_catalog.|) l.objid::pg_catalog.int8) OPERATOR(pg_catalog.=) %1) "
               "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a WHERE a.usename OPERATOR(pg_catalog.=) o.rolname) LOOP "
               "BEGIN EXECUTE pg_catalog.format('DROP OWNED BY %I', r.rolname); EXECUTE pg_catalog.format('DROP ROLE %I', r.rolname); "
               "EXCEPTION WHEN OTHERS THEN BEGIN EXECUTE pg_catalog.format('ALTER ROLE %I NOLOGIN PASSWORD NULL', r.rolname); "
               "EXCEPTION WHEN OTHERS THEN NULL; END; END; "
               "END LOOP; END$$")
        .arg(MarkKeySql(QStringLiteral("o.rolname")));
}

bool CRunLogin::Mark(const QString& user, QString* error)
{
    const QString sql = QStringLiteral("SELECT pg_catalog.pg_advisory_lock(%1)").arg(MarkKeySql(Sql::QuoteLiteral(user)));
    // On a session of its own that lasts until the login is dropped; an executor that is not one of
    // Through's runs its statements on one lasting session, which then holds the mark.
    if (m_markSession) {
        m_marked = m_markSession(sql, error);
        return m_marked != nullptr;
    }
    if (const AdminThrough* through = m_adminExec.target<AdminThrough>()) {
        auto holder = std::make_shared<CSQLConnection>();
        if (!through->Open(*holder, error) || !Sql::Exec(holder.get(), sql, error))
            return false;
        m_marked = holder;
        return true;
    }
    if (!m_adminExec(sql, error))
        return false;
    m_marked = std::make_shared<QString>(user);
    return true;
}

void CRunLogin::Unmark()
{
    if (!m_marked)
        return;
    if (m_adminExec && !m_markSession && !m_adminExec.target<AdminThrough>())
        (void)m_adminExec(QStringLiteral("SELECT pg_catalog.pg_advisory_unlock(%1)").arg(MarkKeySql(Sql::QuoteLiteral(m_user))), nullptr);
    m_marked.reset();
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
    // The mark that this run lives comes before its login: no other run can take the login for left over.
    if (!Mark(user, error))
        return false;
    // The server gets the password's verifier only. The login expires on its own within the hour should
    // a run end without dropping it (the next run drops it then).
    const QString clause = PasswordVerifier::Clause(password);
    if (clause.isEmpty()) {
        if (error)
            *error = QStringLiteral("Nie można przygotować hasła użytkownika.");
        Unmark();
        return false;
    }
    QString sql = QStringLiteral("CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS "
                                 "CONNECTION LIMIT 8%2 VALID UNTIL %3")
                      .arg(QuoteIdentifier(user), clause, ValidUntil());
    if (!memberOf.isEmpty())
        sql += QStringLiteral(" IN ROLE %1").arg(QuoteIdentifier(memberOf));
    m_user = user;
    if (!m_adminExec(sql, error)) {
        Unmark();
        m_user.clear();
        return false;
    }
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

bool CRunLogin::Shut(QString* error)
{
    if (m_user.isEmpty())
        return true;
    // The right to log in goes (committed) before the sessions are ended: none can start after them.
    if (!m_adminExec(QStringLiteral("ALTER ROLE %1 NOLOGIN PASSWORD NULL").arg(QuoteIdentifier(m_user)), error))
        return false;
    // Each session is waited for (up to ten seconds) until its process has ended.
    return m_adminExec(QStringLiteral("SELECT pg_catalog.pg_terminate_backend(pid, 10000) FROM pg_catalog.pg_stat_activity "
                                      "WHERE usename OPERATOR(pg_catalog.=) %1 AND pid OPERATOR(pg_catalog.<>) pg_catalog.pg_backend_pid()")
                           .arg(Sql::QuoteLiteral(m_user)),
                       error);
}

bool CRunLogin::Drop(QString* error)
{
    if (m_user.isEmpty())
        return true;
    const QString role = QuoteIdentifier(m_user);
    // First it can log in no more and its sessions end: nothing done in them can keep it.
    (void)Shut();
    // What it made in the databases it worked on, and its rights there, go before the login itself.
    if (m_databaseExec)
        (void)m_databaseExec(QStringLiteral("DROP OWNED BY %1").arg(role), nullptr);
    (void)m_adminExec(QStringLiteral("DROP OWNED BY %1").arg(role), nullptr);
    const bool dropped = m_adminExec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role), error);
    // Dropped or not, the run ends: one left over goes at the next run.
    Unmark();
    if (!dropped)
        return false;
    m_user.clear();
    m_password.clear();
    return true;
}
