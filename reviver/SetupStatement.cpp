/*
 * Runs one SQL text at a time over ODBC, either collecting a query's values or committing a
 * statement. Execute and Query both go through Run, which allocates a statement handle and frees
 * it on every way out. The connection must be set and open beforehand, otherwise CodeOther comes
 * back with nothing logged.
 */
#include "SetupStatement.h"

#include "db/CSQLQuery.h"
#include "db/Logger.h"
#include "SetupConnection.h"

int SetupStatement::Execute(const QString& sql, const QString& logText)
{
    return Run(sql, logText, false);
}

int SetupStatement::Query(const QString& sql)
{
    return Run(sql, QString(), true);
}

int SetupStatement::BeginTransaction()
{
    // Set before BEGIN runs, because Run would otherwise commit straight after it and close the
    // transaction just opened.
    m_inTransaction = true;
    const int rc = Execute(QStringLiteral("BEGIN"));
    if (rc != 0)
        m_inTransaction = false;
    return rc;
}

int SetupStatement::EndTransaction()
{
    // Cleared first, so that Run also ends the driver's own transaction after COMMIT.
    m_inTransaction = false;
    return Execute(QStringLiteral("COMMIT"));
}

QString SetupStatement::GetValue(int index) const
{
    return index >= 0 && index < m_values.size() ? m_values.at(index) : QString();
}

int SetupStatement::Run(const QString& sql, const QString& logText, bool query)
{
    // Only a query resets the values, so those of the last query can still be read after an
    // Execute.
    if (query) {
        m_values.clear();
        m_columns = 0;
    }
    m_quotedFileName.clear();
    if (!m_connection || !m_connection->IsOpen())
        return CodeOther;
    Logger log(m_appName, QStringLiteral("reviver.log"));
    SQLHDBC dbc = m_connection->Handle();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SqlSucceeded(Odbc::AllocStmt(dbc, &stmt)))
        return CodeOther;

    // The diagnostics are read before the handle is freed, since they go with it.
    auto fail = [&](SQLSMALLINT type, SQLHANDLE handle) {
        log.WriteLine(logText.isEmpty() ? sql : logText);
        const int code = HandleSqlError(type, handle);
        m_quotedFileName.clear();
        Odbc::FreeStmt(stmt, SQL_DROP);
        return code;
    };

    SQLRETURN rc = Odbc::ExecDirect(stmt, sql);
    if (rc == SQL_ERROR)
        return fail(SQL_HANDLE_STMT, stmt);
    // SQL_NO_DATA counts as success: an UPDATE or DELETE that touches no row returns it.
    if (!SqlSucceeded(rc) && rc != SQL_NO_DATA) {
        Odbc::FreeStmt(stmt, SQL_DROP);
        return CodeOther;
    }

    int result = 0;
    if (query) {
        SQLSMALLINT cols = 0;
        Odbc::NumResultCols(stmt, &cols);
        m_columns = cols;
        for (;;) {
            rc = SQLFetch(stmt);
            if (rc == SQL_NO_DATA)
                break;
            if (!SqlSucceeded(rc)) {
                result = CodeOther;
                break;
            }
            for (SQLUSMALLINT c = 1; c <= cols; ++c) {
                QByteArray value;
                char buf[1024];
                SQLLEN ind = 0;
                for (;;) {
                    const SQLRETURN g = Odbc::GetData(stmt, c, SQL_C_CHAR, buf, sizeof(buf), &ind);
                    if (g == SQL_NO_DATA || !SqlSucceeded(g) || ind == SQL_NULL_DATA)
                        break;
                    // A full buffer holds 1023 bytes and a terminator. A value of 2500 bytes
                    // arrives as 1023, 1023 and 454; the last piece returns SQL_SUCCESS and ends
                    // the loop.
                    const qsizetype got =
                        (ind == SQL_NO_TOTAL || ind >= SQLLEN(sizeof(buf))) ? qsizetype(sizeof(buf) - 1) : qsizetype(ind);
                    value.append(buf, got);
                    if (g == SQL_SUCCESS)
                        break;
                }
                // Cut after decoding, so no multi-byte letter is split. NULL is stored as an empty
                // text, which keeps row * columns + column valid.
                m_values << QString::fromUtf8(value).left(49);
            }
        }
    } else {
        // A batch of several statements reports a later statement's failure on its own result.
        for (;;) {
            const SQLRETURN more = SQLMoreResults(stmt);
            if (more == SQL_NO_DATA || more == SQL_INVALID_HANDLE)
                break;
            if (more == SQL_ERROR)
                return fail(SQL_HANDLE_STMT, stmt);
        }
        if (!m_inTransaction && !SqlSucceeded(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)))
            result = CodeOther;
    }
    Odbc::FreeStmt(stmt, SQL_DROP);
    return result;
}

int SetupStatement::UseDatabase(const QString& database)
{
    m_quotedFileName.clear();
    if (!m_connection || !m_connection->IsOpen())
        return CodeOther;
    // Asking for the database already in use costs no new connection.
    if (m_connection->CurrentDatabase() == database)
        return 0;
    QList<Odbc::DiagRecord> failure;
    if (m_connection->OpenDatabase(database, &failure))
        return 0;
    Logger log(m_appName, QStringLiteral("reviver.log"));
    log.WriteLine(QStringLiteral("USE ") + QuoteIdentifier(database));
    const int code = HandleSqlError(failure);
    m_quotedFileName.clear();
    return code;
}
