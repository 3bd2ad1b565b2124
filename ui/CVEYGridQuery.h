#pragma once
// What the data-bound grid knows without a screen: the query members the forms set, the SQL built from
// them, the block of visible rows with its paging moves and the search that re-anchors the result, the
// key list, the current row and the row marks. CVEYGrid adds the window; tests drive this class alone.
//
// The block is read through CVEYGridCursor: each block is a query of its own with LIMIT (a move of up to
// a block continues from a row of the block on screen; the last block is the reverse order with LIMIT),
// so opening, paging and searching never bring more than one block of rows into the client. The result's
// columns are described once for a table, select list and grouping; the count and the check for rows
// without a sort value go to the server as one statement.
//
// The forms' filter is one condition: it is kept in parentheses wherever another condition joins it.
// Conditions on the sort column and its order are written with the column's own expression from the
// select list, so an alias or a computed column can be searched and paged. A move whose block query fails
// on the server reports the error and leaves the grid as it was.

#include "CVEYGridCursor.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

class CVEYGridQuery {
public:
    CVEYGridQuery();
    virtual ~CVEYGridQuery();
    CVEYGridQuery(const CVEYGridQuery&) = delete;
    CVEYGridQuery& operator=(const CVEYGridQuery&) = delete;

    // ---- the query members the forms set ----
    QString m_table;           // text after FROM
    QString m_selectList;      // column list of the data query
    QString m_filter;          // WHERE condition without the word
    QString m_groupBy;         // GROUP BY clause without the words
    QString m_orderBy;         // ORDER BY clause without the words; replaces the order by the sort column
    QString m_fullSQL;         // when set, the data query verbatim (paged in its own order)
    QString m_countSQL;        // when set, the statement that counts the rows (for a form that knows a cheaper way)
    int m_sortColumn = -1;     // result column the grid orders, searches and pages by
    bool m_ascending = true;
    bool m_numericSort = false;
    bool m_prefixSearch = false;
    bool m_completion = false;
    bool m_descPrefix = true;  // descending sort with a search text: prefix filter (true) or "not greater"
    bool m_keyListFlag = false;

    // ---- state ----
    QString m_keyListSQL;
    QString m_searchText;
    QString m_prevAnchor;
    int m_blockPos = 0;        // 0 first block, 1 inside, 2 last block
    int m_curRow = 0;
    bool m_open = false;
    bool m_reanchored = false;
    int m_totalRows = 0;
    QStringList m_keys;        // the key list
    int m_keyCount = 0;

    // ---- row marks ----
    QMap<int, QString> m_numMarks;
    QMap<QString, QString> m_textMarks;
    bool m_numericKeys = false;
    int m_markKeyColumn = -1;
    int m_markTextColumn = -1;
    bool m_marking = false;
    bool m_rangeState = false;
    int m_curMarkId = 0;
    QString m_curMarkKey;
    QString m_curMarkText;

    CVEYGridCursor& Cursor() { return m_cursor; }
    const CVEYGridCursor& Cursor() const { return m_cursor; }
    void SetConnection(CSQLConnection* connection) { m_cursor.SetConnection(connection); }

    // ---- SQL ----
    struct Sql {
        QString count, describe, keyList;
        QString data;  // the data query as a whole ("" when it cannot be built)
        QString body;  // the data query without its ORDER BY
        QString head;  // the body without its GROUP BY
        bool headHasWhere = false;
        QString order; // its ORDER BY list
        QString sortExpr; // the sort column's expression in conditions and in the order
    };
    // Builds the queries from the members. sortName/sortIsText describe the sort column of the result
    // (from the description query); searchText is the anchor; sortHasNulls false says the sort column
    // holds no NULL in the result (rows without a value need not be looked for). No database is touched.
    Sql BuildSQL(bool forward, const QString& sortName, bool sortIsText, const QString& searchText,
                 bool sortHasNulls = true) const;
    // The expression of result column index (named col by the server) in a select list: the item without
    // its alias, in parentheses unless it is a plain column name; col itself when the list cannot be
    // matched to the result column by column (a "*", an alias other than col).
    static QString SortExpression(const QString& selectList, int index, const QString& col);
    // The expressions of all result columns (named names by the server) in a select list; empty when
    // one of them cannot be told (see SortExpression).
    static QStringList ColumnExpressions(const QString& selectList, const QStringList& names);
    // The search text for a comparison literal (apostrophes doubled; numbers normalised).
    QString GetSearchSQLValue() const;
    QString SearchValue(const QString& text, bool forLike) const;
    // The search text for a comparison with a sort column that does not hold text (its type in
    // m_sortType): the number the text starts with for a number column (empty when there is none, "0"
    // with the numeric flag), otherwise the quoted text with cmpCol set to the column's text form.
    QString TypedSearchValue(const QString& text, const QString& col, QString& cmpCol) const;
    // The number text starts with: with limit > 0 a whole number held to -limit - 1 .. limit, otherwise
    // sign, digits and a fraction after a decimal point or comma. Empty when the text starts with none.
    static QString LeadingNumber(const QString& text, qint64 limit);

