#pragma once
// Row-at-a-time access to one table: opened on a table name and a column list (Open fetches the table's
// first row, in no particular order), it reads the row that a WHERE text selects (Requery) and writes it back with a prepared INSERT or UPDATE whose parameters are the very
// buffers the row was fetched into. Long values (long texts, binary data such as photos) are read whole
// and sent in pieces.

#include "ColumnSlot.h"
#include "CSQLConnection.h"
#include "Loaded.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class VEYTable {
public:
    VEYTable();
    virtual ~VEYTable();

    void SetConnection(CSQLConnection* connection) { m_pConnection = connection; }
    void SetSource(const QString& table, const QString& columns = QStringLiteral("*"));
    void SetWhere(const QString& where) { m_where = where; }
    void SetAutoKey(bool on) { m_autoKey = on ? 1 : 0; }

    [[nodiscard]] bool Open();
    // False when the row's read failed and when no row matches (HasRow tells them apart after a
    // successful execution; RequeryRow says which of the three it met).
    [[nodiscard]] bool Requery();
    [[nodiscard]] Loaded RequeryRow();
    bool HasRow() const { return m_rowsFetched != 0; }
    [[nodiscard]] bool Insert();
    [[nodiscard]] bool Update();
    [[nodiscard]] bool DeleteCurrent();
    bool Close();
    bool IsOpen() const { return m_open != 0; }

    QString GetFieldString(int col) const;
    QString GetFieldStringLocal(int col) const;
    int GetFieldInt(int col) const;
    bool IsFieldNull(int col) const;
    long GetFieldLength(int col) const;
    QByteArray GetFieldBinary(int col) const; // empty when not a long binary column or no value
    QString GetColumnName(int col) const;
    int GetColumnIndex(const QString& name) const;
    int GetColumnCount() const { return m_columnCount; }

    bool SetFieldString(int col, const QString& text);
    bool SetFieldInt(int col, int value);
    bool SetFieldBinary(int col, const QByteArray& bytes);
    bool SetFieldNull(int col);

    const QString& GetInsertSQL() const { return m_insertSql; }
    const QString& GetUpdateSQL() const { return m_updateSql; }
    const QString& GetSelectSQL() const { return m_selectSql; }
    // Diagnostics of the last failed INSERT, UPDATE or DELETE, as written to the log.
    const QString& GetErrorText() const { return m_errorText; }

    CSQLConnection* m_pConnection = nullptr;

private:
    bool IsLong(const ColumnSlot& s) const;
    void SetLongValue(int col, const char* data, qsizetype len);
    bool ReadLongValues();
    bool BindParams(SQLHSTMT stmt, bool report);
    bool SendDataAtExec(SQLHSTMT stmt, SQLRETURN& rc);
    bool FetchCurrent();
    void RecordFailure(SQLRETURN rc, SQLHSTMT stmt);
    void FreeAll();
    QString InsertStatement() const;
    bool m_insertPrepared = false;

    int m_putDataChunk = 32768;
    QString m_where;
    QString m_columns = QStringLiteral("*");
    QString m_table;
    SQLSMALLINT m_columnCount = 0;
    int m_autoKey = 0;
    int m_open = 0;
    SQLULEN m_rowsFetched = 0;
    SQLUSMALLINT m_rowStatus = 0;
    QVector<ColumnSlot> m_slots;
    QVector<QByteArray> m_long;   // values of long columns, by column
    int m_lastRc = 0;
    QString m_updateSql;
    QString m_insertSql;
    QString m_selectSql;
    QString m_errorText;
    QByteArray m_ctid;            // physical row id of the fetched row, for DeleteCurrent
    SQLLEN m_ctidInd = 0;
    char m_ctidBuf[64] = {};
    bool m_selectHasCtid = true;
    SQLHDBC m_hdbc = SQL_NULL_HDBC;
    SQLHENV m_henv = SQL_NULL_HENV;
    SQLHSTMT hstmt = SQL_NULL_HSTMT;
    SQLHSTMT hstmt_ins = SQL_NULL_HSTMT;
    SQLHSTMT hstmt_upd = SQL_NULL_HSTMT;
    SQLHSTMT hstmt_get = SQL_NULL_HSTMT;
};
