#include "CRunLogin.h"

#include "CSQLConnection.h"
#include "CSQLQuery.h"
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

} // namespace

CRunLogin::AdminExec CRunLogin::Through(const QString& dsn, const QString& user, const QString& password)
{
    return [dsn, user, password](const QString& sql, QString* error) {
        CSQLConnection admin;
        admin.SetDSN(dsn);
        if (!dsn.startsWith(QLatin1String("Driver={")))
            admin.SetLogin(user, password);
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

bool CRunLogin::Create(const AdminExec& adminExec, const QString& memberOf, QString* error)
{
    (void)Drop();
    m_adminExec = adminExec;
    const QString user = QStringLiteral("vey_run_") + RandomHex(8);
    const QString password = RandomHex(24);
    // It expires on its own should a run end without dropping it.
    QString sql = QStringLiteral("CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS "
                                 "CONNECTION LIMIT 8 PASSWORD %2 VALID UNTIL %3")
                      .arg(QuoteIdentifier(user), Sql::QuoteLiteral(password),
                           Sql::QuoteLiteral(QDateTime::currentDateTimeUtc().addDays(2).toString(Qt::ISODate)));
    if (!memberOf.isEmpty())
        sql += QStringLiteral(" IN ROLE %1").arg(QuoteIdentifier(memberOf));
    if (!m_adminExec || !m_adminExec(sql, error))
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
    if (!m_adminExec(QStringLiteral("ALTER ROLE %1 PASSWORD %2").arg(QuoteIdentifier(m_user), Sql::QuoteLiteral(password)), error) ||
        !m_adminExec(QStringLiteral("ALTER ROLE %1 RESET ALL").arg(QuoteIdentifier(m_user)), error))
        return false;
    m_password = password;
    return true;
}

bool CRunLogin::Drop(QString* error)
{
    if (m_user.isEmpty())
        return true;
    if (!m_adminExec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(QuoteIdentifier(m_user)), error))
        return false;
    m_user.clear();
    m_password.clear();
    return true;
}
