/*
 * Holds one row of a table in memory and reads, inserts, updates and deletes it through ODBC. Open
 * gives each ordinary column a text buffer and an indicator and binds the same memory to the
 * select as output and to the insert and update as parameters, so what a fetch or a SetField call
 * leaves there is what the next write sends. Long columns keep their bytes in m_long instead, read
 * in pieces after the fetch and sent in pieces while the statement runs. SetSource comes before
 * Open, and Close releases the statements before the memory they point to.
 */
#include "VEYTable.h"

#include "TransactionMark.h"

#include "Logger.h"
#include "VeyMessageBox.h"

#include <cstdlib>
#include <cstring>

VEYTable::VEYTable() = default;

VEYTable::~VEYTable()
{
    if (m_open)
        Close();
}

void VEYTable::SetSource(const QString& table, const QString& columns)
{
    // Both texts go into the SQL as they are. A change after Open would reach the next SELECT,
    // while the buffers, bindings, INSERT and UPDATE still fit the old columns.
    m_table = table;
    m_columns = columns.isEmpty() ? QStringLiteral("*") : columns;
}

bool VEYTable::IsLong(const ColumnSlot& s) const
{
    return s.sqlType == SQL_LONGVARBINARY || s.sqlType == SQL_LONGVARCHAR || s.sqlType == SQL_WLONGVARCHAR;
}

// The one diagnostics trail of a failed write: the log gets it, the caller may read it.
void VEYTable::RecordFailure(SQLRETURN rc, SQLHSTMT stmt)
{
    QList<Odbc::DiagRecord> recs;
    // A write can fail with a code other than SQL_ERROR; it is passed on as SQL_ERROR so that it
    // is logged as a failure. Callers come here before they close the statement, because its
    // diagnostics do not outlive that.
    m_errorText = LogSqlError(rc == SQL_ERROR ? rc : SQL_ERROR, SQL_HANDLE_STMT, stmt, &recs);
    // The lost link is marked before NoteFailedStatement, which checks m_linkLost before it asks
    // the server about the transaction.
    if (Odbc::AnyLinkLost(recs) && m_pConnection)
        m_pConnection->MarkLinkLost();
    TransactionMark::NoteFailedStatement(m_pConnection);
}

