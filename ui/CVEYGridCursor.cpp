#include "CVEYGridCursor.h"

#include <QStringList>

namespace {

// Splits an ORDER BY list at its top-level commas (not inside parentheses or quotes).
QStringList SplitOrder(const QString& order)
{
    QStringList items;
    int depth = 0;
    QChar quote;
    QString cur;
    for (const QChar ch : order) {
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quote = ch;
        } else if (ch == QLatin1Char('(')) {
            ++depth;
        } else if (ch == QLatin1Char(')')) {
            --depth;
        } else if (ch == QLatin1Char(',') && depth == 0) {
            items << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += ch;
    }
    if (!cur.trimmed().isEmpty())
        items << cur.trimmed();
    return items;
}

// Removes a trailing word (case ignored) preceded by white space; true when it was there.
bool StripWord(QString& item, const QString& word)
{
    if (item.size() <= word.size())
        return false;
    if (!item.endsWith(word, Qt::CaseInsensitive))
        return false;
    const QChar before = item.at(item.size() - word.size() - 1);
    if (!before.isSpace())
        return false;
    item.chop(word.size());
    item = item.trimmed();
    return true;
}

} // namespace

CVEYGridCursor::CVEYGridCursor() = default;
CVEYGridCursor::~CVEYGridCursor() = default;

QString CVEYGridCursor::ReverseOrder(const QString& order)
{
    QStringList out;
    for (QString item : SplitOrder(order)) {
        QString nulls;
        if (StripWord(item, QStringLiteral("FIRST"))) {
            if (StripWord(item, QStringLiteral("NULLS")))
                nulls = QStringLiteral(" NULLS LAST");
            else
                item += QStringLiteral(" FIRST");
        } else if (StripWord(item, QStringLiteral("LAST"))) {
            if (StripWord(item, QStringLiteral("NULLS")))
                nulls = QStringLiteral(" NULLS FIRST");
            else
                item += QStringLiteral(" LAST");
        }
        // The default NULL placement follows the direction, so flipping the direction mirrors it too.
        if (StripWord(item, QStringLiteral("DESC")))
            item += QStringLiteral(" ASC");
        else if (StripWord(item, QStringLiteral("ASC")))
            item += QStringLiteral(" DESC");
        else
            item += QStringLiteral(" DESC");
        out << item + nulls;
    }
    return out.join(QStringLiteral(", "));
}

void CVEYGridCursor::SetQuery(const QString& body, const QString& order, int tieColumns)
{
    m_keyset = false;
    m_boundaries.clear();
    m_body = body;
    m_order = order.trimmed();
    m_ties = tieColumns > 0 ? tieColumns : 0;
    m_verbatim = false;
}

void CVEYGridCursor::SetKeyset(const QString& head, bool headHasWhere, const QString& col, int sortIndex,
                               bool ascending)
{
    m_keyset = !col.isEmpty() && sortIndex >= 0;
    m_head = head;
    m_headHasWhere = headHasWhere;
    m_keyCol = col;
    m_keyIndex = sortIndex;
    m_keyAscending = ascending;
    m_boundaries.clear();
}

// A row whose sort value differs from the one before it starts a run: every earlier row sorts before
// it, so "col >= value" begins exactly there. Values that differ only in letter case are not taken as
// different (a case-blind column would count them as one run).
void CVEYGridCursor::LearnBoundaries(const CSQLQuery& q, long start, int rows)
{
    int first = -1, last = -1;
    QString prev = q.GetStringChecked(m_keyIndex, 0);
    for (int i = 1; i < rows; ++i) {
        const QString cur = q.GetStringChecked(m_keyIndex, i);
        if (q.IsNull(m_keyIndex, i) || q.IsNull(m_keyIndex, i - 1))
            return; // not a column without NULLs after all
        if (cur.compare(prev, Qt::CaseInsensitive) != 0) {
            if (first < 0)
                first = i;
            last = i;
        }
        prev = cur;
    }
    if (m_boundaries.size() > 4000)
        m_boundaries.clear();
    QString value;
    if (first > 0) {
        value = q.GetStringChecked(m_keyIndex, first);
        if (q.GetColumnType(m_keyIndex) == SQL_NUMERIC || q.GetColumnType(m_keyIndex) == SQL_DECIMAL)
            value.replace(QLatin1Char(','), QLatin1Char('.'));
        m_boundaries.insert(start + first, value);
    }
    if (last > first) {
        value = q.GetStringChecked(m_keyIndex, last);
        if (q.GetColumnType(m_keyIndex) == SQL_NUMERIC || q.GetColumnType(m_keyIndex) == SQL_DECIMAL)
            value.replace(QLatin1Char(','), QLatin1Char('.'));
        m_boundaries.insert(start + last, value);
    }
}

