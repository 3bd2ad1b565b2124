#include "CSQLQuery.h"

#include "LinkLossReport.h"
#include "StatementFailure.h"
#include "TransactionMark.h"

#include "RunOnceMore.h"
#include "VeyMessageBox.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// A statement's bound buffers are sized for the longest value its columns may hold (four bytes a
// character of the described size: about 32 kB a row for a text column of unbounded length), so each
// row's value lies on a page of its own. The C library hands a freed block of that size back to the
// system (unmapped, or trimmed off the top of the heap), and the next statement's rows then fault every
// page in anew: for a block of 30 rows that costs more than reading them, and the more so the busier the
// machine. The process keeps what it frees for reuse instead: blocks up to 32 MB come from the heap, and
// up to 64 MB freed at its top stays there.
[[maybe_unused]] const bool kBuffersStayMapped = [] {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
    return true;
}();

const char* const kLinkLostWarning =
    "Wystąpił błąd połączenia z serwerem!\n\nUpewnij się, że Twoje łącze do sieci działa prawidłowo i że "
    "serwer SQL jest uruchomiony.\n\nZamknij program i uruchomo ponownie po naprawieniu połączenia.";

inline quint64 OverlongKey(int col, int row)
{
    return quint64(col) * 65536u + quint64(row);
}
} // namespace

namespace StatementFailure {

bool Note(CSQLConnection* connection, const QList<Odbc::DiagRecord>& records)
{
    TransactionFailure::Note(connection, records.isEmpty() ? QString() : records.first().state);
    bool first = false;
    if (Odbc::AnyLinkLost(records)) {
        if (!connection->m_linkLost) {
            first = true;
            connection->MarkLinkLost();
            if (!LinkLossReport::ByOwner(connection))
                VeyMessageBox(QString::fromUtf8(kLinkLostWarning), Vey::MB_OK | Vey::MB_ICONWARNING);
        }
        connection->MarkLinkLost();
    }
    TransactionMark::NoteFailedStatement(connection);
    return first;
}

} // namespace StatementFailure

CSQLQuery::CSQLQuery() = default;

CSQLQuery::~CSQLQuery()
{
    if (m_open || m_hstmt)
        Close();
}

void CSQLQuery::FreeSlots()
{
    for (ColumnSlot& s : m_slots) {
        delete[] s.buffer;
        delete[] s.ind;
    }
    m_slots.clear();
    delete[] m_rowStatus;
    m_rowStatus = nullptr;
    m_overlong.clear();
}

bool CSQLQuery::Close()
{
    FreeSlots();
    if (m_hstmt) {
        // A statement whose connection has been closed went with it: freeing it again would touch freed memory.
        if (CSQLConnection::IsOpen(m_hdbc, m_openSerial))
            m_lastRc = Odbc::FreeStmt(m_hstmt, SQL_DROP);
        m_hstmt = SQL_NULL_HSTMT;
    }
    m_rowsFetched = 0;
    m_rowsInBlock = 0;
    m_open = 0;
    return true;
}

