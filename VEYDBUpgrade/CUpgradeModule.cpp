/*
 * Runs the SQL of the upgrade steps on a connection it borrows and never closes. Each changing
 * statement gets a CSQLExec of its own in ExecuteStatement, while the version write and the
 * database check share m_query. The pointer and that query are set together by SetConnection, so
 * it must come before the other calls. A transaction belongs to the connection, hence to
 * everything that works on it.
 */
#include "CUpgradeModule.h"

#include "db/CSQLExec.h"
#include "db/Logger.h"
#include "db/SqlStatement.h"

CUpgradeModule::CUpgradeModule(CSQLConnection* connection)
{
    SetConnection(connection);
}

CUpgradeModule::~CUpgradeModule()
{
    // The connection belongs to the library; only the module's own statement goes.
    m_query.Close();
}

// m_database is left as it was, so after a change of connection UseDatabase has to run again
// before GetDatabaseName is right.
void CUpgradeModule::SetConnection(CSQLConnection* connection)
{
    m_pConnection = connection;
    m_query.SetConnection(connection);
}

bool CUpgradeModule::UseDatabase(const QString& name)
{
    if (!m_pConnection || !m_pConnection->IsConnected())
        return false;
    QString current;
    if (!m_query.ExecScalarString(current, QStringLiteral("SELECT current_database()")) || current.isEmpty())
        return false;
    // The comparison is case-sensitive, and on a mismatch the name remembered earlier stays.
    if (!name.isEmpty() && current != name)
        return false;
    m_database = current;
    return true;
}

int CUpgradeModule::WriteDbVersion(int version)
{
    const QString sql = QStringLiteral("UPDATE PARAM SET PAR_INT = %1 WHERE PAR_ID = %2").arg(QString::number(version), QString::number(11));
    const bool ok = m_query.Execute(sql);
    m_query.Close();
    return ok ? 1 : -1;
}

// SQL_ERROR is -1, so a missing connection or a failed Prepare looks to the caller like a failed
// statement, and one test for >= 0 covers them.
int CUpgradeModule::ExecuteStatement(const QString& sql)
{
    if (!m_pConnection || !m_pConnection->IsConnected())
        return SQL_ERROR;
    CSQLExec exec(QStringLiteral("VEYLumetra"));
    if (!SqlSucceeded(exec.Prepare(m_pConnection->m_hdbc)))
        return SQL_ERROR;
    SQLRETURN rc = exec.Execute(sql, CSQLExec::Log);
    // An UPDATE or DELETE that touched no row still ran.
    if (rc == SQL_NO_DATA)
        rc = SQL_SUCCESS;
    exec.Close();
    return int(rc);
}

QList<QStringList> CUpgradeModule::SelectRows(const QString& sql, bool* ok)
{
    QList<QStringList> rows;
    const bool opened = Sql::Rows(m_pConnection, sql, rows);
    if (ok)
        *ok = opened;
    return rows;
}

bool CUpgradeModule::BeginTrans()
{
    if (!m_pConnection)
        return false;
    // An open transaction is joined, not nested: nothing counts the calls, so the first commit or
    // rollback ends it for everyone.
    if (m_pConnection->InTransaction())
        return true;
    return m_pConnection->BeginTrans();
}

bool CUpgradeModule::CommitTrans()
{
    return m_pConnection && m_pConnection->CommitTrans();
}

bool CUpgradeModule::RollbackTrans()
{
    return m_pConnection && m_pConnection->RollbackTrans();
}

void CUpgradeModule::Log(const QString& line)
{
    Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(line);
}

bool CUpgradeModule::CreateUniqueIndex(const QString& name, const QString& table, const QString& idColumn,
                                       const QStringList& columns)
{
    // SelectRows sets this flag; an empty list alone could mean either no rows or a failed query.
    bool ok = false;
    // PostgreSQL folds unquoted names to lower case, so an index created as IX_A is listed as
    // ix_a; hence the lower().
    const QList<QStringList> exists =
        SelectRows(QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() AND indexname = lower(%1)")
                       .arg(Sql::QuoteLiteral(name)),
                   &ok);
    if (!ok)
        return false;
    if (!exists.isEmpty())
        return true;
    const QString key = columns.join(QStringLiteral(", "));
    QStringList present;
    // GROUP BY puts NULLs into one group, though a unique index lets them repeat, so keys with a
    // NULL are left out of the search.
    for (const QString& c : columns)
        present << c + QStringLiteral(" IS NOT NULL");
    // Clashes are sought before the index is tried, because in PostgreSQL a failed CREATE inside a
    // transaction would block every later statement until a rollback.
    const QList<QStringList> clashes = SelectRows(
        QStringLiteral("SELECT %1, %2 FROM %3 WHERE (%2) IN (SELECT %2 FROM %3 WHERE %4 GROUP BY %2 HAVING count(*) > 1) "
                       "ORDER BY %2, %1")
            .arg(idColumn, key, table, present.join(QStringLiteral(" AND "))),
        &ok);
    if (!ok)
        return false;
    if (!clashes.isEmpty()) {
        QStringList rows;
        for (const QStringList& row : clashes) {
            QStringList values;
            // Column 0 is the id, so the key starts at 1: ids 3 and 7 sharing the key x, y give
            // "ID 3: 'x', 'y'; ID 7: 'x', 'y'" when idColumn is ID.
            for (int i = 1; i < row.size(); ++i)
                values << QLatin1Char('\'') + row[i] + QLatin1Char('\'');
            rows << QStringLiteral("%1 %2: %3").arg(idColumn, row.value(0), values.join(QStringLiteral(", ")));
        }
        Log(QStringLiteral("Pominięto indeks %1: wiersze %2 o tym samym kluczu (%3): %4")
                .arg(name, table, key, rows.join(QStringLiteral("; "))));
        return true;
    }
    const bool created = ExecuteStatement(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(name, table, key)) >= 0;
    return created;
}