bool VEYTable::Open()
{
    if (m_open)
        return true;
    if (!m_pConnection)
        return false;
    if (!m_pConnection->m_connected && !m_pConnection->Open()) {
        VeyMessageBox(QStringLiteral("[VEYTable].[Open::m_pConnection->Open() FAILED"));
        return false;
    }
    m_henv = m_pConnection->m_henv;
    m_hdbc = m_pConnection->m_hdbc;

    // Describe the columns without reading any row of the table.
    Odbc::AllocStmt(m_hdbc, &hstmt);
    Odbc::SetStmtOption(hstmt, SQL_CONCURRENCY, SQL_CONCUR_READ_ONLY);
    Odbc::SetStmtOption(hstmt, SQL_ROWSET_SIZE, 1);
    m_lastRc = Odbc::ExecDirect(hstmt, QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(m_columns, m_table));
    if (!SqlSucceeded(SQLRETURN(m_lastRc))) {
        LogSqlError(SQLRETURN(m_lastRc), SQL_HANDLE_STMT, hstmt);
        Odbc::FreeStmt(hstmt, SQL_DROP);
        hstmt = SQL_NULL_HSTMT;
        return false;
    }
    Odbc::NumResultCols(hstmt, &m_columnCount);
    m_slots.resize(m_columnCount);
    m_long.resize(m_columnCount);
    for (int i = 0; i < m_columnCount; ++i) {
        ColumnSlot& s = m_slots[i];
        SQLULEN size = 0;
        Odbc::DescribeCol(hstmt, SQLUSMALLINT(i + 1), &s.name, ColumnSlot::kNameChars, &s.nameLen, &s.sqlType, &size,
                          &s.digits, &s.nullable);
        s.size = size;
        // The select, insert and update bindings all keep this address, so the indicator, like the
        // buffer, must stay in place until Close.
        s.ind = new SQLLEN[1];
        s.ind[0] = 0;
        if (IsLong(s)) {
            s.size = 0;
            s.bufLen = 0;
            continue;
        }
        // The buffer holds text and needs room for the terminator, and an integer also for its
        // sign: the described size 10 becomes 12, enough for -2147483648 and the zero byte.
        if (s.sqlType == SQL_INTEGER)
            size += 2;
        else
            size += 1;
        if (size > ColumnSlot::kSizeCap)
            size = ColumnSlot::kSizeCap;
        s.size = size;
        s.bufLen = s.BytesFor(size);
        s.buffer = new char[size_t(s.bufLen)];
        std::memset(s.buffer, 0, size_t(s.bufLen));
    }
    Odbc::FreeStmt(hstmt, SQL_CLOSE);
    m_open = 1;

    // An identity key must be the first column, as that one is left out of both statements.
    // Columns ID, A, B then give ( A, B ) VALUES ( ?, ? ) and SET A = ?, B = ?, in the order in
    // which BindParams numbers its parameters.
    const int first = m_autoKey ? 1 : 0;
    QStringList names, marks, sets;
    for (int i = first; i < m_columnCount; ++i) {
        names << m_slots[i].name;
        marks << QStringLiteral("?");
        sets << m_slots[i].name + QStringLiteral(" = ?");
    }
    m_insertSql = QStringLiteral("INSERT INTO ") + m_table + QStringLiteral(" ( ") + names.join(QStringLiteral(", ")) +
                  QStringLiteral(" ) VALUES ( ") + marks.join(QStringLiteral(", ")) + QStringLiteral(" ) ");
    m_updateSql = QStringLiteral("UPDATE ") + m_table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                  QStringLiteral(" ");

    Odbc::AllocStmt(m_hdbc, &hstmt_ins);
    BindParams(hstmt_ins, true);
    // Prepared once: each insert only executes. With an identity key the new id comes back with it.
    m_insertPrepared = SqlSucceeded(SQLPrepareW(hstmt_ins, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(
                                                               InsertStatement().utf16())),
                                                SQL_NTS));
    Odbc::AllocStmt(m_hdbc, &hstmt_upd);
    BindParams(hstmt_upd, false);

    Odbc::AllocStmt(m_hdbc, &hstmt_get);
    Odbc::SetStmtOption(hstmt_get, SQL_CONCURRENCY, SQL_CONCUR_READ_ONLY);
    // FetchCurrent uses SQL_FETCH_FIRST, which a forward-only cursor does not allow.
    Odbc::SetStmtOption(hstmt_get, SQL_CURSOR_TYPE, SQL_CURSOR_STATIC);
    Odbc::SetStmtOption(hstmt_get, SQL_ROWSET_SIZE, 1);
    for (int i = 0; i < m_columnCount; ++i) {
        ColumnSlot& s = m_slots[i];
        if (!IsLong(s))
            Odbc::BindCol(hstmt_get, SQLUSMALLINT(i + 1), SQL_C_CHAR, s.buffer, s.bufLen, s.ind);
    }
    // The row the condition names, else the table's first row in no particular order (which, in a
    // transaction that rewrote many rows, lies behind all their old versions).
    FetchCurrent();
    // An empty table opens too: the first fetch reports through m_lastRc and m_rowsFetched, and
    // its return value is not used.
    return true;
}