bool CSQLQuery::Open()
{
    if (m_linkBroken)
        return false;
    if (m_open) {
        m_firstFetchPending = 1;
        return true;
    }
    if (!m_pConnection)
        return false;
    if (!m_pConnection->m_connected && !m_pConnection->Open()) {
        m_errorText = QStringLiteral("Brak połączenia z bazą danych");
        m_firstFetchPending = 1;
        m_open = 0;
        return false;
    }
    m_henv = m_pConnection->m_henv;
    m_hdbc = m_pConnection->m_hdbc;
    m_openSerial = m_pConnection->m_openSerial;
    m_errorText.clear();
    m_errorState.clear();

    bool result = false;
    m_lastRc = Odbc::AllocStmt(m_hdbc, &m_hstmt);
    if (!SqlSucceeded(SQLRETURN(m_lastRc))) {
        m_hstmt = SQL_NULL_HSTMT;
        m_errorText = QStringLiteral("Brak połączenia z bazą danych");
        m_firstFetchPending = 1;
        m_open = 0;
        return false;
    }
    Odbc::SetStmtOption(m_hstmt, SQL_CONCURRENCY, SQLULEN(m_concurrency));
    Odbc::SetStmtOption(m_hstmt, SQL_CURSOR_TYPE, SQLULEN(m_cursorType));
    Odbc::SetStmtOption(m_hstmt, SQL_ROWSET_SIZE, SQLULEN(m_rowsetSize));

    // Any statement may insert (a plain INSERT, a function, a trigger): the remembered id is then stale.
    m_pConnection->ForgetIdentity();

    SQLRETURN rc = Odbc::ExecDirect(m_hstmt, m_sql);
    // A batch reports each statement on a result of its own: the results without rows are passed over
    // up to the first with rows; a failed statement's error comes with its result.
    SQLSMALLINT batchColumns = 0;
    while (m_batch && SqlSucceeded(rc) && SqlSucceeded(Odbc::NumResultCols(m_hstmt, &batchColumns)) && batchColumns == 0) {
        const SQLRETURN more = Odbc::MoreResults(m_hstmt);
        if (more == SQL_NO_DATA)
            break; // no statement gave rows
        rc = more;
    }
    m_lastRc = rc;
    m_fetchedSinceExecute = false;
    if (rc == SQL_ERROR) {
        QList<Odbc::DiagRecord> recs;
        m_errorText = LogSqlError(rc, SQL_HANDLE_STMT, m_hstmt, &recs);
        if (!recs.isEmpty())
            m_errorState = recs.first().state;
        if (StatementFailure::Note(m_pConnection, recs))
            m_linkBroken = 1;
    }

    SQLSMALLINT cols = 0;
    if (!m_linkBroken && rc != SQL_ERROR)
        Odbc::NumResultCols(m_hstmt, &cols);
    m_columnCount = cols;

    // An UPDATE or DELETE that touched no row answers SQL_NO_DATA: the statement still ran.
    if ((SqlSucceeded(rc) || rc == SQL_NO_DATA) && m_columnCount >= 0) {
        m_slots.resize(m_columnCount);
        for (int i = 0; i < m_columnCount; ++i) {
            ColumnSlot& s = m_slots[i];
            SQLULEN size = 0;
            Odbc::DescribeCol(m_hstmt, SQLUSMALLINT(i + 1), &s.name, ColumnSlot::kNameChars, &s.nameLen, &s.sqlType,
                              &size, &s.digits, &s.nullable);
            if (size > ColumnSlot::kSizeCap)
                size = ColumnSlot::kSizeCap;
            s.size = size;
            s.bufLen = s.BytesFor(size);
            s.buffer = new char[size_t(s.bufLen) * size_t(m_rowsetSize)];
            s.ind = new SQLLEN[m_rowsetSize];
            std::memset(s.ind, 0, sizeof(SQLLEN) * size_t(m_rowsetSize));
            Odbc::BindCol(m_hstmt, SQLUSMALLINT(i + 1), SQL_C_CHAR, s.buffer, s.bufLen, s.ind);
        }
        if (!m_rowStatus) {
            m_rowStatus = new SQLUSMALLINT[m_rowsetSize];
            std::memset(m_rowStatus, 0, sizeof(SQLUSMALLINT) * size_t(m_rowsetSize));
        }
        Odbc::SetStmtAttr(m_hstmt, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(SQL_BIND_BY_COLUMN), 0);
        result = true;
    }
    m_firstFetchPending = 1;
    m_open = result ? 1 : 0;
    if (!result) {
        // Keep nothing of a failed statement; the error text stays.
        FreeSlots();
        Odbc::FreeStmt(m_hstmt, SQL_DROP);
        m_hstmt = SQL_NULL_HSTMT;
    }
    return result;
}

bool CSQLQuery::Execute(const QString& sql, int rowsetSize)
{
    if (rowsetSize != 0)
        m_rowsetSize = rowsetSize;
    SetSQL(sql);
    Close();
    return Open();
}

