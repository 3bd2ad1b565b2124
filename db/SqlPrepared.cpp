/*
 * Runs SQL texts with bound values through ODBC and reads results as text. Exec and Rows hand a
 * lambda to Run, which opens the connection if need be, obtains a statement handle, binds,
 * executes, lets the lambda read and then cleans the handle up; ScalarInt is built on Rows. While
 * a KeepPrepared is registered for the connection, the handle comes from a registry shared by all
 * connections under one mutex; otherwise it is allocated for that one call. Kept handles belong to
 * one open of the connection, identified by its serial number and hdbc together.
 */
#include "SqlPrepared.h"
#include "BoundValues.h"

#include "CSQLConnection.h"
#include "StatementFailure.h"

#include <QHash>
#include <QMutex>

#include <string>
#include <vector>

namespace Sql {

namespace {

// The statements a KeepPrepared keeps for its connection: text -> prepared handle, for one open of the
// connection (a statement goes with the open it was made on).
struct Kept {
    quint64 openSerial = 0;
    SQLHDBC hdbc = SQL_NULL_HDBC;
    QHash<QString, SQLHSTMT> statements;
};

QMutex& Lock()
{
    // Allocated once and never deleted, so that a KeepPrepared destroyed late in the program's
    // shutdown still finds a working mutex, whatever the order of static destruction. The registry
    // below follows the same rule.
    static QMutex* lock = new QMutex;
    return *lock;
}
QHash<const CSQLConnection*, Kept>& Registry()
{
    static auto* registry = new QHash<const CSQLConnection*, Kept>;
    return *registry;
}

void FreeKept(Kept& kept)
{
    // Handles of an open that has ended must not reach the driver again; they are then only
    // forgotten.
    if (CSQLConnection::IsOpen(kept.hdbc, kept.openSerial))
        for (SQLHSTMT h : std::as_const(kept.statements))
            Odbc::FreeStmt(h, SQL_DROP);
    kept.statements.clear();
}

// The kept statement of the text, prepared now when it is not yet; SQL_NULL_HSTMT when the connection
// keeps none. prepareFailed: the text could not be prepared (the handle is then given for its
// diagnostics, and the caller frees it).
SQLHSTMT KeptStatement(CSQLConnection* connection, const QString& sql, bool& kept, SQLRETURN& rc)
{
    kept = false;
    rc = SQL_SUCCESS;
    // Held through the prepare as well, so other connections wait here meanwhile. It is released
    // on return: the caller executes the handle outside the lock.
    QMutexLocker lock(&Lock());
    auto it = Registry().find(connection);
    if (it == Registry().end())
        return SQL_NULL_HSTMT;
    if (it->openSerial != connection->m_openSerial || it->hdbc != connection->m_hdbc) {
        // Reopened: the statements went with the old open.
        it->statements.clear();
        it->openSerial = connection->m_openSerial;
        it->hdbc = connection->m_hdbc;
    }
    // The key is the exact text: two statements that differ by one space are prepared separately.
    // An unknown text gives the null handle, which counts as false.
    if (const SQLHSTMT h = it->statements.value(sql, SQL_NULL_HSTMT)) {
        kept = true;
        return h;
    }
    SQLHSTMT h = SQL_NULL_HSTMT;
    rc = Odbc::AllocStmt(connection->m_hdbc, &h);
    // Run sees this as "keeps none" and allocates a handle itself, so a lasting fault is reported
    // from there.
    if (!SqlSucceeded(rc))
        return SQL_NULL_HSTMT;
    rc = SQLPrepareW(h, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(sql.utf16())), SQL_NTS);
    // The text is not entered in the registry, so the next call with it tries to prepare it again.
    if (!SqlSucceeded(rc))
        return h;
    it->statements.insert(sql, h);
    kept = true;
    return h;
}

// Reports a failure and returns false, so callers can return its result directly. It has to run
// while h is still allocated and before another call on it, because the diagnostics are read from
// the handle.
bool Failed(CSQLConnection* connection, SQLHSTMT h, SQLRETURN rc, QString* error)
{
    QList<Odbc::DiagRecord> records;
    const QString text = h ? LogSqlError(rc == SQL_ERROR ? rc : SQL_ERROR, SQL_HANDLE_STMT, h, &records) : QString();
    if (error)
        *error = text.isEmpty() ? QStringLiteral("Brak połączenia z bazą danych") : text;
    if (connection && h)
        StatementFailure::Note(connection, records);
    return false;
}

// One column of the current row, read whole in pieces; isNull for NULL.
bool ReadValue(SQLHSTMT h, SQLUSMALLINT col, QString& out)
{
    out = QString();
    char16_t piece[2048];
    bool any = false;
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc = Odbc::GetData(h, col, SQL_C_WCHAR, piece, SQLLEN(sizeof piece), &ind);
        if (rc == SQL_NO_DATA)
            return true;
        if (!SqlSucceeded(rc))
            return false;
        // out is still the null QString set at the start, which is how callers recognise NULL.
        if (ind == SQL_NULL_DATA)
            return true;
        // The driver ends each piece with a zero, so a buffer of 2048 units carries at most 2047
        // characters.
        const qsizetype room = qsizetype(sizeof piece / sizeof(char16_t)) - 1;
        const qsizetype got = std::char_traits<char16_t>::length(piece);
        if (!any)
            out = QString(QLatin1String("")); // an empty text is no NULL
        any = true;
        out.append(QStringView(piece, std::min(got, room)));
        // ind is the length in bytes that remained before this call, so the value is complete once
        // that fits the buffer. A text of 5000 characters reports 10000, 5906 and 1812 bytes, that
        // is 5000, 2953 and 906 characters, and the third piece is the last. When the driver
        // cannot tell the total, the loop goes on until SQL_NO_DATA.
        if (ind != SQL_NO_TOTAL && ind / qsizetype(sizeof(char16_t)) <= room)
            return true;
    }
}