bool VEYTable::BindParams(SQLHSTMT stmt, bool report)
{
    bool ok = true;
    const int first = m_autoKey ? 1 : 0;
    for (int i = first; i < m_columnCount; ++i) {
        ColumnSlot& s = m_slots[i];
        const SQLUSMALLINT par = SQLUSMALLINT(i - first + 1);
        SQLRETURN rc;
        if (IsLong(s)) {
            // Sent by put-data; the token SQLParamData returns is the column number.
            const bool binary = s.sqlType == SQL_LONGVARBINARY;
            rc = Odbc::BindParameter(stmt, par, SQL_PARAM_INPUT, binary ? SQL_C_BINARY : SQL_C_CHAR, s.sqlType, 0, 0,
                                     reinterpret_cast<SQLPOINTER>(quintptr(i)), 0, s.ind);
        } else {
            // The value is sent as text and converted to the column's type on the way. Only the
            // address is bound, so the buffer is read when the statement runs and nothing is bound
            // again between writes.
            rc = Odbc::BindParameter(stmt, par, SQL_PARAM_INPUT, SQL_C_CHAR, s.sqlType, s.size, s.digits, s.buffer,
                                     s.bufLen, s.ind);
        }
        if (!SqlSucceeded(rc)) {
            ok = false;
            if (report)
                VeyMessageBox(OdbcCollectDiag(SQL_HANDLE_STMT, stmt));
        }
    }
    return ok;
}

bool VEYTable::FetchCurrent()
{
    if (m_pConnection)
        m_pConnection->ForgetIdentity();
    // The old cursor must be closed before the statement can run again; SQL_CLOSE keeps the column
    // bindings.
    Odbc::FreeStmt(hstmt_get, SQL_CLOSE);
    const QString cond = m_where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + m_where;
    // The physical row id travels along so that the fetched row can be deleted.
    SQLRETURN rc = SQL_ERROR;
    if (m_selectHasCtid) {
        m_selectSql = QStringLiteral("SELECT %1, ctid FROM %2%3 LIMIT 1").arg(m_columns, m_table, cond);
        Odbc::BindCol(hstmt_get, SQLUSMALLINT(m_columnCount + 1), SQL_C_CHAR, m_ctidBuf, sizeof m_ctidBuf, &m_ctidInd);
        rc = Odbc::ExecDirect(hstmt_get, m_selectSql);
        // Inside a transaction the second attempt can work only if the driver has taken back the
        // failed statement alone (StatementRollback.h). Without row ids m_ctid stays empty, so
        // DeleteCurrent refuses.
        if (rc == SQL_ERROR) {
            // A view or a source without row ids: read without them.
            m_selectHasCtid = false;
            Odbc::FreeStmt(hstmt_get, SQL_CLOSE);
            // SQL_UNBIND drops every column binding, because the one for ctid would now lie past
            // the end of the result; the others are then made again.
            Odbc::FreeStmt(hstmt_get, SQL_UNBIND);
            for (int i = 0; i < m_columnCount; ++i)
                if (!IsLong(m_slots[i]))
                    Odbc::BindCol(hstmt_get, SQLUSMALLINT(i + 1), SQL_C_CHAR, m_slots[i].buffer, m_slots[i].bufLen,
                                  m_slots[i].ind);
        }
    }
    if (!m_selectHasCtid) {
        m_selectSql = QStringLiteral("SELECT %1 FROM %2%3 LIMIT 1").arg(m_columns, m_table, cond);
        rc = Odbc::ExecDirect(hstmt_get, m_selectSql);
    }
    // Cleared before the outcome is known, so that after a failed or empty read DeleteCurrent
    // finds no row. The column buffers are not cleared here: check m_rowsFetched before using
    // them.
    m_ctid.clear();
    m_rowsFetched = 0;
    if (rc == SQL_ERROR) {
        m_lastRc = rc;
        QList<Odbc::DiagRecord> recs;
        m_errorText = LogSqlError(rc, SQL_HANDLE_STMT, hstmt_get, &recs);
        if (Odbc::AnyLinkLost(recs) && m_pConnection)
            m_pConnection->MarkLinkLost();
        return false;
    }
    rc = Odbc::ExtendedFetch(hstmt_get, SQL_FETCH_FIRST, 1, &m_rowsFetched, &m_rowStatus);
    m_lastRc = rc;
    if (rc == SQL_ERROR) {
        m_rowsFetched = 0;
        return false;
    }
    if (rc == SQL_NO_DATA) {
        m_rowsFetched = 0;
        return false;
    }
    if (m_selectHasCtid && m_ctidInd > 0)
        m_ctid = QByteArray(m_ctidBuf, qsizetype(::strnlen(m_ctidBuf, sizeof m_ctidBuf)));
    ReadLongValues();
    return SqlSucceeded(rc);
}