    // Builds the data query from the members and the current search text and hands it to the cursor;
    // while closed also runs the count and the description queries. Returns the data query ("" when
    // none can be built).
    QString BuildQuery(bool forward);

    // ---- opening ----
    // What a form that made the result itself already knows, told instead of asked: the number of rows
    // and the result's columns (names and ODBC types, as the description query gives them). The next Open
    // takes them in place of its description, its count and its check for rows without a sort value (it
    // then takes such rows to be there) and asks the server for the first block alone. Any later open
    // asks as before.
    void TellResult(int rows, const QStringList& names, const QList<int>& types);
    bool Open();
    bool Close(bool dropMarks);
    bool IsOpen() const { return m_open; }
    void SetFilter(const QString& filter) { m_filter = filter; }
    void SetSearchText(const QString& text) { m_searchText = text; }

    // ---- cells and rows ----
    QString GetCellText(int col, int row) const;
    int GetCellInt(int col, int row) const;
    int GetCurRow() const { return m_curRow; }
    void SetCurRow(int row);
    int GetRowCount() const { return m_cursor.GetFetchedCount(); }
    int LastRow() const { return GetRowCount() > 0 ? GetRowCount() - 1 : 0; }
    QString KeyOfRow(int row) const { return m_cursor.GetStringChecked(m_sortColumn, row); }
    virtual int GetVisibleRowCount() const { return m_visibleRows; }
    void SetVisibleRowCount(int rows) { m_visibleRows = rows < 0 ? 0 : rows; }

    // ---- paging and search ----
    bool LineUp();
    bool LineDown();
    bool PageUp();
    bool PageDown();
    bool MoveFirstBlock();
    bool MoveLastBlock();
    void Seek(const QString& text);
    void FindText(const QString& text);
    int FindRowInBlock(const QString& text) const;
    void LoadKeyList();
    void SeekInKeyList(const QString& text);
    void ResizeRowset(int rows);

    // ---- marks ----
    int SetMarkColumns(int keyColumn, int textColumn, bool numericKeys);
    void MarkRow(int row, bool ctrl, bool shift);
    void MarkAllRows(bool mark);
    void ClearMarks();
    bool IsRowMarked(int row) const;
    int MarkCount() const { return m_numericKeys ? m_numMarks.size() : m_textMarks.size(); }
    void BeginMarkIteration();
    bool NextMark(); // false when the iteration is over
    bool HasMarkIteration() const { return m_markIterating; }
    int GetCurrentId() const { return m_curMarkId; }
    QString GetCurrentKey() const { return m_curMarkText; }

    // Whole number at the start of a text (blanks, sign, digits), 0 when none.
    static int StrToInt(const QString& text);

protected:
    // Hooks for the window; the plain object does nothing.
    virtual void OnSelChange(int /*row*/) {}
    virtual void Invalidate() {}
    virtual void Redraw() { Invalidate(); }
    virtual void SyncScrollBar() {}
    virtual void ShowMessage(const QString& text, unsigned flags);
    virtual bool SuspendSearchBox() { return false; }
    virtual void RestoreSearchBox(bool /*state*/) {}
    virtual void PutSearchBoxText(const QString& /*text*/) {}
    virtual void ClearSearchBox() {}
    virtual void OnClosed() {}
    virtual void OnKeyListChanged() {}
    // A block query failed on the server while the grid is open (its diagnostics are in the log): the
    // plain object shows the text in a message box; the window shows it once.
    virtual void ShowBlockError(const QString& text);

    bool Requery(bool forward);
    QString BuildFullQuery();
    // What a move changes, to be put back when a block query of the move fails.
    struct MoveState {
        CVEYGridCursor::State cursor;
        QString searchText;
        QString prevAnchor;
        int blockPos = 0;
    };
    MoveState SaveMove() const { return {m_cursor.SaveState(), m_searchText, m_prevAnchor, m_blockPos}; }
    bool Failed() const { return m_cursor.LastFailed(); }
    // Puts the grid back as it was before the move and redraws; returns false (the block did not move).
    bool GiveUp(const MoveState& before);
    void ReportBlockError(const QString& diagnostics);
    int Rowset() const { int v = GetVisibleRowCount(); return v > 0 ? v : 1; }
    void MarkSet(int row, bool on);

    CVEYGridCursor m_cursor;
    int m_visibleRows = 0;
    QString m_sortName;
    bool m_sortIsText = true;
    int m_sortType = 0;
    bool m_sortHasNulls = true;
    QString m_nullsCheckedFor; // the query members m_sortHasNulls was found for
    QString NullsSignature() const;
    int m_resultColumns = 0;
    QStringList m_resultNames; // the result's column names, from the description query
    // What the description query gave (column names and types), by table, select list and grouping.
    struct Described {
        QStringList names;
        QList<int> types;
    };
    QHash<QString, Described> m_described;
    // What the next Open was told (TellResult); no names: nothing told.
    Described m_told;
    int m_toldRows = 0;
    QString m_columnExpressionsFor;
    QStringList m_columnExpressions;
    bool m_markIterating = false;
    QMap<int, QString>::const_iterator m_numIt;
    QMap<QString, QString>::const_iterator m_textIt;
};