// Runs the statement; on success take(handle) reads what it wants of its result. The handle is closed
// (a kept one) or freed afterwards.
template <typename Take>
bool Run(CSQLConnection* connection, const QString& sql, const Values& values, QString* error, Take take)
{
    if (!connection || (!connection->IsConnected() && !connection->Open()))
        return Failed(connection, SQL_NULL_HSTMT, SQL_ERROR, error);
    // Any statement may insert (a trigger, a function): the remembered id is then stale.
    connection->ForgetIdentity();
    bool kept = false;
    SQLRETURN rc = SQL_SUCCESS;
    // Three outcomes: kept with a handle is a prepared statement, a handle without kept is a
    // failed prepare, and no handle means a statement for this call only.
    SQLHSTMT h = KeptStatement(connection, sql, kept, rc);
    if (!kept && h) {
        // Could not be prepared.
        Failed(connection, h, rc, error);
        Odbc::FreeStmt(h, SQL_DROP);
        return false;
    }
    if (!h) {
        rc = Odbc::AllocStmt(connection->m_hdbc, &h);
        if (!SqlSucceeded(rc))
            return Failed(connection, SQL_NULL_HSTMT, rc, error);
    }
    // Must live until the statement has run: the driver reads the values through the addresses it
    // was given, not at the time of binding.
    BoundValues bound;
    rc = bound.Bind(h, values);
    if (SqlSucceeded(rc))
        rc = kept ? SQLExecute(h) : Odbc::ExecDirect(h, sql);
    // An UPDATE or DELETE that met no row reports SQL_NO_DATA: the statement still ran.
    bool ok = SqlSucceeded(rc) || rc == SQL_NO_DATA;
    // Diagnostics are taken here, before the cleanup below would discard them with the handle's
    // state.
    if (!ok)
        Failed(connection, h, rc, error);
    else if (!take(h, rc))
        ok = Failed(connection, h, SQL_ERROR, error);
    // A kept handle retains its prepared text. SQL_CLOSE ends the cursor so that it can be
    // executed again, and SQL_RESET_PARAMS removes the bindings, which point into bound and would
    // dangle after the return.
    if (kept) {
        Odbc::FreeStmt(h, SQL_CLOSE);
        Odbc::FreeStmt(h, SQL_RESET_PARAMS);
    } else {
        Odbc::FreeStmt(h, SQL_DROP);
    }
    return ok;
}

} // namespace