bool VEYTable::ReadLongValues()
{
    bool ok = true;
    for (int i = 0; i < m_columnCount; ++i) {
        ColumnSlot& s = m_slots[i];
        if (!IsLong(s))
            continue;
        const bool binary = s.sqlType == SQL_LONGVARBINARY;
        QByteArray whole;
        bool isNull = false;
        char piece[32768];
        for (;;) {
            SQLLEN got = 0;
            const SQLRETURN rc =
                Odbc::GetData(hstmt_get, SQLUSMALLINT(i + 1), binary ? SQL_C_BINARY : SQL_C_CHAR, piece, sizeof piece, &got);
            if (rc == SQL_NO_DATA)
                break;
            if (!SqlSucceeded(rc)) {
                ok = false;
                break;
            }
            if (got == SQL_NULL_DATA) {
                isNull = true;
                break;
            }
            // A text piece ends in a zero byte, which leaves 32767 bytes for data; a binary one
            // uses all 32768. got is the length that remained before this call: a text of 40000
            // bytes gives 40000, so 32767 are appended, then 7233, which fits and ends the loop.
            const qsizetype room = binary ? qsizetype(sizeof piece) : qsizetype(sizeof piece) - 1;
            if (got == SQL_NO_TOTAL || got > room) {
                whole.append(piece, room);
            } else {
                whole.append(piece, qsizetype(got));
                break;
            }
        }
        if (isNull) {
            m_long[i].clear();
            s.size = 0;
            s.ind[0] = SQL_NULL_DATA;
        } else {
            SetLongValue(i, whole.constData(), whole.size());
            // The write parameters share this indicator, so an Update sends the value just read
            // unless a SetField call replaces it.
            s.ind[0] = SQL_DATA_AT_EXEC;
        }
    }
    return ok;
}

void VEYTable::SetLongValue(int col, const char* data, qsizetype len)
{
    m_long[col] = QByteArray(data, len);
    m_slots[col].size = SQLULEN(len);
}

bool VEYTable::Requery()
{
    if (!m_open)
        return false;
    const bool ok = FetchCurrent();
    if (m_lastRc == SQL_ERROR)
        VeyMessageBox(OdbcCollectDiag(SQL_HANDLE_STMT, hstmt_get));
    if (m_lastRc == SQL_NO_DATA)
        m_rowsFetched = 0;
    return ok;
}

Loaded VEYTable::RequeryRow()
{
    if (!m_open)
        return Loaded::Failed;
    if (Requery())
        return Loaded::Row;
    // Requery returns false in both cases; m_lastRc tells an empty result from an error.
    return m_lastRc == SQL_NO_DATA ? Loaded::NoRow : Loaded::Failed;
}

bool VEYTable::SendDataAtExec(SQLHSTMT stmt, SQLRETURN& rc)
{
    // SQLParamData names the next long column through its token or, once all are sent, finishes
    // the statement; its last code replaces rc and is the result of the write. A statement that
    // needs no long value skips the loop.
    while (rc == SQL_NEED_DATA) {
        SQLPOINTER token = nullptr;
        rc = Odbc::ParamData(stmt, &token);
        if (rc != SQL_NEED_DATA)
            break;
        const int col = int(quintptr(token));
        if (col >= 0 && col < m_columnCount && m_slots[col].ind[0] != SQL_NULL_DATA) {
            const QByteArray& v = m_long[col];
            const char* p = v.constData();
            qsizetype left = v.size();
            SQLRETURN prc = SQL_SUCCESS;
            // The last piece goes out after the loop: a value of two and a half chunks takes three
            // calls, and an empty one still takes a call of zero length, which makes it empty and
            // not NULL.
            while (left > m_putDataChunk && prc == SQL_SUCCESS) {
                prc = Odbc::PutData(stmt, const_cast<char*>(p), m_putDataChunk);
                p += m_putDataChunk;
                left -= m_putDataChunk;
            }
            Odbc::PutData(stmt, const_cast<char*>(p), SQLLEN(left));
        } else {
            Odbc::PutData(stmt, nullptr, SQL_NULL_DATA);
        }
    }
    return SqlSucceeded(rc);
}