bool CSQLQuery::DoFetch(SQLUSMALLINT orientation, SQLLEN offset)
{
    m_rowsFetched = 0;
    m_overlong.clear();
    SQLRETURN rc;
    if (m_linkBroken || !m_hstmt || m_columnCount <= 0) {
        rc = SQL_ERROR;
    } else {
        if (orientation == SQL_FETCH_FIRST || orientation == SQL_FETCH_NEXT || orientation == SQL_FETCH_LAST)
            offset = m_rowsetSize;
        // The first block of a fresh result is also the next one; the driver serves the rows of a
        // data-changing statement (INSERT ... RETURNING) through a forward-only cursor.
        if (orientation == SQL_FETCH_FIRST && !m_fetchedSinceExecute)
            orientation = SQL_FETCH_NEXT;
        m_fetchedSinceExecute = true;
        rc = Odbc::ExtendedFetch(m_hstmt, orientation, offset, &m_rowsFetched, m_rowStatus);
        if (rc == SQL_ERROR) {
            QList<Odbc::DiagRecord> recs;
            m_errorText = LogSqlError(rc, SQL_HANDLE_STMT, m_hstmt, &recs);
            if (!recs.isEmpty() && m_pConnection)
                TransactionFailure::Note(m_pConnection, recs.first().state);
            if (Odbc::AnyLinkLost(recs) && m_pConnection)
                m_pConnection->MarkLinkLost();
        }
    }
    m_lastFetchRc = rc;
    m_rowsInBlock = SqlSucceeded(rc) ? int(m_rowsFetched) : 0;
    // A long value that could not be read whole fails the fetch: its cut beginning is no value.
    if (m_rowsInBlock > 0 && !ReadOverlongValues()) {
        m_lastFetchRc = SQL_ERROR;
        m_rowsInBlock = 0;
        m_rowsFetched = 0;
        m_overlong.clear();
    }
    m_firstFetchPending = 0;
    return SqlSucceeded(rc) && m_rowsInBlock > 0;
}

