#include "CVEYGridQuery.h"

#include "db/AppContext.h"
#include "db/ColumnSlot.h"
#include "db/Logger.h"
#include "db/VeyMessageBox.h"

#include <QRegularExpression>
#include <climits>

namespace {
const char* const kLinkLostRestart =
    "Połączenia z serwerem zostało zerwane.\n\nProgram uruchomi się ponownie (po kliknięciu OK).";
const char* const kBlockError = "Błąd odczytu danych z bazy.";

bool MainLinkLost()
{
    return VeyApp().m_mainConnection.m_linkLost != 0;
}
} // namespace

CVEYGridQuery::CVEYGridQuery()
{
    m_cursor.SetErrorHandler([this](const QString& diagnostics) { ReportBlockError(diagnostics); });
}

CVEYGridQuery::~CVEYGridQuery() = default;

void CVEYGridQuery::ShowMessage(const QString& text, unsigned flags)
{
    VeyMessageBox(text, flags);
}

void CVEYGridQuery::ShowBlockError(const QString& text)
{
    ShowMessage(text, Vey::MB_OK | Vey::MB_ICONERROR);
}

void CVEYGridQuery::ReportBlockError(const QString& diagnostics)
{
    // A failed open leaves the grid closed (its caller sees that); a lost link has its own warning and
    // restarts the program at the next open.
    if (!m_open || m_cursor.LinkBroken())
        return;
    ShowBlockError(QString::fromUtf8(kBlockError) + QStringLiteral("\n\n") + diagnostics.trimmed());
}

bool CVEYGridQuery::GiveUp(const MoveState& before)
{
    m_cursor.RestoreState(before.cursor);
    m_searchText = before.searchText;
    m_prevAnchor = before.prevAnchor;
    m_blockPos = before.blockPos;
    SyncScrollBar();
    Redraw();
    return false;
}