// The INSERT text, returning the identity key when the table has one, so its id is kept on the connection.
QString VEYTable::InsertStatement() const
{
    if (m_autoKey && m_columnCount > 0)
        return m_insertSql + QStringLiteral("RETURNING ") + m_slots[0].name;
    return m_insertSql;
}

bool VEYTable::Insert()
{
    if (!m_open)
        return false;
    m_errorText.clear();
    // Open leaves the indicator at 0. Without SQL_DATA_AT_EXEC the driver would take the bound
    // pointer, which is only a column number, for the address of the data.
    for (int i = 0; i < m_columnCount; ++i)
        if (IsLong(m_slots[i]) && m_slots[i].ind[0] != SQL_NULL_DATA)
            m_slots[i].ind[0] = SQL_DATA_AT_EXEC;
    if (m_pConnection)
        m_pConnection->ForgetIdentity();
    SQLRETURN rc = m_insertPrepared ? SQLExecute(hstmt_ins) : Odbc::ExecDirect(hstmt_ins, InsertStatement());
    SendDataAtExec(hstmt_ins, rc);
    m_lastRc = rc;
    const bool ok = SqlSucceeded(rc);
    if (!ok) {
        RecordFailure(rc, hstmt_ins);
    } else if (m_autoKey && m_pConnection) {
        // If the returned id cannot be read, the insert still counts as done, but the identity is
        // not marked valid.
        if (SqlSucceeded(SQLFetch(hstmt_ins))) {
            char id[32] = {};
            SQLLEN ind = 0;
            if (SqlSucceeded(Odbc::GetData(hstmt_ins, 1, SQL_C_CHAR, id, sizeof id, &ind)) && ind > 0) {
                m_pConnection->m_lastIdentity = std::atoll(id);
                m_pConnection->m_lastIdentityValid = true;
            }
        }
    }
    Odbc::FreeStmt(hstmt_ins, SQL_CLOSE);
    return ok;
}

// Writes every bound column, changed or not, to every row that m_where matches. Fetch the row
// first, or columns that were not set are overwritten with whatever the buffers hold.
bool VEYTable::Update()
{
    if (!m_open)
        return false;
    m_errorText.clear();
    // The condition is always appended: an empty one makes the statement fail rather than touch every row.
    const QString sql = m_updateSql + QStringLiteral(" WHERE ") + m_where;
    m_selectSql = sql;
    for (int i = 0; i < m_columnCount; ++i)
        if (IsLong(m_slots[i]) && m_slots[i].ind[0] != SQL_NULL_DATA)
            m_slots[i].ind[0] = SQL_DATA_AT_EXEC;
    if (m_pConnection)
        m_pConnection->ForgetIdentity();
    SQLRETURN rc = Odbc::ExecDirect(hstmt_upd, sql);
    SendDataAtExec(hstmt_upd, rc);
    m_lastRc = rc;
    // An update that matched no row is not an error.
    const bool ok = SqlSucceeded(rc) || rc == SQL_NO_DATA;
    if (!ok)
        RecordFailure(rc, hstmt_upd);
    Odbc::FreeStmt(hstmt_upd, SQL_CLOSE);
    return ok;
}

