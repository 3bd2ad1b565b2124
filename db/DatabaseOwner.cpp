#include "DatabaseOwner.h"

#include "CSQLQuery.h"
#include "SqlStatement.h"

namespace DatabaseOwner {

QString PrivilegedSql(const QString& roleLiteral)
{
    return QStringLiteral(
               "SELECT (r.rolsuper OR r.rolcreaterole OR EXISTS (SELECT 1 FROM pg_catalog.pg_roles s WHERE s.oid <> r.oid "
               "AND (s.rolsuper OR s.rolname IN ('pg_execute_server_program', 'pg_read_server_files', 'pg_write_server_files')) "
               "AND pg_catalog.pg_has_role(r.oid, s.oid, 'MEMBER')))::int FROM pg_catalog.pg_roles r WHERE r.rolname = %1")
        .arg(roleLiteral);
}

bool IsPrivileged(CSQLConnection* connection, const QString& role, bool& privileged, QString* error)
{
    int value = 1;
    bool noRow = false;
    if (!Sql::ScalarInt(connection, PrivilegedSql(Sql::QuoteLiteral(role)), value, &noRow, error))
        return false;
    privileged = noRow || value != 0;
    return true;
}

bool Name(CSQLConnection* connection, QString& owner, QString* error)
{
    return Sql::Scalar(connection,
                       QStringLiteral("SELECT pg_catalog.pg_get_userbyid(datdba) FROM pg_catalog.pg_database "
                                      "WHERE datname = pg_catalog.current_database()"),
                       owner, nullptr, error);
}

bool ActAs(CSQLConnection* connection, QString* actAs, QString* error)
{
    if (actAs)
        actAs->clear();
    QString owner;
    bool ownerPrivileged = true;
    if (!Name(connection, owner, error) || !IsPrivileged(connection, owner, ownerPrivileged, error))
        return false;
    if (ownerPrivileged)
        return true;
    int member = 0;
    if (!Sql::ScalarInt(connection,
                        QStringLiteral("SELECT (session_user <> %1 AND pg_catalog.pg_has_role(session_user, %1, 'MEMBER'))::int")
                            .arg(Sql::QuoteLiteral(owner)),
                        member, nullptr, error))
        return false;
    if (member == 0)
        return true;
    if (!Sql::Exec(connection, QStringLiteral("SET ROLE %1").arg(QuoteIdentifier(owner)), error))
        return false;
    if (actAs)
        *actAs = owner;
    return true;
}

} // namespace DatabaseOwner
