#include "CVEYGridCursor.h"

#include "db/Logger.h"

#include <QStringList>

namespace {

// Splits a list at its top-level commas (not inside parentheses or quotes).
QStringList SplitTopLevel(const QString& order)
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

bool IsWordChar(QChar ch)
{
    return ch.isLetterOrNumber() || ch == QLatin1Char('_') || ch == QLatin1Char('$');
}

// The words of a statement outside parentheses, quotes and comments, each with its position.
QList<QPair<int, QString>> TopLevelWords(const QString& sql)
{
    QList<QPair<int, QString>> words;
    int depth = 0;
    const int n = int(sql.size());
    for (int i = 0; i < n;) {
        const QChar ch = sql.at(i);
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == ch) {
                    if (j + 1 < n && sql.at(j + 1) == ch) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j + 1;
        } else if (ch == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            const int eol = int(sql.indexOf(QLatin1Char('\n'), i));
            i = eol < 0 ? n : eol + 1;
        } else if (ch == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const int end = int(sql.indexOf(QStringLiteral("*/"), i + 2));
            i = end < 0 ? n : end + 2;
        } else if (ch == QLatin1Char('(')) {
            ++depth;
            ++i;
        } else if (ch == QLatin1Char(')')) {
            --depth;
            ++i;
        } else if (IsWordChar(ch)) {
            int j = i;
            while (j < n && IsWordChar(sql.at(j)))
                ++j;
            if (depth == 0)
                words.append({i, sql.mid(i, j - i).toUpper()});
            i = j;
        } else {
            ++i;
        }
    }
    return words;
}

} // namespace

QStringList CVEYGridCursor::SplitList(const QString& list)
{
    return SplitTopLevel(list);
}

bool CVEYGridCursor::SplitTrailingOrder(const QString& sql, QString& body, QString& order)
{
    QString s = sql.trimmed();
    while (s.endsWith(QLatin1Char(';')))
        s = s.chopped(1).trimmed();
    const QList<QPair<int, QString>> words = TopLevelWords(s);
    int orderAt = -1, listAt = -1;
    for (int i = 0; i + 1 < words.size(); ++i) {
        if (words[i].second == QLatin1String("ORDER") && words[i + 1].second == QLatin1String("BY")) {
            orderAt = words[i].first;
            listAt = words[i + 1].first + 2;
        }
    }
    static const QStringList kAfter = {QStringLiteral("LIMIT"), QStringLiteral("OFFSET"), QStringLiteral("FETCH"),
                                       QStringLiteral("FOR")};
    for (const auto& w : words) {
        if (w.first > orderAt && kAfter.contains(w.second))
            return false;
        if (orderAt >= 0 && w.first > orderAt && w.second == QLatin1String("USING"))
            return false; // an ordering operator cannot be turned round
    }
    if (orderAt < 0) {
        body = s;
        order.clear();
    } else {
        body = s.left(orderAt).trimmed();
        order = s.mid(listAt).trimmed();
    }
    return !body.isEmpty();
}

CVEYGridCursor::CVEYGridCursor() = default;
CVEYGridCursor::~CVEYGridCursor() = default;