void CVEYGridCursor::SetVerbatimQuery(const QString& sql)
{
    m_keyset = false;
    m_boundaries.clear();
    m_body = sql;
    m_order.clear();
    m_ties = 0;
    m_verbatim = true;
}

QString CVEYGridCursor::OrderText(bool reverse) const
{
    QStringList items;
    if (!m_order.isEmpty())
        items << (reverse ? ReverseOrder(m_order) : m_order);
    for (int i = 1; i <= m_ties; ++i)
        items << (reverse ? QStringLiteral("%1 DESC").arg(i) : QString::number(i));
    if (items.isEmpty())
        return QString();
    return QStringLiteral(" ORDER BY ") + items.join(QStringLiteral(", "));
}

std::unique_ptr<CSQLQuery> CVEYGridCursor::NewQuery(const QString& sql, int rows)
{
    auto q = std::make_unique<CSQLQuery>();
    q->SetConnection(m_connection);
    q->SetCursorType(SQL_CURSOR_STATIC);
    q->SetRowsetSize(rows > 0 ? rows : 1);
    q->SetSQL(sql);
    m_lastSQL = sql;
    ++m_queries;
    return q;
}

bool CVEYGridCursor::Adopt(std::unique_ptr<CSQLQuery>& q, bool reversed)
{
    m_count = int(q->GetRowsInBlock());
    m_reversed = reversed;
    m_lastColumnCount = q->GetColumnCount();
    m_block = std::move(q);
    m_open = true;
    return true;
}

bool CVEYGridCursor::RunForward(long start)
{
    if (m_body.isEmpty() || !m_connection)
        return false;
    QString sql;
    long offset = start;
    int limit = m_rowset;
    if (m_verbatim) {
        sql = QStringLiteral("SELECT * FROM (%1) AS vey_grid_q").arg(m_body);
    } else if (m_keyset) {
        // Start from the nearest known run at or before the block, and read one row more than the
        // block to learn where the next block begins.
        sql = m_head;
        auto it = m_boundaries.upperBound(start);
        if (it != m_boundaries.constBegin()) {
            --it;
            sql += (m_headHasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) +
                   QStringLiteral("%1%2'%3'").arg(m_keyCol, m_keyAscending ? QStringLiteral(">=") : QStringLiteral("<="),
                                                  QuoteSQL(it.value(), true));
            offset = start - it.key();
        }
        sql += OrderText(false);
        limit = m_rowset + 1;
    } else {
        sql = m_body + OrderText(false);
    }
    sql += QStringLiteral(" LIMIT %1").arg(limit);
    if (offset > 0)
        sql += QStringLiteral(" OFFSET %1").arg(offset);
    auto q = NewQuery(sql, limit);
    m_ran = q->Open();
    if (!m_ran)
        return false;
    if (!q->MoveFirst()) {
        m_empty = std::move(q);
        return false;
    }
    if (m_keyset)
        LearnBoundaries(*q, start, q->GetRowsInBlock());
    Adopt(q, false);
    if (m_count > m_rowset)
        m_count = m_rowset; // the row read ahead is not part of the block
    return true;
}

bool CVEYGridCursor::RunReverse(long limit, long offset, int& rows)
{
    rows = 0;
    if (m_body.isEmpty() || !m_connection || limit <= 0)
        return false;
    QString sql = m_body + OrderText(true) + QStringLiteral(" LIMIT %1").arg(limit);
    if (offset > 0)
        sql += QStringLiteral(" OFFSET %1").arg(offset);
    auto q = NewQuery(sql, int(limit));
    if (!q->Open() || !q->MoveFirst())
        return false;
    rows = q->GetRowsInBlock();
    return Adopt(q, true);
}

bool CVEYGridCursor::MoveFirst()
{
    if (!RunForward(0))
        return false;
    m_mode = Mode::Start;
    m_pos = 0;
    return true;
}

bool CVEYGridCursor::MoveTo(long start)
{
    if (!RunForward(start < 0 ? 0 : start))
        return false;
    m_mode = Mode::Start;
    m_pos = start < 0 ? 0 : start;
    return true;
}