SQLRETURN BoundValues::Bind(SQLHSTMT h, const Values& values)
{
    // All three arrays get their full size before the first binding, because the driver keeps
    // addresses into them and a later growth would move the elements. For the same reason this
    // object must not be bound again or destroyed before the execution.
    m_texts.assign(size_t(values.size()), std::u16string());
    m_numbers.assign(size_t(values.size()), 0);
    m_ind.assign(size_t(values.size()), 0);
    Odbc::FreeStmt(h, SQL_RESET_PARAMS);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const Value& v = values.at(i);
        // ODBC numbers parameters from 1, the list from 0.
        const SQLUSMALLINT par = SQLUSMALLINT(i + 1);
        SQLRETURN rc;
        if (v.IsNumber()) {
            m_numbers[size_t(i)] = v.Number();
            rc = Odbc::BindParameter(h, par, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &m_numbers[size_t(i)], 0,
                                     &m_ind[size_t(i)]);
        } else {
            m_texts[size_t(i)] = v.Text().toStdU16String();
            std::u16string& t = m_texts[size_t(i)];
            // The length is in bytes, not characters: "abc" gives 6. A NULL takes this text path
            // too, with an empty buffer and SQL_NULL_DATA as its mark.
            m_ind[size_t(i)] = v.IsNull() ? SQL_NULL_DATA : SQLLEN(t.size() * sizeof(char16_t));
            // The column size counts characters and is kept at 1 or more, since an empty text or a
            // NULL would otherwise declare a column of size 0.
            rc = Odbc::BindParameter(h, par, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, std::max<SQLULEN>(1, t.size()), 0,
                                     t.data(), SQLLEN(t.size() * sizeof(char16_t)), &m_ind[size_t(i)]);
        }
        if (!SqlSucceeded(rc))
            return rc;
    }
    return SQL_SUCCESS;
}

bool Exec(CSQLConnection* connection, const QString& sql, const Values& values, QString* error, long long* affected)
{
    return Run(connection, sql, values, error, [affected](SQLHSTMT h, SQLRETURN rc) {
        // The count has to be read inside the callback, while the handle is still open.
        if (affected) {
            SQLLEN count = 0;
            *affected = rc == SQL_NO_DATA ? 0 : SqlSucceeded(SQLRowCount(h, &count)) ? (long long)count : 0;
        }
        return true;
    });
}

bool Rows(CSQLConnection* connection, const QString& sql, const Values& values, QList<QStringList>& out, QString* error)
{
    return Run(connection, sql, values, error, [&out](SQLHSTMT h, SQLRETURN rc) {
        SQLSMALLINT columns = 0;
        // A statement without a result set has no columns; it counts as a success and appends
        // nothing.
        if (rc == SQL_NO_DATA || !SqlSucceeded(Odbc::NumResultCols(h, &columns)) || columns <= 0)
            return true;
        for (;;) {
            const SQLRETURN fetched = SQLFetch(h);
            if (fetched == SQL_NO_DATA)
                return true;
            // Rows appended before the failing fetch stay in out, so out may hold a partial result
            // when the call returns false.
            if (!SqlSucceeded(fetched))
                return false;
            QStringList row;
            // Columns are read in ascending order, as SQLGetData may demand of its callers.
            for (SQLSMALLINT c = 1; c <= columns; ++c) {
                QString value;
                if (!ReadValue(h, SQLUSMALLINT(c), value))
                    return false;
                row << value;
            }
            out << row;
        }
    });
}

bool ScalarInt(CSQLConnection* connection, const QString& sql, const Values& values, int& out, bool* noRow, QString* error)
{
    // The whole result is read although one value is used, so the query itself should limit its
    // rows. noRow is set to true first and therefore stays true when the statement fails. A text
    // that is no number gives 0.
    QList<QStringList> rows;
    if (noRow)
        *noRow = true;
    if (!Rows(connection, sql, values, rows, error))
        return false;
    if (noRow)
        *noRow = rows.isEmpty();
    if (!rows.isEmpty() && !rows.first().isEmpty() && !rows.first().first().isNull())
        out = rows.first().first().toInt();
    return true;
}

// Registers the connection, which is what makes KeptStatement keep handles for it; nothing is
// prepared yet. The connection may still be closed here: KeptStatement notices the new open and
// takes over its serial number and handle.
KeepPrepared::KeepPrepared(CSQLConnection* connection)
    : m_connection(connection)
{
    if (!connection)
        return;
    QMutexLocker lock(&Lock());
    // There is one entry per connection. A second object would share it, and the first to be
    // destroyed would end the keeping for both.
    Kept& kept = Registry()[connection];
    kept.openSerial = connection->m_openSerial;
    kept.hdbc = connection->m_hdbc;
}

KeepPrepared::~KeepPrepared()
{
    if (!m_connection)
        return;
    QMutexLocker lock(&Lock());
    auto it = Registry().find(m_connection);
    if (it == Registry().end())
        return;
    // The handles are freed before the entry goes, since the entry is the only place that lists
    // them.
    FreeKept(*it);
    Registry().erase(it);
}

int KeepPrepared::Prepared() const
{
    QMutexLocker lock(&Lock());
    // value() gives an empty entry for an unregistered connection, so the count is then 0 and the
    // registry does not grow.
    return int(Registry().value(m_connection).statements.size());
}

} // namespace Sql