QString CVEYGridCursor::ReverseOrder(const QString& order)
{
    QStringList out;
    for (QString item : SplitTopLevel(order)) {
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
    m_q = Query();
    m_q.body = body;
    m_q.order = order.trimmed();
    m_q.ties = tieColumns > 0 ? tieColumns : 0;
    m_failed = false;
}

void CVEYGridCursor::SetKeyset(const QString& head, bool headHasWhere, const QString& col, int sortIndex,
                               bool ascending, const QStringList& columns)
{
    m_q.columns = columns.size() == m_q.ties && columns.join(QChar(1)) != m_columnsRefused ? columns : QStringList();
    m_q.keyset = !col.isEmpty() && sortIndex >= 0;
    m_q.head = head;
    m_q.headHasWhere = headHasWhere;
    m_q.keyCol = col;
    m_q.keyIndex = sortIndex;
    m_q.keyAscending = ascending;
    m_q.boundaries.clear();
}

CVEYGridCursor::State CVEYGridCursor::SaveState() const
{
    State s;
    s.q = m_q;
    s.block = m_block;
    s.open = m_open;
    s.mode = m_mode;
    s.pos = m_pos;
    s.count = m_count;
    s.reversed = m_reversed;
    return s;
}

void CVEYGridCursor::RestoreState(const State& s)
{
    m_q = s.q;
    m_block = s.block;
    m_open = s.open;
    m_mode = s.mode;
    m_pos = s.pos;
    m_count = s.count;
    m_reversed = s.reversed;
}

// A row whose sort value differs from the one before it starts a run: every earlier row sorts before
// it, so "col >= value" begins exactly there. Values that differ only in letter case are not taken as
// different (a case-blind column would count them as one run).
void CVEYGridCursor::LearnBoundaries(const CSQLQuery& q, long start, int rows)
{
    const int k = m_q.keyIndex;
    int first = -1, last = -1;
    QString prev = q.GetStringChecked(k, 0);
    for (int i = 1; i < rows; ++i) {
        const QString cur = q.GetStringChecked(k, i);
        if (q.IsNull(k, i) || q.IsNull(k, i - 1))
            return; // not a column without NULLs after all
        if (cur.compare(prev, Qt::CaseInsensitive) != 0) {
            if (first < 0)
                first = i;
            last = i;
        }
        prev = cur;
    }
    if (m_q.boundaries.size() > 4000)
        m_q.boundaries.clear();
    const bool decimal = q.GetColumnType(k) == SQL_NUMERIC || q.GetColumnType(k) == SQL_DECIMAL;
    QString value;
    if (first > 0) {
        value = q.GetStringChecked(k, first);
        if (decimal)
            value.replace(QLatin1Char(','), QLatin1Char('.'));
        m_q.boundaries.insert(start + first, value);
    }
    if (last > first) {
        value = q.GetStringChecked(k, last);
        if (decimal)
            value.replace(QLatin1Char(','), QLatin1Char('.'));
        m_q.boundaries.insert(start + last, value);
    }
}

QString CVEYGridCursor::OrderText(bool reverse) const
{
    QStringList items;
    if (!m_q.order.isEmpty())
        items << (reverse ? ReverseOrder(m_q.order) : m_q.order);
    for (int i = 1; i <= m_q.ties; ++i)
        items << (reverse ? QStringLiteral("%1 DESC").arg(i) : QString::number(i));
    if (items.isEmpty())
        return QString();
    return QStringLiteral(" ORDER BY ") + items.join(QStringLiteral(", "));
}

std::shared_ptr<CSQLQuery> CVEYGridCursor::NewQuery(const QString& sql, int rows)
{
    auto q = std::make_shared<CSQLQuery>();
    q->SetConnection(m_connection);
    q->SetCursorType(SQL_CURSOR_STATIC);
    q->SetRowsetSize(rows > 0 ? rows : 1);
    q->SetSQL(sql);
    m_lastSQL = sql;
    ++m_queries;
    return q;
}

void CVEYGridCursor::Fail(const CSQLQuery& q)
{
    m_failed = true;
    m_errorText = q.GetErrorText();
    if (m_errorText.isEmpty())
        m_errorText = QStringLiteral("Brak połączenia z bazą danych");
    // The driver has logged the diagnostics; the statement they belong to goes beside them.
    Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    log.WriteLinePair(QStringLiteral("[VEYGrid]\n"), q.GetSQL());
    if (m_onError)
        m_onError(m_errorText);
}

bool CVEYGridCursor::Execute(CSQLQuery& q, bool& rows)
{
    rows = false;
    if (!q.Open()) {
        Fail(q);
        return false;
    }
    const Fetched first = q.ToFirst();
    rows = first == Fetched::Row;
    if (first == Fetched::Failed) {
        Fail(q);
        return false;
    }
    return true;
}

void CVEYGridCursor::Adopt(std::shared_ptr<CSQLQuery> q, bool reversed)
{
    m_count = int(q->GetRowsInBlock());
    m_reversed = reversed;
    m_block = std::move(q);
    m_open = true;
}

bool CVEYGridCursor::RunForward(long start)
{
    m_ran = false;
    if (m_q.body.isEmpty() || !m_connection)
        return false;
    QString sql;
    long offset = start;
    int limit = m_rowset;
    if (m_q.keyset) {
        // Start from the nearest known run at or before the block, and read one row more than the
        // block to learn where the next block begins.
        sql = m_q.head;
        auto it = m_q.boundaries.upperBound(start);
        if (it != m_q.boundaries.constBegin()) {
            --it;
            sql += (m_q.headHasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) +
                   QStringLiteral("(%1%2'%3')")
                       .arg(m_q.keyCol, m_q.keyAscending ? QStringLiteral(">=") : QStringLiteral("<="),
                            QuoteSQL(it.value(), true));
            offset = start - it.key();
        }
        sql += OrderText(false);
        limit = m_rowset + 1;
    } else {
        sql = m_q.body + OrderText(false);
    }
    sql += QStringLiteral(" LIMIT %1").arg(limit);
    if (offset > 0)
        sql += QStringLiteral(" OFFSET %1").arg(offset);
    auto q = NewQuery(sql, limit);
    bool rows = false;
    if (!Execute(*q, rows))
        return false;
    m_ran = true;
    if (!rows) {
        m_empty = std::move(q);
        return false;
    }
    if (m_q.keyset)
        LearnBoundaries(*q, start, q->GetRowsInBlock());
    Adopt(std::move(q), false);
    if (m_count > m_rowset)
        m_count = m_rowset; // the row read ahead is not part of the block
    return true;
}

bool CVEYGridCursor::RunReverse(long limit, long offset, int& rows)
{
    rows = 0;
    if (m_q.body.isEmpty() || !m_connection || limit <= 0)
        return false;
    QString sql = m_q.body + OrderText(true) + QStringLiteral(" LIMIT %1").arg(limit);
    if (offset > 0)
        sql += QStringLiteral(" OFFSET %1").arg(offset);
    auto q = NewQuery(sql, int(limit));
    bool any = false;
    if (!Execute(*q, any) || !any)
        return false;
    rows = q->GetRowsInBlock();
    Adopt(std::move(q), true);
    return true;
}

bool CVEYGridCursor::MoveFirst()
{
    m_failed = false;
    if (!RunForward(0))
        return false;
    m_mode = Mode::Start;
    m_pos = 0;
    return true;
}

bool CVEYGridCursor::MoveTo(long start)
{
    m_failed = false;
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
    m_failed = false;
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

int CVEYGridCursor::SameRow(int a, int b) const
{
    int same = 1;
    for (int c = 0; c < m_q.columns.size(); ++c) {
        if (IsNull(c, a) != IsNull(c, b))
            return 0;
        const QString x = GetStringChecked(c, a), y = GetStringChecked(c, b);
        if (x == y)
            continue;
        if (x.compare(y, Qt::CaseInsensitive) != 0)
            return 0;
        same = -1;
    }
    return same;
}

QString CVEYGridCursor::RowCondition(int row, bool forward) const
{
    // The order: the sort column, then every result column ascending (NULLs last); a column's NULL comes
    // after its values ascending and before them descending.
    struct Key {
        QString expr;
        int index;
        bool up;
    };
    QList<Key> keys{{m_q.keyCol, m_q.keyIndex, m_q.keyAscending == forward}};
    for (int c = 0; c < m_q.columns.size(); ++c) {
        // A column already in the order (the sort column again) adds nothing to it.
        bool again = false;
        for (const Key& k : keys)
            again = again || k.expr.compare(m_q.columns.at(c), Qt::CaseInsensitive) == 0;
        if (!again)
            keys.append({m_q.columns.at(c), c, forward});
    }
    static const QList<int> kLiteralTypes = {SQL_CHAR,     SQL_VARCHAR, SQL_LONGVARCHAR, SQL_WCHAR,   SQL_WVARCHAR,
                                             SQL_WLONGVARCHAR, SQL_INTEGER, SQL_SMALLINT, SQL_BIGINT,  SQL_TINYINT,
                                             SQL_NUMERIC,  SQL_DECIMAL, SQL_TYPE_DATE,   SQL_DATE};
    QString condition; // what follows when every key so far is equal: the row itself and its equals
    for (int i = int(keys.size()) - 1; i >= 0; --i) {
        const Key& k = keys.at(i);
        const int type = GetColumnType(k.index);
        if (!kLiteralTypes.contains(type))
            return QString();
        const bool null = IsNull(k.index, row);
        QString v = GetStringChecked(k.index, row);
        if (type == SQL_NUMERIC || type == SQL_DECIMAL)
            v.replace(QLatin1Char(','), QLatin1Char('.'));
        v = QLatin1Char('\'') + QuoteSQL(v, true) + QLatin1Char('\'');
        if (i == 0) {
            // The sort column (it holds no NULL here): its own comparison lets an index on it find the
            // start; the other columns are asked only of the rows equal to the row in it (a CASE, so
            // that the server does not weigh each of their comparisons when it plans the statement).
            if (null)
                return QString();
            return QStringLiteral("%1%2%3 AND CASE WHEN %1 = %3 THEN %4 ELSE TRUE END")
                .arg(k.expr, k.up ? QStringLiteral(">=") : QStringLiteral("<="), v,
                     condition.isEmpty() ? QStringLiteral("TRUE") : QLatin1Char('(') + condition + QLatin1Char(')'));
        }
        const QString equal = null ? QStringLiteral("%1 IS NULL").arg(k.expr) : QStringLiteral("%1 = %2").arg(k.expr, v);
        QString after;
        if (k.up && !null)
            after = QStringLiteral("%1 > %2 OR %1 IS NULL").arg(k.expr, v);
        else if (!k.up)
            after = null ? QStringLiteral("%1 IS NOT NULL").arg(k.expr) : QStringLiteral("%1 < %2").arg(k.expr, v);
        const QString rest = condition.isEmpty() ? equal : QStringLiteral("%1 AND (%2)").arg(equal, condition);
        condition = after.isEmpty() ? rest : QStringLiteral("%1 OR (%2)").arg(after, rest);
    }
    return QString();
}

bool CVEYGridCursor::MoveFromRow(long offset, bool& done)
{
    done = false;
    if (!m_q.keyset || m_q.columns.isEmpty() || !m_block || m_count == 0 || offset == 0)
        return false;
    const bool forward = offset > 0;
    if (!forward && m_mode == Mode::Start && m_pos == 0) {
        done = true; // the first block: nothing before it
        return false;
    }
    // The row the move continues from and how many rows at or after it (in the move's direction) the
    // new block leaves out: its equals already on screen, or the row itself when the block starts past it.
    int anchor = 0;
    long skip = 0;
    const auto equals = [this](int row, int step, int& count) {
        count = 0;
        for (int r = row + step; r >= 0 && r < m_count; r += step) {
            const int same = SameRow(r, row);
            if (same < 0)
                return false;
            if (same == 0)
                break;
            ++count;
        }
        return true;
    };
    int d = 0;
    if (forward) {
        anchor = int(offset < m_count ? offset : m_count - 1);
        if (!equals(anchor, -1, d) || d == anchor)
            return false; // its equals may begin above the block
        skip = d + (offset < m_count ? 0 : 1 + (offset - m_count));
    } else if (-offset == m_rowset) {
        anchor = 0;
        if (!equals(anchor, 1, d) || d == m_count - 1)
            return false;
        skip = d + 1;
    } else if (-offset < m_rowset && m_count == m_rowset) {
        anchor = int(m_rowset + offset - 1);
        if (!equals(anchor, 1, d) || anchor + d == m_count - 1)
            return false;
        skip = d;
    } else {
        return false;
    }
    const QString condition = RowCondition(anchor, forward);
    if (condition.isEmpty())
        return false;
    QString sql = m_q.head + (m_q.headHasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) +
                  QLatin1Char('(') + condition + QLatin1Char(')') + OrderText(!forward) +
                  QStringLiteral(" LIMIT %1").arg(m_rowset);
    if (skip > 0)
        sql += QStringLiteral(" OFFSET %1").arg(skip);
    auto q = NewQuery(sql, m_rowset);
    const bool ran = q->Open();
    const Fetched first = ran ? q->ToFirst() : Fetched::Failed;
    if (first == Fetched::Failed && !q->IsLinkBroken() && !LinkBroken()) {
        // A list whose columns cannot be compared in its WHERE (an aggregate or a window function
        // among them): it is paged by counting rows from now on.
        m_columnsRefused = m_q.columns.join(QChar(1));
        m_q.columns.clear();
        return false;
    }
    done = true;
    if (first == Fetched::Failed) {
        Fail(*q);
        return false;
    }
    if (first != Fetched::Row)
        return false;
    const int rows = q->GetRowsInBlock();
    if (forward) {
        if (m_mode == Mode::Start) {
            m_pos += offset;
            LearnBoundaries(*q, m_pos, rows);
        } else {
            m_pos = rows < m_rowset ? rows : qMax<long>(m_pos - offset, m_rowset);
        }
        Adopt(std::move(q), false);
        return true;
    }
    // Up: the rows from the anchor to the block's first row come back too.
    const int above = rows - (-offset == m_rowset ? 0 : anchor + 1);
    if (above <= 0)
        return false;
    if (rows < m_rowset) {
        // Fewer rows than a block above: the first block.
        if (!RunForward(0))
            return false;
        m_mode = Mode::Start;
        m_pos = 0;
        return true;
    }
    Adopt(std::move(q), true);
    if (m_mode == Mode::Start)
        m_pos = qMax<long>(m_pos + offset, 1);
    else
        m_pos -= offset;
    return true;
}

bool CVEYGridCursor::MoveRelative(long offset)
{
    m_failed = false;
    if (!m_open)
        return false;
    bool done = false;
    const bool moved = MoveFromRow(offset, done);
    if (done)
        return moved;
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
    const State before = SaveState();
    int rows = 0;
    const bool ok = RunReverse(limit, revOffset, rows);
    if (ok && rows == limit) {
        m_pos = toEnd;
        return true;
    }
    // Fewer rows than asked for: the block would begin before the first row. The result holds
    // revOffset + rows rows, so the old block began at row total - oldPos.
    const long total = revOffset + (ok ? rows : 0);
    const long oldStart = total - before.pos;
    if (m_failed || oldStart <= 0 || -offset > m_rowset || !RunForward(0)) {
        const bool failed = m_failed;
        RestoreState(before);
        m_failed = failed;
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