bool CVEYGridCursor::OpenFirst()
{
    if (MoveFirst())
        return true;
    if (!m_ran)
        return false;
    // The query ran but gave no row: an open, empty block.
    m_block = std::move(m_empty);
    m_count = 0;
    m_reversed = false;
    m_open = true;
    m_mode = Mode::Start;
    m_pos = 0;
    return true;
}

bool CVEYGridCursor::MoveLast()
{
    if (m_verbatim) {
        auto q = NewQuery(QStringLiteral("SELECT count(*) FROM (%1) AS vey_grid_q").arg(m_body), 1);
        if (!q->Open() || !q->MoveFirst())
            return false;
        const long n = q->GetInt64(0, 0);
        const long start = n > m_rowset ? n - m_rowset : 0;
        if (!RunForward(start))
            return false;
        m_mode = Mode::Start;
        m_pos = start;
        return true;
    }
    int rows = 0;
    if (!RunReverse(m_rowset, 0, rows))
        return false;
    if (rows < m_rowset) {
        // The whole result fits in one block: it starts at the first row.
        m_mode = Mode::Start;
        m_pos = 0;
    } else {
        m_mode = Mode::End;
        m_pos = m_rowset;
    }
    return true;
}

bool CVEYGridCursor::MoveRelative(long offset)
{
    if (!m_open)
        return false;
    if (m_mode == Mode::Start) {
        long start = m_pos + offset;
        if (start < 0) {
            // Crossing the start: the first block, unless the block is there already or the jump is
            // longer than a block (both are "before the start").
            if (m_pos == 0 || -offset > m_rowset)
                return false;
            start = 0;
        }
        if (!RunForward(start))
            return false;
        m_pos = start;
        return true;
    }
    // Counted from the end: m_pos rows from the block's first row to the end of the result.
    const long toEnd = m_pos - offset;
    if (toEnd <= 0)
        return false; // past the end
    const long limit = toEnd < m_rowset ? toEnd : m_rowset;
    const long revOffset = toEnd - limit;
    const long oldPos = m_pos;
    const int oldCount = m_count;
    std::unique_ptr<CSQLQuery> keep = std::move(m_block);
    const bool keepReversed = m_reversed;
    int rows = 0;
    const bool ok = RunReverse(limit, revOffset, rows);
    if (ok && rows == limit) {
        m_pos = toEnd;
        return true;
    }
    // Fewer rows than asked for: the block would begin before the first row. The result holds
    // revOffset + rows rows, so the old block began at row total - oldPos.
    const long total = revOffset + (ok ? rows : 0);
    const long oldStart = total - oldPos;
    if (oldStart <= 0 || -offset > m_rowset) {
        m_block = std::move(keep);
        m_reversed = keepReversed;
        m_count = oldCount;
        m_open = true;
        return false;
    }
    if (!RunForward(0)) {
        m_block = std::move(keep);
        m_reversed = keepReversed;
        m_count = oldCount;
        m_open = true;
        return false;
    }
    m_mode = Mode::Start;
    m_pos = 0;
    return true;
}

void CVEYGridCursor::Close()
{
    m_block.reset();
    m_open = false;
    m_count = 0;
    m_pos = 0;
    m_mode = Mode::Start;
    m_reversed = false;
}

int CVEYGridCursor::GetColumnCount() const
{
    return m_block ? m_block->GetColumnCount() : 0;
}

QString CVEYGridCursor::GetColumnName(int col) const
{
    return m_block ? m_block->GetColumnName(col) : QString();
}

int CVEYGridCursor::GetColumnType(int col) const
{
    return m_block ? m_block->GetColumnType(col) : 0;
}

QString CVEYGridCursor::GetStringChecked(int col, int row) const
{
    if (!m_block || row < 0 || row >= m_count)
        return QString();
    return m_block->GetStringChecked(col, Map(row));
}

int CVEYGridCursor::GetInt(int col, int row) const
{
    if (!m_block || row < 0 || row >= m_count)
        return 0;
    return m_block->GetInt(col, Map(row));
}

bool CVEYGridCursor::IsNull(int col, int row) const
{
    if (!m_block || row < 0 || row >= m_count)
        return true;
    return m_block->IsNull(col, Map(row));
}

bool CVEYGridCursor::LinkBroken() const
{
    return m_connection && m_connection->m_linkLost;
}