bool VEYTable::DeleteCurrent()
{
    // The ctid names one physical version of the row. In PostgreSQL an update gives the row a new
    // one, so after Update the row has to be fetched again before it can be deleted here.
    if (!m_open || m_rowsFetched == 0 || m_ctid.isEmpty())
        return false;
    m_errorText.clear();
    SQLHSTMT del = SQL_NULL_HSTMT;
    if (!SqlSucceeded(Odbc::AllocStmt(m_hdbc, &del)))
        return false;
    // The row id comes from the server, never from a user.
    const QString sql =
        QStringLiteral("DELETE FROM %1 WHERE ctid = '%2'").arg(m_table, QString::fromLatin1(m_ctid));
    if (m_pConnection)
        m_pConnection->ForgetIdentity();
    const SQLRETURN rc = Odbc::ExecDirect(del, sql);
    m_lastRc = rc;
    const bool ok = SqlSucceeded(rc);
    if (!ok)
        RecordFailure(rc, del);
    Odbc::FreeStmt(del, SQL_DROP);
    if (ok) {
        m_rowsFetched = 0;
        m_ctid.clear();
    }
    return ok;
}

void VEYTable::FreeAll()
{
    for (ColumnSlot& s : m_slots) {
        delete[] s.buffer;
        delete[] s.ind;
    }
    m_slots.clear();
    m_long.clear();
}

bool VEYTable::Close()
{
    if (!m_open)
        return true;
    struct Step {
        SQLHSTMT* stmt;
        SQLUSMALLINT option;
        const char* text;
    };
    // Bindings are released first, then the handles are dropped, and only then does FreeAll delete
    // the memory they pointed to. A null handle is skipped and a dropped one is set to null, so
    // none is freed twice.
    const Step steps[] = {
        {&hstmt_get, SQL_UNBIND, "VEYTable::Close hstmt_get, SQL_UNBIND"},
        {&hstmt_upd, SQL_RESET_PARAMS, "VEYTable::Close hstmt_upd, SQL_RESET_PARAMS"},
        {&hstmt_ins, SQL_RESET_PARAMS, "VEYTable::Close hstmt_ins, SQL_RESET_PARAMS"},
        {&hstmt_get, SQL_DROP, "VEYTable::Close hstmt_get, SQL_DROP"},
        {&hstmt_upd, SQL_DROP, "VEYTable::Close hstmt_upd, SQL_DROP"},
        {&hstmt_ins, SQL_DROP, "VEYTable::Close hstmt_ins, SQL_DROP"},
        {&hstmt, SQL_DROP, "VEYTable::Close hstmt, SQL_DROP"},
    };
    SQLRETURN rc = SQL_SUCCESS;
    for (const Step& st : steps) {
        if (!*st.stmt)
            continue;
        rc = Odbc::FreeStmt(*st.stmt, st.option);
        if (rc != SQL_SUCCESS)
            VeyMessageBox(QString::fromUtf8(st.text));
        if (st.option == SQL_DROP)
            *st.stmt = SQL_NULL_HSTMT;
    }
    FreeAll();
    m_open = 0;
    m_rowsFetched = 0;
    return rc == SQL_SUCCESS;
}

// NULL, a column out of range and binary data all read as an empty string; IsFieldNull and
// GetFieldBinary tell them apart.
QString VEYTable::GetFieldString(int col) const
{
    if (col < 0 || col >= m_columnCount || IsFieldNull(col))
        return QString();
    const ColumnSlot& s = m_slots[col];
    if (IsLong(s))
        return s.sqlType == SQL_LONGVARBINARY ? QString() : QString::fromUtf8(m_long[col]);
    QByteArray v(s.buffer, qsizetype(::strnlen(s.buffer, size_t(s.bufLen))));
    // A value of .50 becomes 0.50.
    if ((s.sqlType == SQL_NUMERIC || s.sqlType == SQL_DECIMAL) && v.startsWith('.'))
        v.prepend('0');
    return QString::fromUtf8(v);
}

