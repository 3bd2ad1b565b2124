#pragma once
// Block-fetching read-only cursor over one SQL text on a CSQLConnection: every column is bound as text
// and rows come in blocks of the rowset size. Also runs statements without rows and scalar queries, and
// carries the few server operations the program needs.

#include "ColumnSlot.h"
#include "CSQLConnection.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <type_traits>

// What a move of a cursor brought: a block with rows, the edge of the result, or a failed fetch (the
// cursor's error text says why). A failure is never the end of the result: the value has no truth value,
// each caller says which of the three it met.
enum class Fetched { Row, End, Failed };

class CSQLQuery {
public:
    CSQLQuery();
    virtual ~CSQLQuery();

    void SetConnection(CSQLConnection* connection) { m_pConnection = connection; }
    CSQLConnection* GetConnection() const { return m_pConnection; }
    void SetSQL(const QString& sql) { m_sql = sql; }
    const QString& GetSQL() const { return m_sql; }
    void SetRowsetSize(int rows) { m_rowsetSize = rows > 0 ? rows : 1; }
    int GetRowsetSize() const { return m_rowsetSize; }
    void SetCursorType(int type) { m_cursorType = type; }
    // The text is a batch of statements sent to the server at once (outside a transaction the server runs
    // them as one): the cursor reads the rows of the first of them that gives rows, the ones before it
    // only run, and a failure of any of these is the cursor's. Statements after it are not looked at:
    // the statement that gives rows ends the batch.
    void SetBatch(bool batch) { m_batch = batch; }

    [[nodiscard]] bool Open();
    [[nodiscard]] bool Execute(const QString& sql, int rowsetSize = 0);
    bool Close();
    bool IsOpen() const { return m_open != 0; }

    // The To... moves tell what they brought (Fetched), a failure apart from the edge of the result.
    [[nodiscard]] Fetched ToFirst();
    [[nodiscard]] Fetched ToNext();
    [[nodiscard]] Fetched ToLast();
    [[nodiscard]] Fetched ToPrevious();
    [[nodiscard]] Fetched ToRelative(long offset);
    [[nodiscard]] Fetched ToAbsolute(long row);

    // Reads the result from its first block to its end: take(rows) gets each block's row count (rows are
    // 0 .. rows - 1 of the block) and may return false to stop early. True when the result was read to
    // its end (or take stopped it), false when a fetch failed: the blocks taken are then no whole result.
    template <typename Take>
    [[nodiscard]] bool ReadBlocks(Take take)
    {
        for (;;) {
            const int n = FetchNextBlock();
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            if constexpr (std::is_same_v<decltype(take(n)), bool>) {
                if (!take(n))
                    return true;
            } else {
                take(n);
            }
        }
    }
    // The same, row by row: take(row) gets the row's index in the current block.
    template <typename Take>
    [[nodiscard]] bool ReadRows(Take take)
    {
        bool stopped = false;
        return ReadBlocks([&](int n) {
            for (int r = 0; r < n; ++r) {
                if constexpr (std::is_same_v<decltype(take(r)), bool>) {
                    if (!take(r)) {
                        stopped = true;
                        return false;
                    }
                } else {
                    take(r);
                }
            }
            return !stopped;
        });
    }

    // The rows of the next block, 0 at the end of the result and -1 when the fetch failed (the loops
    // above are made of it). FetchFailed tells whether the last fetch failed.
    [[nodiscard]] int FetchNextBlock();
    unsigned GetFetchedCount() const { return unsigned(m_rowsFetched); }
    int GetRowsInBlock() const { return m_rowsInBlock; }
    int GetLastFetchResult() const { return m_lastFetchRc; }
    bool FetchFailed() const
    {
        return m_lastFetchRc != SQL_SUCCESS && m_lastFetchRc != SQL_SUCCESS_WITH_INFO && m_lastFetchRc != SQL_NO_DATA;
    }

    int GetColumnCount() const { return m_columnCount; }
    QString GetColumnName(int col) const;
    int GetColumnIndex(const QString& name) const; // -1 when no column has that name (case ignored)
    unsigned GetColumnSize(int col) const;
    int GetColumnType(int col) const;
    QString GetString(int col, int row = 0) const;
    QString GetStringAt(int col, int row = 0) const { return GetString(col, row); }
    QString GetStringChecked(int col, int row = 0) const;
    int GetInt(int col, int row = 0) const;
    long long GetInt64(int col, int row = 0) const;
    bool IsNull(int col, int row = 0) const;

    // One value: the first column of the first row. False when the statement or its fetch failed (out is
    // then left as it was, GetErrorText says why); a query without rows is no failure: noRow is then 1,
    // out is empty and ExecScalarInt gives -1.
    [[nodiscard]] bool ExecScalarString(QString& out, int* noRow, const QString& sql);
    [[nodiscard]] bool ExecScalarString(QString& out, const QString& sql) { return ExecScalarString(out, nullptr, sql); }
    [[nodiscard]] bool ExecScalarInt(int& out, const QString& sql);
    // The id of the last insert of the connection; 0 when it cannot be read.
    [[nodiscard]] int GetIdentity();

    // The server's major version; -1 when it cannot be read.
    [[nodiscard]] int GetServerMajorVersion();
    [[nodiscard]] bool GetServerVersion(QString& out);
    int SetCompatibilityLevel(const QString& database, int level);
    [[nodiscard]] bool SetDatabaseOption(const QString& database, int option, bool on);

    const QString& GetErrorText() const { return m_errorText; }
    // SQLSTATE of the first diagnostic record of the last failed execution.
    const QString& GetErrorState() const { return m_errorState; }
    bool IsLinkBroken() const { return m_linkBroken != 0; }

    int m_linkBroken = 0;

private:
    QByteArray RawValue(int col, int row) const;
    bool ReadOverlongValues();
    bool DoFetch(SQLUSMALLINT orientation, SQLLEN offset);
    Fetched Move(SQLUSMALLINT orientation, SQLLEN offset);
    bool ReadFirstRow(const QString& sql, int* noRow);
    void FreeSlots();

    int m_rowsInBlock = 0;
    int m_lastFetchRc = 0;
    SQLUSMALLINT* m_rowStatus = nullptr;
    QVector<ColumnSlot> m_slots;
    QString m_sql;
    int m_concurrency = SQL_CONCUR_READ_ONLY;
    int m_cursorType = SQL_CURSOR_DYNAMIC;
    bool m_batch = false;
    SQLSMALLINT m_columnCount = 0;
    SQLULEN m_rowsFetched = 0;
    SQLHSTMT m_hstmt = SQL_NULL_HSTMT;
    SQLHDBC m_hdbc = SQL_NULL_HDBC;
    SQLHENV m_henv = SQL_NULL_HENV;
    quint64 m_openSerial = 0; // the connection's open the statement belongs to
    int m_lastRc = 0;
    int m_open = 0;
    int m_rowsetSize = 1;
    CSQLConnection* m_pConnection = nullptr;
    QString m_errorText;
    QString m_errorState;
    int m_firstFetchPending = 0;
    bool m_fetchedSinceExecute = false;
    int m_compatibilityLevel = -1;
    // Values longer than their bound buffer, read whole after the fetch: key column * 65536 + row.
    QHash<quint64, QByteArray> m_overlong;
};

// Doubles apostrophes for an SQL literal. Unless keepWildcards, also escapes the LIKE wildcards
// (backslash, "%" and "_") so that the value matches itself literally in a LIKE pattern.
QString QuoteSQL(const QString& value, bool keepWildcards);

// Quotes a name as an SQL identifier ("name", inner quotes doubled).
QString QuoteIdentifier(const QString& name);