int CVEYGridQuery::StrToInt(const QString& text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    long long v = 0;
    while (i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
        v = v * 10 + (text.at(i).unicode() - '0');
        if (v > 2147483648LL)
            v = 2147483648LL;
        ++i;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        v = INT_MAX;
    return int(v);
}

// ---------------------------------------------------------------------------------------------------
// SQL

QString CVEYGridQuery::SearchValue(const QString& text, bool forLike) const
{
    // A text typed by the user is literal: apostrophes doubled, and for LIKE also its wildcards escaped.
    QString v = QuoteSQL(text, !forLike);
    if (m_numericSort) {
        if (v.isEmpty())
            v = QStringLiteral("0");
        else
            v.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    return v;
}

QString CVEYGridQuery::LeadingNumber(const QString& text, qint64 limit)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    const auto isDigit = [&](int k) { return k < n && text.at(k) >= QLatin1Char('0') && text.at(k) <= QLatin1Char('9'); };
    if (!isDigit(i))
        return QString();
    QString digits;
    while (isDigit(i))
        digits += text.at(i++);
    if (limit > 0) {
        // A whole number: one beyond the column's range stands at its end.
        const qint64 bound = negative ? limit + 1 : limit;
        quint64 v = 0;
        for (const QChar c : digits) {
            v = v * 10 + quint64(c.unicode() - '0');
            if (v > quint64(bound)) {
                v = quint64(bound);
                break;
            }
        }
        return (negative && v ? QStringLiteral("-") : QString()) + QString::number(v);
    }
    QString out = (negative ? QStringLiteral("-") : QString()) + digits;
    if (i < n && (text.at(i) == QLatin1Char('.') || text.at(i) == QLatin1Char(',')) && isDigit(i + 1)) {
        out += QLatin1Char('.');
        ++i;
        while (isDigit(i))
            out += text.at(i++);
    }
    return out;
}

QString CVEYGridQuery::TypedSearchValue(const QString& text, const QString& col, QString& cmpCol) const
{
    cmpCol = col;
    QString v;
    switch (m_sortType) {
    case SQL_SMALLINT:
    case SQL_TINYINT: v = LeadingNumber(text, SHRT_MAX); break;
    case SQL_INTEGER: v = LeadingNumber(text, INT_MAX); break;
    case SQL_BIGINT: v = LeadingNumber(text, LLONG_MAX - 1); break;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: v = LeadingNumber(text, 0); break;
    case 0:
        // Not described (the builder alone): the numeric flag tells a number column.
        if (m_numericSort) {
            v = LeadingNumber(text, 0);
            break;
        }
        [[fallthrough]];
    default:
        // Dates, times and the rest compare as their text (ISO dates keep their order as text).
        cmpCol = QStringLiteral("CAST(%1 AS text)").arg(col);
        return QuoteSQL(text, true);
    }
    if (v.isEmpty() && m_numericSort)
        v = QStringLiteral("0");
    return v;
}

QString CVEYGridQuery::GetSearchSQLValue() const
{
    return SearchValue(m_searchText, false);
}

QString CVEYGridQuery::SortExpression(const QString& selectList, int index, const QString& col)
{
    if (col.isEmpty() || index < 0)
        return col;
    const QStringList items = CVEYGridCursor::SplitList(selectList);
    for (const QString& item : items)
        if (item == QLatin1String("*") || item.endsWith(QLatin1String(".*")))
            return col;
    if (index >= items.size())
        return col;
    QString item = items.at(index);
    if (index == 0) {
        static const QRegularExpression kDistinct(QStringLiteral(R"(^(?:ALL|DISTINCT)\s+)"),
                                                  QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression kDistinctOn(QStringLiteral(R"(^DISTINCT\s+ON\s*\()"),
                                                    QRegularExpression::CaseInsensitiveOption);
        if (const auto on = kDistinctOn.match(item); on.hasMatch()) {
            int depth = 1, i = int(on.capturedEnd());
            for (; i < item.size() && depth > 0; ++i) {
                if (item.at(i) == QLatin1Char('('))
                    ++depth;
                else if (item.at(i) == QLatin1Char(')'))
                    --depth;
            }
            item = item.mid(i).trimmed();
        } else {
            item.remove(kDistinct);
        }
    }
    // "expression AS name" or "expression name", where name is the column's name in the result.
    static const QString kName = QStringLiteral(R"(("(?:[^"]|"")+"|[\p{L}_][\p{L}\p{N}_$]*))");
    static const QRegularExpression kAs(QStringLiteral(R"(^(.*\S)\s+AS\s+)") + kName + QLatin1Char('$'),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression kBare(QStringLiteral(R"(^(.*\S)\s+)") + kName + QLatin1Char('$'),
                                          QRegularExpression::DotMatchesEverythingOption);
    const auto named = [&col](const QString& name) {
        if (name.startsWith(QLatin1Char('"')))
            return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\"")) == col;
        return name.compare(col, Qt::CaseInsensitive) == 0;
    };
    QString expr = item;
    if (const auto m = kAs.match(item); m.hasMatch()) {
        if (!named(m.captured(2)))
            return col; // the list does not match the result column by column
        expr = m.captured(1).trimmed();
    } else if (const auto b = kBare.match(item); b.hasMatch() && named(b.captured(2))) {
        expr = b.captured(1).trimmed();
    }
    static const QRegularExpression kPlain(QStringLiteral(R"(^[\p{L}_][\p{L}\p{N}_$]*(\.[\p{L}_][\p{L}\p{N}_$]*)*$)"));
    if (expr.isEmpty())
        return col;
    if (kPlain.match(expr).hasMatch())
        return expr;
    return QLatin1Char('(') + expr + QLatin1Char(')');
}

CVEYGridQuery::Sql CVEYGridQuery::BuildSQL(bool forward, const QString& sortName, bool sortIsText,
                                           const QString& searchText, bool sortHasNulls) const
{
    Sql out;
    if (!m_fullSQL.isEmpty()) {
        out.data = m_fullSQL;
        out.body = m_fullSQL;
        return out;
    }
    // The sort column in conditions and orders: its expression (an alias is not seen in WHERE).
    const QString col = SortExpression(m_selectList, m_sortColumn, sortName);
    out.sortExpr = col;
    // A text column compares with the text as typed; any other column never meets the user's text
    // itself: a number column with the number the text starts with, other types with their text form.
    QString cmpCol = col;
    const QString S = sortIsText ? SearchValue(searchText, false) : TypedSearchValue(searchText, col, cmpCol);
    // The LIKE form: numbers keep their own characters, so "0" of an empty numeric text counts as empty.
    QString likeV = SearchValue(searchText, true);
    QString cmpV = S;
    if (m_numericSort && S == QLatin1String("0")) {
        likeV.clear();
        cmpV.clear();
    }
    // The forms' filter is one condition, whatever it holds (an OR): kept whole wherever it is joined.
    const QString filter = m_filter.isEmpty() ? QString() : QLatin1Char('(') + m_filter + QLatin1Char(')');
    const QString wherePart = filter.isEmpty() ? QString() : QStringLiteral(" WHERE ") + filter;
    const QString groupPart = m_groupBy.isEmpty() ? QString() : QStringLiteral(" GROUP BY ") + m_groupBy;

    // The count of a grouped query is the number of its groups (rows of the result).
    if (!m_countSQL.isEmpty())
        out.count = m_countSQL;
    else if (m_groupBy.isEmpty())
        out.count = QStringLiteral("SELECT Count(*) FROM ") + m_table + wherePart;
    else
        out.count = QStringLiteral("SELECT Count(*) FROM (SELECT 1 FROM ") + m_table + wherePart + groupPart +
                    QStringLiteral(") AS vey_grid_groups");
    out.describe = QStringLiteral("SELECT ") + m_selectList + QStringLiteral(" FROM ") + m_table + wherePart +
                   groupPart + QStringLiteral(" LIMIT 0");

    QString keyOrder;
    if (!m_orderBy.isEmpty())
        keyOrder = QStringLiteral(" ORDER BY ") + m_orderBy;
    else if (m_sortColumn != -1 && !col.isEmpty())
        keyOrder = QStringLiteral(" ORDER BY ") + col + (m_ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    out.keyList = QStringLiteral("SELECT  ") + (m_sortColumn != -1 ? col : m_selectList) + QStringLiteral(" FROM ") +
                  m_table + wherePart + groupPart + keyOrder;

    // Text columns compare and match as they are (citext: without regard to case); other columns are
    // matched as their text.
    const QString likeCol = sortIsText ? col : QStringLiteral("CAST(%1 AS text)").arg(col);
    const QString emptyTest = sortIsText ? QStringLiteral("length(rtrim(%1))=0").arg(col)
                                         : QStringLiteral("length(CAST(%1 AS text))=0").arg(col);
    const QString prefixCond =
        QStringLiteral("((%1 LIKE '%2%') OR (%3)) ").arg(likeCol, likeV, emptyTest);

    QString body = QStringLiteral("SELECT ") + m_selectList + QStringLiteral(" FROM ") + m_table;
    QString C;
    if (m_prefixSearch) {
        if (m_sortColumn != -1)
            C = prefixCond;
    } else if (m_sortColumn != -1 && !S.isEmpty()) {
        // Rows without a sort value come last in the ascending order here, so they belong to the
        // result that runs forward from the text and not to the one that ends at it.
        if (forward && sortHasNulls)
            C = QStringLiteral("(%1>='%2' OR %1 IS NULL)").arg(cmpCol, S);
        else if (forward)
            C = QStringLiteral("(%1>='%2')").arg(cmpCol, S);
        else
            C = QStringLiteral("(%1<='%2')").arg(cmpCol, S);
    }
    const QString filterAnd = filter.isEmpty() ? QString() : QStringLiteral(" AND ") + filter;
    QString W = C.isEmpty() ? filter : C + filterAnd;
    if (!W.isEmpty())
        body += QStringLiteral(" WHERE ") + W;
    bool hasWhere = !W.isEmpty();

    if (m_sortColumn != -1 && !m_ascending && !S.isEmpty() && (m_orderBy.isEmpty() || m_numericSort)) {
        const QString X = m_descPrefix
                              ? prefixCond
                              : QStringLiteral("((%1<='%2') OR (%3)) ").arg(cmpCol, cmpV, emptyTest);
        body = QStringLiteral("SELECT ") + m_selectList + QStringLiteral(" FROM ") + m_table + QStringLiteral(" WHERE ") +
               X + filterAnd;
        hasWhere = true;
    }
    out.head = body;
    out.headHasWhere = hasWhere;
    body += groupPart;

    QString order;
    if (!m_orderBy.isEmpty()) {
        order = m_orderBy;
    } else if (m_sortColumn != -1) {
        if (col.isEmpty())
            return out; // the sort column is not a column of the result
        order = col + (m_ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    out.body = body;
    out.order = order;
    out.data = order.isEmpty() ? body : body + QStringLiteral(" ORDER BY ") + order;
    return out;
}

QString CVEYGridQuery::BuildQuery(bool forward)
{
    if (!m_fullSQL.isEmpty())
        return BuildFullQuery();
    if (!m_open) {
        const Sql pre = BuildSQL(forward, QString(), true, QString());
        CSQLQuery q;
        q.SetConnection(m_cursor.GetConnection());
        q.SetRowsetSize(1);
        const auto linkLost = [&] {
            if (!q.IsLinkBroken() && !m_cursor.LinkBroken())
                return false;
            m_keyListSQL.clear();
            m_cursor.SetQuery(QString(), QString(), 0);
            return true;
        };
        // The result's columns: described once for a table, select list and grouping (the filter and
        // the search do not change them), unless the list takes the table's columns as they are ("*").
        const QString describedKey = QStringList{m_table, m_selectList, m_groupBy}.join(QChar(1));
        const bool keep = !CVEYGridCursor::SplitList(m_selectList).contains(QStringLiteral("*")) &&
                          !m_selectList.contains(QStringLiteral(".*"));
        const bool told = !m_told.names.isEmpty() && m_told.names.size() == m_told.types.size();
        Described d = told ? m_told : keep ? m_described.value(describedKey) : Described();
        if (told && keep) {
            if (m_described.size() > 16)
                m_described.clear();
            m_described.insert(describedKey, d);
        }
        if (d.names.isEmpty()) {
            q.SetSQL(pre.describe);
            if (q.Open())
                for (int c = 0; c < q.GetColumnCount(); ++c) {
                    d.names << q.GetColumnName(c);
                    d.types << q.GetColumnType(c);
                }
            q.Close();
            if (linkLost())
                return QString();
            if (m_described.size() > 16)
                m_described.clear();
            if (keep && !d.names.isEmpty())
                m_described.insert(describedKey, d);
        }
        m_resultNames = d.names;
        m_resultColumns = int(d.names.size());
        m_sortName = d.names.value(m_sortColumn);
        m_sortType = d.types.value(m_sortColumn);
        m_sortIsText = m_sortName.isEmpty() || ColumnSlot::IsCharType(SQLSMALLINT(m_sortType));
        const bool nameUnique = !m_sortName.isEmpty() && d.names.count(m_sortName) == 1;
        // Whether the sort column has rows without a value: without them a search condition and the
        // block starts can use an index on the column. Asked in one statement with the count.
        m_sortHasNulls = true;
        m_nullsCheckedFor = NullsSignature();
        QString nullCheck;
        if (nameUnique) {
            QString describeBody = pre.describe;
            describeBody.chop(int(QStringLiteral(" LIMIT 0").size()));
            nullCheck = QStringLiteral("SELECT 1 FROM (%1) AS vey_grid_n WHERE vey_grid_n.%2 IS NULL LIMIT 1")
                            .arg(describeBody, QuoteIdentifier(m_sortName));
        }
        bool counted = false;
        if (told) {
            // The count was told; rows without a sort value are taken to be there, the form that is
            // right either way.
            m_totalRows = m_toldRows;
            counted = true;
            nullCheck.clear();
        }
        if (!counted && !nullCheck.isEmpty() && m_countSQL.isEmpty()) {
            q.SetSQL(QStringLiteral("SELECT (%1), CASE WHEN EXISTS (%2) THEN 1 ELSE 0 END").arg(pre.count, nullCheck));
            if (q.Open() && q.ToFirst() == Fetched::Row) {
                m_totalRows = q.GetInt(0, 0);
                m_sortHasNulls = q.GetInt(1, 0) != 0;
                counted = true;
                nullCheck.clear();
            }
            q.Close();
            if (linkLost())
                return QString();
        }
        if (!counted) {
            q.SetSQL(pre.count);
            // The count only sizes the scroll bar: one that cannot be read leaves the last size, and
            // the grid's own read reports the failure.
            if (q.Open() && q.ToFirst() == Fetched::Row)
                m_totalRows = q.GetInt(0, 0);
            q.Close();
            if (linkLost())
                return QString();
        }
        if (!nullCheck.isEmpty()) {
            q.SetSQL(nullCheck);
            // A check that cannot be read leaves "has rows without a value", the form that is right either way.
            if (q.Open())
                m_sortHasNulls = q.ToFirst() != Fetched::End;
            q.Close();
        }
        m_keyListSQL = BuildSQL(forward, m_sortName, m_sortIsText, QString()).keyList;
    } else if (m_cursor.GetColumnCount() > 0) {
        // The sort column may have changed since the open: take its name from the present block.
        m_resultNames.clear();
        for (int c = 0; c < m_cursor.GetColumnCount(); ++c)
            m_resultNames << m_cursor.GetColumnName(c);
        m_sortName = m_cursor.GetColumnName(m_sortColumn);
        m_sortType = m_cursor.GetColumnType(m_sortColumn);
        m_sortIsText = ColumnSlot::IsCharType(SQLSMALLINT(m_sortType));
    }
    // Members changed since the open may let NULLs in: then take them as there.
    if (m_nullsCheckedFor != NullsSignature())
        m_sortHasNulls = true;
    const Sql sql = BuildSQL(forward, m_sortName, m_sortIsText, m_searchText, m_sortHasNulls);
    if (sql.data.isEmpty()) {
        m_cursor.SetQuery(QString(), QString(), 0);
        return QString();
    }
    m_cursor.SetQuery(sql.body, sql.order, m_resultColumns);
    // Blocks inside a result ordered by the sort column alone start from a known value of it.
    static const QList<int> kKeysetTypes = {SQL_INTEGER, SQL_SMALLINT, SQL_BIGINT, SQL_TINYINT, SQL_NUMERIC,
                                            SQL_DECIMAL, SQL_TYPE_DATE, SQL_DATE, SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP};
    if (!m_sortHasNulls && m_groupBy.isEmpty() && m_orderBy.isEmpty() && !m_sortName.isEmpty() &&
        (m_sortIsText || kKeysetTypes.contains(m_sortType)))
    {
        // (Worked out once for a select list and its result's names: every move inside a result asks.)
        const QString key = m_selectList + QChar(1) + m_resultNames.join(QChar(1));
        if (key != m_columnExpressionsFor) {
            m_columnExpressionsFor = key;
            m_columnExpressions = ColumnExpressions(m_selectList, m_resultNames);
        }
        m_cursor.SetKeyset(sql.head, sql.headHasWhere, sql.sortExpr, m_sortColumn, m_ascending, m_columnExpressions);
    }
    return sql.data;
}

QStringList CVEYGridQuery::ColumnExpressions(const QString& selectList, const QStringList& names)
{
    const QStringList items = CVEYGridCursor::SplitList(selectList);
    if (items.size() != names.size() || names.isEmpty())
        return {};
    QStringList out;
    for (int c = 0; c < names.size(); ++c) {
        const QString expr = SortExpression(selectList, c, names.at(c));
        // The bare name where the item is something else: a "*", or an alias the result does not carry.
        if (expr.isEmpty() || (expr.compare(names.at(c), Qt::CaseInsensitive) == 0 &&
                               items.at(c).compare(expr, Qt::CaseInsensitive) != 0))
            return {};
        out << expr;
    }
    return out;
}

// The form's own statement is paged in its own order, made total by the result's columns: its final
// ORDER BY goes after the block's; a statement that ends in its own LIMIT (or the like) is numbered in
// its order and paged by that number (an extra last column).
QString CVEYGridQuery::BuildFullQuery()
{
    QString body, order;
    const bool split = CVEYGridCursor::SplitTrailingOrder(m_fullSQL, body, order);
    if (!split) {
        QString inner = m_fullSQL.trimmed();
        while (inner.endsWith(QLatin1Char(';')))
            inner = inner.chopped(1).trimmed();
        m_cursor.SetQuery(QStringLiteral("SELECT vey_grid_q.*, row_number() OVER () AS vey_grid_rn FROM (%1) AS vey_grid_q")
                              .arg(inner),
                          QStringLiteral("vey_grid_rn"), 0);
        return m_fullSQL;
    }
    if (!m_open) {
        // The number of result columns, for the tie-breakers.
        CSQLQuery q;
        q.SetConnection(m_cursor.GetConnection());
        q.SetRowsetSize(1);
        q.SetSQL(QStringLiteral("SELECT * FROM (%1) AS vey_grid_d LIMIT 0").arg(body));
        m_resultColumns = q.Open() ? q.GetColumnCount() : 0;
        q.Close();
    }
    m_cursor.SetQuery(body, order, m_resultColumns);
    return m_fullSQL;
}

QString CVEYGridQuery::NullsSignature() const
{
    return QStringList{m_table, m_selectList, m_filter, m_groupBy, QString::number(m_sortColumn)}.join(QChar(1));
}

bool CVEYGridQuery::Requery(bool forward)
{
    m_cursor.SetRowsetSize(Rowset());
    return !BuildQuery(forward).isEmpty();
}

// ---------------------------------------------------------------------------------------------------
// Opening

void CVEYGridQuery::TellResult(int rows, const QStringList& names, const QList<int>& types)
{
    m_told = Described{names, types};
    m_toldRows = rows;
}

bool CVEYGridQuery::Open()
{
    if (m_open)
        ShowMessage(QStringLiteral("Powtorzenie OPEN w VEYGrid."), Vey::MB_OK);
    SetSearchText(QString());
    ClearSearchBox();
    m_prevAnchor.clear();
    const QString sql = BuildQuery(true);
    // What was told serves this open only.
    m_told = Described();
    if (MainLinkLost()) {
        ShowMessage(QString::fromUtf8(kLinkLostRestart), Vey::MB_OK | Vey::MB_ICONERROR);
        VeyApp().Restart();
        return false;
    }
    if (sql.isEmpty())
        return false;
    m_cursor.SetRowsetSize(Rowset());
    const bool ok = m_cursor.OpenFirst();
    m_blockPos = 0;
    m_open = ok;
    SyncScrollBar();
    SetCurRow(-1);
    Invalidate();
    if (m_keyListFlag && ok)
        LoadKeyList();
    return ok;
}

bool CVEYGridQuery::Close(bool dropMarks)
{
    if (!m_open) {
        ShowMessage(QStringLiteral("Powtorzenie CLOSE w VEYGrid."), Vey::MB_OK);
        return false;
    }
    m_open = false;
    m_blockPos = 0;
    SyncScrollBar();
    SetCurRow(-1);
    OnClosed();
    Invalidate();
    if (dropMarks) {
        m_numMarks.clear();
        m_textMarks.clear();
        m_markIterating = false;
    }
    m_cursor.Close();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Cells and rows

QString CVEYGridQuery::GetCellText(int col, int row) const
{
    if (GetRowCount() == 0)
        return QString();
    if (row < 0)
        row = m_curRow;
    return m_cursor.GetStringChecked(col, row);
}

int CVEYGridQuery::GetCellInt(int col, int row) const
{
    if (GetRowCount() == 0)
        return INT_MIN;
    return StrToInt(GetCellText(col, row));
}

void CVEYGridQuery::SetCurRow(int row)
{
    const int V = Rowset();
    if (row < -1 || row > V || row == m_curRow)
        return;
    if (row == -1)
        row = 0;
    else if (row == V)
        row = V - 1;
    m_curRow = row;
    Invalidate();
    if (m_open)
        OnSelChange(m_curRow);
}

// ---------------------------------------------------------------------------------------------------
// Block moves

bool CVEYGridQuery::LineUp()
{
    m_reanchored = false;
    if (m_blockPos == 0)
        return false;
    const MoveState before = SaveMove();
    m_blockPos = 1;
    bool result = false;
    if (m_cursor.MoveRelative(-1)) {
        result = true;
    } else if (Failed()) {
        return GiveUp(before);
    } else if (m_searchText.isEmpty() || m_curRow != 0) {
        m_blockPos = 0;
    } else {
        // The block is the first of a result anchored at the search text: fetch the rows up to the
        // block's first row, which then lies directly below the new current row.
        bool fallback = true;
        m_prevAnchor = KeyOfRow(0);
        m_searchText = m_prevAnchor;
        if (Requery(false) && m_cursor.MoveLast()) {
            result = true;
            if (KeyOfRow(0) == m_prevAnchor) {
                m_blockPos = 0;
                fallback = false;
            } else if (GetRowCount() > 1) {
                const int r = FindRowInBlock(m_prevAnchor);
                SetCurRow(r == -1 ? -1 : r - 1);
                m_reanchored = true;
                fallback = false;
            }
        } else if (Failed()) {
            return GiveUp(before);
        }
        if (fallback) {
            m_searchText = m_prevAnchor;
            result = Requery(true) && m_cursor.MoveFirst();
            if (Failed())
                return GiveUp(before);
            m_blockPos = 0;
        }
    }
    SyncScrollBar();
    Redraw();
    return result;
}

bool CVEYGridQuery::LineDown()
{
    if (m_blockPos == 2)
        return false;
    const MoveState before = SaveMove();
    m_blockPos = 1;
    bool result = false;
    const bool moved = m_cursor.MoveRelative(1);
    if (Failed())
        return GiveUp(before);
    if (moved && m_curRow < GetRowCount()) {
        result = true;
    } else if (m_searchText.isEmpty() || (moved && m_curRow != GetRowCount()) || !moved) {
        if (moved && !m_cursor.MoveRelative(-1) && Failed())
            return GiveUp(before);
        m_blockPos = 1;
    } else if (KeyOfRow(0).isEmpty()) {
        // Rows without a sort value lie at the end of the whole result.
        m_searchText.clear();
        m_prevAnchor.clear();
        result = Requery(true) && m_cursor.MoveLast();
        if (Failed())
            return GiveUp(before);
        m_blockPos = 2;
    } else {
        // The end of a result anchored from below: anchor again at the block's first row.
        m_searchText = KeyOfRow(0);
        m_prevAnchor = KeyOfRow(GetRowCount() - 1);
        result = Requery(true) && m_cursor.MoveFirst();
        if (!result) {
            if (Failed())
                return GiveUp(before);
            m_searchText = m_prevAnchor;
            result = Requery(false) && m_cursor.MoveLast();
            if (Failed())
                return GiveUp(before);
            m_blockPos = 2;
        }
    }
    SyncScrollBar();
    Redraw();
    return result;
}

bool CVEYGridQuery::PageUp()
{
    if (m_blockPos == 0)
        return false;
    const MoveState before = SaveMove();
    m_blockPos = 1;
    bool result = false;
    if (m_cursor.MoveRelative(-Rowset())) {
        result = true;
    } else if (Failed()) {
        return GiveUp(before);
    } else if (m_searchText.isEmpty() || m_curRow != 0) {
        m_blockPos = 0;
    } else {
        m_searchText = KeyOfRow(0);
        result = Requery(false) && m_cursor.MoveLast();
        if (Failed())
            return GiveUp(before);
        // Fewer rows than a block up to the anchor: they are the top of the whole result, which its
        // first block shows.
        if (!result || GetRowCount() < Rowset()) {
            m_searchText.clear();
            m_prevAnchor.clear();
            result = Requery(true) && m_cursor.MoveFirst();
            if (Failed())
                return GiveUp(before);
            m_blockPos = 0;
        }
    }
    SyncScrollBar();
    Redraw();
    return result;
}

bool CVEYGridQuery::PageDown()
{
    if (m_blockPos == 2)
        return false;
    const MoveState before = SaveMove();
    m_blockPos = 1;
    const int V = Rowset();
    bool result = false;
    if (m_cursor.MoveRelative(V)) {
        result = true;
    } else if (Failed()) {
        return GiveUp(before);
    } else if (m_searchText.isEmpty() || m_curRow < V - 1 || KeyOfRow(V - 1).isEmpty()) {
        // (A row without a sort value lies at the end of the whole result: nothing to anchor on.)
        m_searchText.clear();
        m_prevAnchor.clear();
        if (Requery(true))
            m_cursor.MoveLast();
        if (Failed())
            return GiveUp(before);
        m_blockPos = 2;
        result = true;
    } else {
        m_searchText = KeyOfRow(V - 1);
        result = Requery(true) && m_cursor.MoveFirst();
        if (!result) {
            if (Failed())
                return GiveUp(before);
            m_searchText = KeyOfRow(GetRowCount() - 1);
            m_prevAnchor.clear();
            result = Requery(false) && m_cursor.MoveLast();
            if (Failed())
                return GiveUp(before);
            m_blockPos = 2;
        }
    }
    SyncScrollBar();
    Redraw();
    return result;
}

bool CVEYGridQuery::MoveFirstBlock()
{
    if (m_blockPos == 0)
        return false;
    const MoveState before = SaveMove();
    if (!m_searchText.isEmpty()) {
        m_searchText.clear();
        Requery(true);
    }
    if (!m_cursor.MoveFirst() && Failed())
        return GiveUp(before);
    m_blockPos = 0;
    SyncScrollBar();
    Invalidate();
    return true;
}

bool CVEYGridQuery::MoveLastBlock()
{
    if (m_blockPos == 2)
        return false;
    const MoveState before = SaveMove();
    if (!m_searchText.isEmpty()) {
        m_searchText.clear();
        Requery(true);
    }
    if (!m_cursor.MoveLast() && Failed())
        return GiveUp(before);
    m_blockPos = 2;
    SyncScrollBar();
    Invalidate();
    return true;
}

void CVEYGridQuery::ResizeRowset(int rows)
{
    if (rows < 0)
        rows = 0;
    if (rows == GetRowCount())
        return;
    if (rows == 0)
        rows = 1;
    m_cursor.SetRowsetSize(rows);
    if (m_open) {
        if (!BuildQuery(true).isEmpty())
            m_cursor.OpenFirst();
        SetCurRow(-1);
        Invalidate();
    }
}

// ---------------------------------------------------------------------------------------------------
// Search

void CVEYGridQuery::Seek(const QString& text)
{
    const MoveState before = SaveMove();
    SetSearchText(text);
    if (!m_open) {
        Redraw();
        return;
    }
    const bool handling = SuspendSearchBox();
    const auto giveUp = [&] {
        RestoreSearchBox(handling);
        GiveUp(before);
    };
    m_blockPos = 1;
    PutSearchBoxText(m_searchText);
    bool alreadyFirst = false;
    if (text.isEmpty()) {
        Close(false);
        if (!Open()) {
            RestoreSearchBox(handling);
            return;
        }
        alreadyFirst = true;
    } else if (!m_keyListFlag) {
        if (!Requery(true)) {
            RestoreSearchBox(handling);
            return;
        }
    }
    m_blockPos = 1;
    if (m_sortColumn == -1) {
        if (!alreadyFirst && !m_cursor.MoveFirst()) {
            if (Failed())
                return giveUp();
            m_cursor.OpenFirst(); // an empty result: an empty block, not the rows read before
        }
        m_blockPos = 0;
        SetCurRow(-1);
    } else if (m_keyListFlag && !text.isEmpty()) {
        SeekInKeyList(text);
    } else if (alreadyFirst || m_cursor.MoveFirst()) {
        if (text.isEmpty())
            m_blockPos = 0;
        SetCurRow(-1);
    } else if (Failed()) {
        return giveUp();
    } else {
        // Nothing at or after the text: the last block of the whole result.
        if (!m_searchText.isEmpty()) {
            m_searchText.clear();
            if (!Requery(true)) {
                RestoreSearchBox(handling);
                return;
            }
        }
        if (!m_cursor.MoveLast()) {
            if (Failed())
                return giveUp();
            m_cursor.OpenFirst(); // an empty result: an empty block, not the rows read before
        }
        m_blockPos = 2;
        const QString low = text.toLower();
        for (int i = 0; i < GetRowCount(); ++i) {
            if (KeyOfRow(i).left(text.size()).toLower() == low) {
                SetCurRow(qMin(i, LastRow()));
                break;
            }
        }
    }
    RestoreSearchBox(handling);
    SyncScrollBar();
    Redraw();
}

int CVEYGridQuery::FindRowInBlock(const QString& text) const
{
    if (GetRowCount() > 0 && KeyOfRow(m_curRow) == text)
        return m_curRow;
    for (int i = 0; i < GetRowCount(); ++i)
        if (KeyOfRow(i) == text)
            return i;
    return -1;
}

void CVEYGridQuery::FindText(const QString& text)
{
    if (MainLinkLost())
        return;
    if (m_keyListFlag) {
        SeekInKeyList(text);
        return;
    }
    int r = FindRowInBlock(text);
    if (r == -1) {
        Seek(text);
        if (MainLinkLost())
            return;
        r = FindRowInBlock(text);
    }
    SetCurRow(r);
}

void CVEYGridQuery::LoadKeyList()
{
    m_keys.clear();
    m_keyCount = 0;
    if (m_keyListSQL.isEmpty())
        return;
    // A second statement on the grid's own connection (a bank grid reads the bank).
    CSQLQuery q;
    q.SetConnection(m_cursor.GetConnection());
    q.SetRowsetSize(256);
    q.SetSQL(m_keyListSQL);
    bool failed = !q.Open();
    if (!failed) {
        m_keys.reserve(m_totalRows);
        failed = !q.ReadRows([&](int r) {
            if (m_keyCount >= m_totalRows)
                return false;
            if (!q.IsNull(0, r)) {
                m_keys << q.GetString(0, r);
                ++m_keyCount;
            }
            return true;
        });
    }
    if (failed) {
        // A list that broke off is not the list: searching in it would miss rows.
        m_keys.clear();
        m_keyCount = 0;
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLinePair(QStringLiteral("[VEYGrid]\n"), m_keyListSQL);
        if (!q.IsLinkBroken() && !m_cursor.LinkBroken())
            ShowBlockError(QString::fromUtf8(kBlockError) + QStringLiteral("\n\n") + q.GetErrorText().trimmed());
    }
    q.Close();
    OnKeyListChanged();
}

void CVEYGridQuery::SeekInKeyList(const QString& text)
{
    const int V = GetVisibleRowCount();
    if (m_keys.isEmpty() || V <= 0)
        return;
    int c = -1;
    for (int i = 0; i < m_keys.size(); ++i) {
        if (m_keys.at(i).startsWith(text, Qt::CaseInsensitive)) {
            c = i;
            break;
        }
    }
    if (c < 0)
        return;
    m_cursor.SetRowsetSize(V);
    const long start = long(V) * (c / V);
    if (m_cursor.HasKeyset()) {
        // The key list tells where the run of values that holds the block's first row begins.
        long i = start;
        while (i > 0 && m_keys.at(int(i)).compare(m_keys.at(int(i - 1)), Qt::CaseInsensitive) == 0)
            --i;
        QString value = m_keys.at(int(i));
        if (m_sortType == SQL_NUMERIC || m_sortType == SQL_DECIMAL)
            value.replace(QLatin1Char(','), QLatin1Char('.'));
        m_cursor.AddBoundary(i, value);
    }
    if (!m_cursor.MoveTo(start) && m_cursor.LastFailed())
        return; // reported; the block stays
    SyncScrollBar();
    const QString low = text.toLower();
    int row = LastRow();
    for (int i = 0; i < GetRowCount(); ++i) {
        if (KeyOfRow(i).left(text.size()).toLower() == low) {
            row = i;
            break;
        }
    }
    SetCurRow(row);
    Redraw();
}

// ---------------------------------------------------------------------------------------------------
// Marks

int CVEYGridQuery::SetMarkColumns(int keyColumn, int textColumn, bool numericKeys)
{
    const int previous = m_markKeyColumn;
    m_numericKeys = numericKeys;
    if (previous != -1) {
        m_numMarks.clear();
        m_textMarks.clear();
        m_markIterating = false;
    }
    m_markTextColumn = textColumn;
    m_markKeyColumn = keyColumn;
    m_marking = keyColumn != -1;
    return previous;
}

bool CVEYGridQuery::IsRowMarked(int row) const
{
    if (m_markKeyColumn == -1 || row < 0 || row >= GetRowCount())
        return false;
    const QString key = m_cursor.GetStringChecked(m_markKeyColumn, row);
    return m_numericKeys ? m_numMarks.contains(StrToInt(key)) : m_textMarks.contains(key);
}

void CVEYGridQuery::MarkSet(int row, bool on)
{
    const QString key = m_cursor.GetStringChecked(m_markKeyColumn, row);
    const QString text = m_markTextColumn == -1 ? QString() : m_cursor.GetStringChecked(m_markTextColumn, row);
    if (m_numericKeys) {
        if (on)
            m_numMarks.insert(StrToInt(key), text);
        else
            m_numMarks.remove(StrToInt(key));
    } else {
        if (on)
            m_textMarks.insert(key, text);
        else
            m_textMarks.remove(key);
    }
    m_markIterating = false; // the maps changed under the iteration
}

void CVEYGridQuery::MarkRow(int row, bool ctrl, bool shift)
{
    if (m_markKeyColumn == -1 || GetRowCount() == 0)
        return;
    if (row < 0)
        row = m_curRow;
    if (ctrl)
        MarkSet(row, !IsRowMarked(row));
    if (shift) {
        const int lo = qMax(0, qMin(m_curRow, row));
        const int hi = qMin(LastRow(), qMax(m_curRow, row));
        for (int r = lo; r <= hi; ++r)
            MarkSet(r, m_rangeState);
    }
    if (row == m_curRow)
        Invalidate();
}

void CVEYGridQuery::MarkAllRows(bool mark)
{
    if (m_markKeyColumn == -1 || GetRowCount() == 0)
        return;
    for (int r = 0; r < GetRowCount(); ++r)
        MarkSet(r, mark);
    Invalidate();
}

void CVEYGridQuery::ClearMarks()
{
    m_numMarks.clear();
    m_textMarks.clear();
    m_markIterating = false;
    Invalidate();
}

void CVEYGridQuery::BeginMarkIteration()
{
    if (m_numericKeys) {
        m_markIterating = !m_numMarks.isEmpty();
        m_numIt = m_numMarks.constBegin();
    } else {
        m_markIterating = !m_textMarks.isEmpty();
        m_textIt = m_textMarks.constBegin();
    }
}

bool CVEYGridQuery::NextMark()
{
    if (!m_markIterating)
        return false;
    if (m_numericKeys) {
        m_curMarkId = m_numIt.key();
        m_curMarkText = m_numIt.value();
        ++m_numIt;
        m_markIterating = m_numIt != m_numMarks.constEnd();
    } else {
        m_curMarkKey = m_textIt.key();
        m_curMarkText = m_textIt.value();
        ++m_textIt;
        m_markIterating = m_textIt != m_textMarks.constEnd();
    }
    return true;
}
