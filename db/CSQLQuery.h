#pragma once
// Block-fetching read-only cursor over one SQL text on a CSQLConnection: every column is bound as text
// and rows come in blocks of the rowset size. Also runs statements without rows and scalar queries, and
// carries the few server operations the program needs.

#include "ColumnSlot.h"
#include "CSQLConnection.h"

#include <QHash>
#include <QString>
#include <QVector>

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

    bool Open();
    bool Execute(const QString& sql, int rowsetSize = 0);
    bool Close();
    bool IsOpen() const { return m_open != 0; }

    // The moves are false both at the edges of the result and when the fetch failed; FetchFailed tells
    // the two apart (the error text says why). FetchNextBlock gives the rows of the next block, 0 at the
    // end of the result and -1 when the fetch failed: a read that stops early is then no whole result.
    bool Fetch(int orientation, long offset);
    bool MoveFirst();
    bool MoveNext();
    bool MoveLast();
    bool MovePrevious();
    bool MoveRelative(long offset);
    bool MoveAbsolute(long row);
    int FetchNextBlock();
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

    bool ExecScalarString(QString& out, int* noRow, const QString& sql);
    bool ExecScalarString(QString& out, const QString& sql) { return ExecScalarString(out, nullptr, sql); }
    bool ExecScalarInt(int& out, const QString& sql);
    int GetIdentity();

    int GetServerMajorVersion();
    bool GetServerVersion(QString& out);
    int SetCompatibilityLevel(const QString& database, int level);
    bool SetDatabaseOption(const QString& database, int option, bool on);

    const QString& GetErrorText() const { return m_errorText; }
    // SQLSTATE of the first diagnostic record of the last failed execution.
    const QString& GetErrorState() const { return m_errorState; }
    bool IsLinkBroken() const { return m_linkBroken != 0; }

    int m_linkBroken = 0;

private:
    QByteArray RawValue(int col, int row) const;
    void ReadOverlongValues();
    bool DoFetch(SQLUSMALLINT orientation, SQLLEN offset);
    void FreeSlots();

    int m_rowsInBlock = 0;
    int m_lastFetchRc = 0;
    SQLUSMALLINT* m_rowStatus = nullptr;
    QVector<ColumnSlot> m_slots;
    QString m_sql;
    int m_concurrency = SQL_CONCUR_READ_ONLY;
    int m_cursorType = SQL_CURSOR_DYNAMIC;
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