// A value longer than its bound buffer (long texts) is read whole with SQLGetData in pieces.
bool CSQLQuery::ReadOverlongValues()
{
    for (int c = 0; c < m_columnCount; ++c) {
        const ColumnSlot& s = m_slots[c];
        if (!ColumnSlot::IsCharType(s.sqlType))
            continue;
        for (int r = 0; r < m_rowsInBlock; ++r) {
            const SQLLEN ind = s.ind[r];
            if (ind == SQL_NULL_DATA || (ind != SQL_NO_TOTAL && ind < s.bufLen))
                continue;
            if (m_rowsetSize > 1) {
                const SQLRETURN rc = Odbc::SetPos(m_hstmt, SQLSETPOSIROW(r + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE);
                if (!SqlSucceeded(rc)) {
                    m_errorText = LogSqlError(rc, SQL_HANDLE_STMT, m_hstmt, nullptr);
                    return false;
                }
            }
            QByteArray whole;
            char piece[32768];
            for (;;) {
                SQLLEN got = 0;
                const SQLRETURN rc = Odbc::GetData(m_hstmt, SQLUSMALLINT(c + 1), SQL_C_CHAR, piece, sizeof piece, &got);
                if (rc != SQL_NO_DATA && !SqlSucceeded(rc)) {
                    m_errorText = LogSqlError(rc, SQL_HANDLE_STMT, m_hstmt, nullptr);
                    return false;
                }
                if (rc == SQL_NO_DATA || got == SQL_NULL_DATA)
                    break;
                if (got == SQL_NO_TOTAL || got >= SQLLEN(sizeof piece)) {
                    whole.append(piece, qsizetype(sizeof piece) - 1);
                } else {
                    whole.append(piece, qsizetype(got));
                    break;
                }
            }
            if (!whole.isEmpty())
                m_overlong.insert(OverlongKey(c, r), whole);
        }
    }
    return true;
}

Fetched CSQLQuery::Move(SQLUSMALLINT orientation, SQLLEN offset)
{
    if (DoFetch(orientation, offset))
        return Fetched::Row;
    return FetchFailed() ? Fetched::Failed : Fetched::End;
}

Fetched CSQLQuery::ToFirst() { return Move(SQL_FETCH_FIRST, 0); }
Fetched CSQLQuery::ToNext() { return Move(SQL_FETCH_NEXT, 0); }
Fetched CSQLQuery::ToLast() { return Move(SQL_FETCH_LAST, 0); }
Fetched CSQLQuery::ToPrevious() { return Move(SQL_FETCH_PRIOR, 0); }
Fetched CSQLQuery::ToRelative(long offset) { return Move(SQL_FETCH_RELATIVE, SQLLEN(offset)); }
Fetched CSQLQuery::ToAbsolute(long row) { return Move(SQL_FETCH_ABSOLUTE, SQLLEN(row)); }

int CSQLQuery::FetchNextBlock()
{
    // The next block is the next rowset; fetching it as "next" also serves the forward-only results the
    // driver gives statements such as WITH ... SELECT.
    if (m_firstFetchPending)
        DoFetch(SQL_FETCH_FIRST, 0);
    else
        DoFetch(SQL_FETCH_NEXT, 0);
    if (FetchFailed())
        return -1;
    if (m_lastFetchRc == SQL_NO_DATA)
        return 0;
    return m_rowsInBlock;
}

QString CSQLQuery::GetColumnName(int col) const
{
    if (col < 0 || col >= m_columnCount || m_slots.isEmpty())
        return QString();
    return m_slots[col].name;
}

int CSQLQuery::GetColumnIndex(const QString& name) const
{
    for (int i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

unsigned CSQLQuery::GetColumnSize(int col) const
{
    if (col < 0 || col >= m_slots.size())
        return 0;
    return unsigned(m_slots[col].size);
}

int CSQLQuery::GetColumnType(int col) const
{
    if (col < 0 || col >= m_slots.size())
        return 0;
    return m_slots[col].sqlType;
}

QByteArray CSQLQuery::RawValue(int col, int row) const
{
    const ColumnSlot& s = m_slots[col];
    if (row < 0 || row >= m_rowsetSize)
        return QByteArray();
    const SQLLEN ind = s.ind[row];
    if (ind == SQL_NULL_DATA)
        return QByteArray();
    auto it = m_overlong.constFind(OverlongKey(col, row));
    if (it != m_overlong.constEnd())
        return *it;
    const char* p = s.buffer + size_t(row) * size_t(s.bufLen);
    return QByteArray(p, qsizetype(::strnlen(p, size_t(s.bufLen))));
}

QString CSQLQuery::GetString(int col, int row) const
{
    if (col < 0 || col >= m_columnCount || col >= m_slots.size())
        return QString();
    if (IsNull(col, row))
        return QString();
    QByteArray v = RawValue(col, row);
    if (m_slots[col].sqlType == SQL_NUMERIC) {
        if (v.startsWith('.'))
            v.prepend('0');
        const qsizetype dot = v.indexOf('.');
        if (dot >= 0)
            v[dot] = ',';
    }
    return QString::fromUtf8(v);
}

QString CSQLQuery::GetStringChecked(int col, int row) const
{
    if (col < 0 || col >= m_columnCount || row < 0 || row >= m_rowsetSize)
        return QString();
    return GetString(col, row);
}

int CSQLQuery::GetInt(int col, int row) const
{
    if (col < 0 || col >= m_columnCount || col >= m_slots.size() || IsNull(col, row))
        return 0;
    QByteArray v = RawValue(col, row);
    if (m_slots[col].sqlType == SQL_NUMERIC && v.startsWith('.'))
        v.prepend('0');
    return std::atoi(v.constData());
}

long long CSQLQuery::GetInt64(int col, int row) const
{
    if (col < 0 || col >= m_columnCount || col >= m_slots.size() || IsNull(col, row))
        return 0;
    return std::atoll(RawValue(col, row).constData());
}

bool CSQLQuery::IsNull(int col, int row) const
{
    if (col < 0 || col >= m_slots.size() || row < 0 || row >= m_rowsetSize)
        return true;
    return m_slots[col].ind[row] == SQL_NULL_DATA;
}

// Runs sql for its first row, left in the buffers (a rowset of one); the statement is closed by the caller.
bool CSQLQuery::ReadFirstRow(const QString& sql, int* noRow)
{
    *noRow = 1;
    const int saved = m_rowsetSize;
    const bool ran = Execute(sql, 1);
    m_rowsetSize = saved;
    if (!ran)
        return false;
    const int rows = FetchNextBlock();
    if (rows < 0)
        return false;
    *noRow = rows > 0 ? 0 : 1;
    return true;
}

bool CSQLQuery::ExecScalarString(QString& out, int* noRow, const QString& sql)
{
    int none = 1;
    const bool read = ReadFirstRow(sql, &none);
    if (read)
        out = none ? QString() : GetString(0, 0);
    if (noRow)
        *noRow = none;
    Close();
    return read;
}

bool CSQLQuery::ExecScalarInt(int& out, const QString& sql)
{
    int none = 1;
    const bool read = ReadFirstRow(sql, &none);
    if (read)
        out = none ? -1 : GetInt(0, 0);
    Close();
    return read;
}

// The id of the last insert on this connection: a table insert with an identity key remembers the id
// it got back; otherwise the sequence value this session took last.
int CSQLQuery::GetIdentity()
{
    if (m_pConnection && m_pConnection->m_lastIdentityValid) {
        m_rowsetSize = 1;
        return int(m_pConnection->m_lastIdentity);
    }
    int id = 0;
    if (Execute(QStringLiteral("SELECT lastval()"), 1)) {
        if (FetchNextBlock() > 0 && !IsNull(0, 0))
            id = GetInt(0, 0);
    }
    Close();
    m_rowsetSize = 1;
    return id;
}

int CSQLQuery::GetServerMajorVersion()
{
    // -1 when it cannot be read: no version is made up for a server that did not answer.
    int v = -1;
    if (!ExecScalarInt(v, QStringLiteral("SELECT current_setting('server_version_num')::int / 10000")))
        return -1;
    return v < 0 ? -1 : v;
}

bool CSQLQuery::GetServerVersion(QString& out)
{
    if (!ExecScalarString(out, nullptr, QStringLiteral("SELECT current_setting('server_version')"))) {
        out = QStringLiteral("7.00");
        return false;
    }
    return true;
}

// The server has no compatibility levels: the requested level is the one in force.
int CSQLQuery::SetCompatibilityLevel(const QString& database, int level)
{
    Q_UNUSED(database);
    m_compatibilityLevel = level;
    return level;
}

// Option 0 single-user mode, option 1 read-only mode.
bool CSQLQuery::SetDatabaseOption(const QString& database, int option, bool on)
{
    const QString db = QuoteIdentifier(database);
    QStringList statements;
    if (option == 0) {
        if (on) {
            statements << QStringLiteral("ALTER DATABASE %1 CONNECTION LIMIT 1").arg(db)
                       << QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                         "WHERE datname = '%1' AND pid <> pg_backend_pid()")
                              .arg(QuoteSQL(database, true));
        } else {
            statements << QStringLiteral("ALTER DATABASE %1 CONNECTION LIMIT -1").arg(db);
        }
    } else {
        statements << QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only = %2")
                          .arg(db, on ? QStringLiteral("on") : QStringLiteral("off"));
    }
    Close();
    for (const QString& s : statements) {
        SetSQL(s);
        if (!Open())
            return false;
        Close();
    }
    return true;
}

QString QuoteSQL(const QString& value, bool keepWildcards)
{
    QString out = value;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    if (!keepWildcards) {
        out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        out.replace(QLatin1Char('%'), QLatin1String("\\%"));
        out.replace(QLatin1Char('_'), QLatin1String("\\_"));
    }
    return out;
}

QString QuoteIdentifier(const QString& name)
{
    QString out = name;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}