// Turns 12.50 into 12,50 for SQL_NUMERIC, while SQL_DECIMAL keeps its dot. SetFieldString does not
// turn the comma back.
QString VEYTable::GetFieldStringLocal(int col) const
{
    QString v = GetFieldString(col);
    if (col >= 0 && col < m_columnCount && m_slots[col].sqlType == SQL_NUMERIC) {
        const qsizetype dot = v.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            v[dot] = QLatin1Char(',');
    }
    return v;
}

int VEYTable::GetFieldInt(int col) const
{
    if (col < 0 || col >= m_columnCount || IsFieldNull(col) || IsLong(m_slots[col]))
        return 0;
    return std::atoi(m_slots[col].buffer);
}

bool VEYTable::IsFieldNull(int col) const
{
    if (col < 0 || col >= m_columnCount)
        return true;
    return m_slots[col].ind[0] == SQL_NULL_DATA;
}

// A long column gives the length of its value in bytes. Any other gives the width Open set up, not
// the length of the text: a varchar(20) that is not NULL gives 21 whatever it holds.
long VEYTable::GetFieldLength(int col) const
{
    if (col < 0 || col >= m_columnCount || IsFieldNull(col))
        return 0;
    return long(m_slots[col].size);
}

QByteArray VEYTable::GetFieldBinary(int col) const
{
    if (col < 0 || col >= m_columnCount || m_slots[col].sqlType != SQL_LONGVARBINARY || IsFieldNull(col))
        return QByteArray();
    return m_long[col];
}

QString VEYTable::GetColumnName(int col) const
{
    if (col < 0 || col >= m_columnCount)
        return QString();
    return m_slots[col].name;
}

// The -1 for an unknown name can go straight to the getters, which treat it as a NULL field.
int VEYTable::GetColumnIndex(const QString& name) const
{
    for (int i = 0; i < m_columnCount; ++i)
        if (m_slots[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool VEYTable::SetFieldString(int col, const QString& text)
{
    if (col < 0 || col >= m_columnCount)
        return false;
    ColumnSlot& s = m_slots[col];
    const QByteArray v = text.toUtf8();
    if (IsLong(s)) {
        SetLongValue(col, v.constData(), v.size());
        s.ind[0] = SQL_DATA_AT_EXEC;
        return true;
    }
    // A text longer than the column is refused rather than cut.
    if (v.size() + 1 > s.bufLen)
        return false;
    // This limit counts UTF-16 units, the one above UTF-8 bytes. s.size includes the terminator,
    // so a varchar(20) has size 21 and takes 20.
    if (ColumnSlot::IsCharType(s.sqlType) && SQLULEN(text.size()) > s.size - 1)
        return false;
    std::memcpy(s.buffer, v.constData(), size_t(v.size()));
    // The getters stop at this zero byte; without it they would read on into the rest of a longer
    // old text.
    s.buffer[v.size()] = '\0';
    s.ind[0] = SQLLEN(v.size());
    return true;
}

bool VEYTable::SetFieldInt(int col, int value)
{
    return SetFieldString(col, QString::number(value));
}

bool VEYTable::SetFieldBinary(int col, const QByteArray& bytes)
{
    if (col < 0 || col >= m_columnCount || m_slots[col].sqlType != SQL_LONGVARBINARY)
        return false;
    SetLongValue(col, bytes.constData(), bytes.size());
    m_slots[col].ind[0] = SQL_DATA_AT_EXEC;
    return true;
}

bool VEYTable::SetFieldNull(int col)
{
    if (col < 0 || col >= m_columnCount)
        return false;
    ColumnSlot& s = m_slots[col];
    if (s.nullable == SQL_NO_NULLS)
        return false;
    // The indicator alone makes the field NULL. A text buffer keeps its old content, which the
    // getters no longer show and no write sends.
    s.ind[0] = SQL_NULL_DATA;
    if (IsLong(s)) {
        m_long[col].clear();
        s.size = 0;
    }
    return true;
}
