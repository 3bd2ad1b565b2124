/*
 * Runs SQL text on a connection handle owned by the caller and turns the driver's diagnostics into
 * list entries, log lines or message boxes. Prepare allocates the statement, BindOutputParam may
 * then attach a result variable, and Execute runs the text and passes its outcome to Report. A
 * non-null m_hstmt is the sign that Prepare succeeded, and the other methods test it first. Close
 * before the connection is disconnected, because ODBC frees a connection's statements along with
 * it.
 */
#include "CSQLExec.h"

#include "CSQLConnection.h"
#include "Logger.h"
#include "VeyMessageBox.h"

CSQLExec::CSQLExec(const QString& appName)
    : m_appName(appName)
{
}

CSQLExec::~CSQLExec()
{
    if (m_hstmt)
        Close();
}

SQLRETURN CSQLExec::Prepare(SQLHDBC hdbc)
{
    m_hdbc = hdbc;
    m_handleResult = SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &m_hstmt);
    if (!SqlSucceeded(m_handleResult))
        m_hstmt = SQL_NULL_HSTMT;
    return m_handleResult;
}

// The driver writes through target and m_outInd while the statement runs, so both must outlive
// Execute. Parameter numbers start at 1.
SQLRETURN CSQLExec::BindOutputParam(int* target, int paramNumber)
{
    if (!m_hstmt)
        return SQL_ERROR;
    return SQLBindParameter(m_hstmt, SQLUSMALLINT(paramNumber), SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                            target, 0, &m_outInd);
}

// Drops whatever precedes the first "[SQL": "[A][SQL B]text" becomes "[SQL B]text". A message
// without that tag is returned whole.
static QString FromSqlOn(const QString& message)
{
    const qsizetype at = message.indexOf(QLatin1String("[SQL"));
    return at >= 0 ? message.mid(at) : message;
}

void CSQLExec::Report(bool failed, int flags, QStringList* messages)
{
    Logger log(m_appName, QStringLiteral("vey.log"));
    const QList<Odbc::DiagRecord> recs = Odbc::ReadDiag(SQL_HANDLE_STMT, m_hstmt, 1000);
    m_recordNumber = SQLSMALLINT(recs.size());
    // Each record overwrites the fields behind the getters, so with several records they describe
    // the last one.
    for (const Odbc::DiagRecord& r : recs) {
        m_state = r.state;
        m_nativeError = int(r.native);
        m_message = r.message;
        m_messageLength = SQLSMALLINT(r.message.size());
        const QString cut = FromSqlOn(r.message);
        if (messages)
            messages->append(failed ? r.message : cut);
        // Quiet overrides Log and Box, but the list and the getters are already filled.
        if (flags & Quiet)
            continue;
        // The native code is padded to five places, so 7 is logged as 00007.
        if (flags & Log)
            log.WriteLine(QStringLiteral("(%1)(%2):%3").arg(r.state, QString::number(r.native).rightJustified(5, u'0'), cut));
        if (flags & Box) {
            if (failed)
                VeyMessageBox(QStringLiteral("Stan: %1  Kod: %2  \nKomunikat: %3")
                                  .arg(r.state,
                                       QString::number(r.native).rightJustified(5, u'0'),
                                       r.message),
                              Vey::MB_OK | Vey::MB_ICONERROR);
            else
                VeyMessageBox(cut, Vey::MB_OK | Vey::MB_ICONINFORMATION);
        }
    }
    m_diagResult = SQL_NO_DATA;
}

SQLRETURN CSQLExec::Execute(const QString& sql, int flags, QStringList* messages)
{
    if (!m_hstmt) {
        if (messages)
            messages->prepend(QStringLiteral("CSQLExec::Najpierw wykonaj 'Prepare((SQLHANDLE *)hdbc)'"));
        return -1;
    }
    // A statement longer than the statement buffer is refused: running a cut statement could do
    // something other than what was asked.
    if (sql.size() > kMaxSql) {
        m_state = QStringLiteral("22001");
        m_message = QStringLiteral("CSQLExec::Execute : polecenie SQL jest za długie (%1 znaków)").arg(sql.size());
        if (messages)
            messages->append(m_message);
        if (!(flags & Quiet)) {
            if (flags & Log)
                Logger(m_appName, QStringLiteral("vey.log")).WriteLine(m_message);
            if (flags & Box)
                VeyMessageBox(m_message, Vey::MB_OK | Vey::MB_ICONERROR);
        }
        return SQL_ERROR;
    }
    m_sql = sql;
    CSQLConnection::ForgetIdentity(m_hdbc);
    m_execResult = SQLExecDirectW(m_hstmt, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(m_sql.utf16())), SQL_NTS);
    // SQL_NO_DATA, the answer of an UPDATE or DELETE that touched no row, matches neither branch
    // and is returned without a report.
    if (m_execResult == SQL_ERROR)
        Report(true, flags, messages);
    else if (SqlSucceeded(m_execResult))
        Report(false, flags, messages);
    return m_execResult;
}

// ODBC guarantees output parameters only once all results are consumed, so call this before
// reading a bound target. It answers SQL_NO_DATA however the loop ended.
SQLRETURN CSQLExec::SkipResults()
{
    if (!m_hstmt)
        return SQL_NO_DATA;
    SQLRETURN rc;
    do {
        rc = SQLMoreResults(m_hstmt);
    } while (rc != SQL_NO_DATA && rc != SQL_ERROR && rc != SQL_INVALID_HANDLE);
    return SQL_NO_DATA;
}

SQLRETURN CSQLExec::Close()
{
    if (!m_hstmt)
        return SQL_SUCCESS;
    m_handleResult = SQLFreeHandle(SQL_HANDLE_STMT, m_hstmt);
    m_hstmt = SQL_NULL_HSTMT;
    return m_handleResult;
}
