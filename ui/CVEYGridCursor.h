#pragma once
// The grid's block cursor. It behaves like a scrollable cursor with a rowset of V rows (first, last and
// relative block moves that fail at the edges of the result), but every block is its own small query:
// the ordered query with LIMIT and OFFSET, or, for blocks counted from the end of the result, the same
// query in the reverse order with LIMIT (the rows are turned round in memory). So the client never holds
// more than one block, whatever the size of the result; the driver reads a whole result set at execute.
//
// The order is made total by the result's own columns appended as tie-breakers (ORDER BY <order>, 1, 2,
// ..., n), so consecutive blocks neither repeat nor skip rows with equal sort values.
//
// Where the order is the sort column and the result's columns, and each of them can be written as a
// condition (see SetKeyset), a move of up to one block continues from a row of the block on screen: the
// next block is the rows at or after that row in the whole order (at or before it, in the reverse order,
// for a move up), past the rows of the block equal to it in every column. So a page costs what the first
// block costs wherever it lies, and rows another workstation adds or deletes meanwhile neither repeat nor
// drop rows at the block's edge. A move it cannot make so (rows equal in every column across a whole
// block, a value that cannot be written as a literal, a list whose columns the server does not take in
// its WHERE, such as a window function) counts rows from a known start instead.
//
// A block query that fails on the server is an error, not the edge of the result: the move gives up,
// the block stays as it was, and the failure is logged and handed to the owner's error handler.

#include "db/CSQLQuery.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class CVEYGridCursor {
    enum class Mode { Start, End };
    struct Query {
        QString body;
        QString order;
        int ties = 0;
        // Keyset: known starts of runs of equal sort values (row index in the result -> sort value).
        bool keyset = false;
        QString head;
        bool headHasWhere = false;
        QString keyCol;
        int keyIndex = -1;
        bool keyAscending = true;
        QMap<long, QString> boundaries;
        // The expression of each result column, in order (empty: moves do not continue from a row).
        QStringList columns;
    };

public:
    // Everything a move changes (see SaveState).
    struct State {
        Query q;
        std::shared_ptr<CSQLQuery> block;
        bool open = false;
        Mode mode = Mode::Start;
        long pos = 0;
        int count = 0;
        bool reversed = false;
    };

    CVEYGridCursor();
    ~CVEYGridCursor();

    void SetConnection(CSQLConnection* connection) { m_connection = connection; }
    CSQLConnection* GetConnection() const { return m_connection; }
    void SetRowsetSize(int rows) { m_rowset = rows > 0 ? rows : 1; }
    int GetRowsetSize() const { return m_rowset; }

    // The query: body (SELECT ... FROM ... WHERE ... GROUP BY ..., no ORDER BY) and the ORDER BY list
    // (may be empty); tieColumns result columns are appended as tie-breakers. An empty order and no tie
    // columns leave the order to the server.
    void SetQuery(const QString& body, const QString& order, int tieColumns);
    // Lets blocks inside the result start from a known sort value instead of a long OFFSET: the body is
    // head + group; the order is exactly the sort column (result column sortIndex, computed by the
    // expression col) in one direction, and the column holds no NULL in this result. Every condition of
    // head's WHERE is in parentheses, so one more can be joined with AND. Cleared by SetQuery.
    // columns: the expression of every result column (as the tie-breakers 1..n of the order), each
    // usable in head's WHERE; with them a move continues from a row of the block (see the class comment).
    void SetKeyset(const QString& head, bool headHasWhere, const QString& col, int sortIndex, bool ascending,
                   const QStringList& columns = QStringList());
    bool HasKeyset() const { return m_q.keyset; }
    // A row known from elsewhere (the key list) to start a run of its sort value (a literal's text).
    void AddBoundary(long index, const QString& value)
    {
        if (m_q.keyset && index > 0)
            m_q.boundaries.insert(index, value);
    }
    bool HasQuery() const { return !m_q.body.isEmpty(); }

    // Runs a block. False (and the block unchanged) when no row is there or when the query failed on the
    // server; LastFailed tells the two apart. See the class comment.
    bool MoveFirst();
    bool MoveLast();
    bool MoveRelative(long offset);
    // The block that starts at a row of the result (0 = the first).
    bool MoveTo(long start);
    // The first block, also when the result has no rows: false only when the query fails.
    bool OpenFirst();
    // Empties the block and forgets the position.
    void Close();
    bool IsOpen() const { return m_open; }

    // Whether the last move (or OpenFirst) gave up because a block query failed on the server, and the
    // server's diagnostics. Each such failure is also written to the log with its SQL and handed to the
    // error handler.
    bool LastFailed() const { return m_failed; }
    const QString& ErrorText() const { return m_errorText; }
    void SetErrorHandler(std::function<void(const QString& diagnostics)> handler) { m_onError = std::move(handler); }

    // Everything a move changes: the query and the block with its place in the result. A caller that
    // gives up a move of several steps puts it back.
    State SaveState() const;
    void RestoreState(const State& state);

    int GetFetchedCount() const { return m_count; }
    int GetColumnCount() const;
    QString GetColumnName(int col) const;
    int GetColumnType(int col) const;
    // Text of a cell of the block ("" for NULL and outside the block), numbers with the decimal comma.
    QString GetStringChecked(int col, int row) const;
    QString GetString(int col, int row) const { return GetStringChecked(col, row); }
    int GetInt(int col, int row) const;
    bool IsNull(int col, int row) const;

    // SQL text of the last block run (tests and the log).
    const QString& LastSQL() const { return m_lastSQL; }
    int QueriesRun() const { return m_queries; }
    bool LinkBroken() const;

    // The ORDER BY list in the reverse direction (ASC <-> DESC, NULLS FIRST <-> NULLS LAST).
    static QString ReverseOrder(const QString& order);
    // A comma-separated list (select or ORDER BY list) cut at its top-level commas, items trimmed.
    static QStringList SplitList(const QString& list);
    // A whole SELECT statement cut into its body and the list of its final ORDER BY ("" when it has
    // none); a trailing semicolon is dropped. False when the statement ends in something a block's own
    // ORDER BY and LIMIT cannot follow (its own LIMIT, OFFSET, FETCH or FOR, an ORDER BY ... USING).
    static bool SplitTrailingOrder(const QString& sql, QString& body, QString& order);

private:
    // Runs a block query; on success it becomes the block.
    bool RunForward(long start);
    // A move by offset rows continued from a row of the block; false in done when it cannot be made so
    // (then nothing ran), else its result.
    bool MoveFromRow(long offset, bool& done);
    // The condition "at or after the block's row" in the order (forward) or in the reverse order; ""
    // when a value of the row cannot be written as a literal.
    QString RowCondition(int row, bool forward) const;
    // Whether two rows of the block hold the same values in every column (-1: they differ only in letter
    // case, which the server may or may not take as equal).
    int SameRow(int a, int b) const;
    bool RunReverse(long limit, long offset, int& rows);
    // Opens q and fetches its first block: false when it failed on the server (then reported).
    bool Execute(CSQLQuery& q, bool& rows);
    void Fail(const CSQLQuery& q);
    QString OrderText(bool reverse) const;
    void LearnBoundaries(const CSQLQuery& q, long start, int rows);
    int Map(int row) const { return m_reversed ? m_count - 1 - row : row; }
    void Adopt(std::shared_ptr<CSQLQuery> q, bool reversed);
    std::shared_ptr<CSQLQuery> NewQuery(const QString& sql, int rows);

    CSQLConnection* m_connection = nullptr;
    Query m_q;
    QString m_columnsRefused; // the columns of a list the server did not take in a WHERE
    std::shared_ptr<CSQLQuery> m_block;
    std::shared_ptr<CSQLQuery> m_empty; // the last forward query that ran and gave no row
    bool m_ran = false;
    int m_rowset = 1;
    bool m_open = false;
    Mode m_mode = Mode::Start;
    long m_pos = 0; // Start: index of the block's first row; End: rows from the block's first row to the end
    int m_count = 0;
    bool m_reversed = false;
    QString m_lastSQL;
    int m_queries = 0;
    bool m_failed = false;
    QString m_errorText;
    std::function<void(const QString&)> m_onError;
};
