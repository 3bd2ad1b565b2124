/*
 * Reads counts and sums from the database, mostly as text, and turns them into the report's three
 * tables. The copies and values tables share one load of the retrospective figures and the
 * currency groups, which the loaded flags limit to a single pass per object, while the table by
 * way or kind runs its own statements. RangeFilter narrows both kinds of statement. A failed read
 * sets m_readFailed, which is not reset here, so another attempt or another range needs a new
 * object.
 */
#include "CollectionValueReport.h"

#include "db/Convert.h"
#include "db/Money.h"
#include "db/SqlStatement.h"

#include <QHash>

namespace {

const QString kRetroRow = QStringLiteral("Ubytki retrospektywne");
const QString kOldRow = QStringLiteral("Do 31.12.1994");
const QString kNewRow = QStringLiteral("Od  1.01.1995");
const QString kNoWayKey = QStringLiteral("\"bez sposobu\"");
const QString kNoKindKey = QStringLiteral("\"bez rodzaju\"");
const QString kNoPriceRow = QStringLiteral("w tym bez ceny");

// Gives the SQL condition for an old-currency price. GroupTail uses it both plainly and after NOT,
// so it has to work as a single operand and yield true or false: a NULL would put the copy in
// neither currency.
QString OldCurrency()
{
    return Money::OldCurrencySql(QStringLiteral("ZKS_R_CENY"));
}

// A copy's value in złoty.
QString CopyValue()
{
    return Money::PriceValueSql(QStringLiteral("ZKS_CENA"), QStringLiteral("ZKS_R_CENY"));
}

// The zero defaults matter: a way or kind without copies in the range is looked up in the hash and
// gets them.
struct Grouped {
    int count = 0;
    Money::Amount value = 0;
};

// A sum as the database gives it, shown with a decimal comma; "brak" for NULL.
QString Shown(const QString& sum)
{
    if (sum.isEmpty())
        return CollectionValueReport::Missing();
    QString shown = sum;
    shown.replace(QLatin1Char('.'), QLatin1Char(','));
    return shown;
}

// The columns of the copies and values tables outside withdrawals mode.
QList<CollectionReportTable::Column> StockColumns(const QString& title)
{
    return {{title, Qt::AlignLeft, 0.30},
            {QStringLiteral("Księgozbiór"), Qt::AlignRight, 0.23},
            {QStringLiteral("Ubytki"), Qt::AlignRight, 0.23},
            {QStringLiteral("RAZEM"), Qt::AlignRight, 0.24}};
}

} // namespace

CollectionValueReport::CollectionValueReport(CSQLConnection* connection, const CollectionReportRange& range)
    : m_connection(connection)
    , m_range(range)
{
}

QString CollectionValueReport::RangeFilter() const
{
    // The outer brackets keep the joined conditions together when Statement adds AND and a tail.
    // In withdrawals mode the filter is never empty, because the withdrawal test stands alone when
    // the range sets no conditions.
    const QString join = CollectionReportRange::Join(
        {m_range.datesCondition, m_range.numbersCondition, m_range.booksCondition, m_range.waysCondition});
    if (WithdrawalsMode())
        return join.isEmpty() ? QStringLiteral(" (ZKS_UB_ID IS NOT NULL) ")
                              : QLatin1Char('(') + join + QStringLiteral(" AND ZKS_UB_ID IS NOT NULL)");
    return join.isEmpty() ? QString() : QLatin1Char('(') + join + QLatin1Char(')');
}

// Every book copy falls in the group of its price's currency (a price without a recorded currency counts
// as an old-currency one, as in the inventory book), whatever its entry date: a copy entered after 1994
// with an old-złoty price, or without an entry date, is counted with the other old-złoty prices.
QString CollectionValueReport::GroupTail(Group group)
{
    // The tails differ in two tests, currency and withdrawal, so no copy can be in two groups and
    // the group figures can be added without counting it twice.
    switch (group) {
    case OldInStock: return QStringLiteral(" (ZAS_TYP = 0 AND %1 AND ZKS_UB_ID IS NULL)").arg(OldCurrency());
    case OldWithdrawn: return QStringLiteral(" (ZAS_TYP = 0 AND %1 AND ZKS_UB_ID IS NOT NULL)").arg(OldCurrency());
    case NewInStock: return QStringLiteral(" (ZAS_TYP = 0 AND NOT %1 AND ZKS_UB_ID IS NULL)").arg(OldCurrency());
    case NewWithdrawn: return QStringLiteral(" (ZAS_TYP = 0 AND NOT %1 AND ZKS_UB_ID IS NOT NULL)").arg(OldCurrency());
    }
    return QString();
}

QString CollectionValueReport::Statement(const QString& head, const QString& tail) const
{
    const QString filter = RangeFilter();
    // The head must end in WHERE. The tail comes last because it may carry a GROUP BY after its
    // condition, as in FillGroupedTable.
    return head + filter + (filter.isEmpty() ? QString() : QStringLiteral(" AND ")) + tail;
}

QString CollectionValueReport::Value(const QString& sql) const
{
    // An empty text is returned both for a failed statement and for one without rows; the flag
    // alone tells them apart. It is mutable so that this const method can set it.
    QList<QStringList> rows;
    if (!Sql::Rows(m_connection, sql, rows)) {
        m_readFailed = true;
        return QString();
    }
    if (rows.isEmpty())
        return QString();
    return Shown(rows.first().value(0));
}

QString CollectionValueReport::SumCounts(const QStringList& parts)
{
    bool allMissing = true;
    int total = 0;
    for (const QString& p : parts) {
        if (p == Missing())
            continue;
        allMissing = false;
        total += StrToInt(p);
    }
    // "brak" and "5" give "5", while "brak" twice stays "brak". An empty list gives "0", since
    // nothing in it was missing.
    return allMissing && !parts.isEmpty() ? Missing() : QString::number(total);
}

QString CollectionValueReport::SumAmounts(const QStringList& parts)
{
    bool allMissing = true;
    Money::Amount total = 0;
    for (const QString& p : parts) {
        if (p == Missing())
            continue;
        allMissing = false;
        // An empty text is not skipped like "brak": it is read as zero and clears allMissing, so
        // "brak" with an empty text gives a zero amount.
        total += Money::FromText(p);
    }
    if (allMissing && !parts.isEmpty())
        return Missing();
    return Money::Padded(total);
}

QString CollectionValueReport::Percent(double part, double whole)
{
    // This test has to precede the division. Otherwise 1 of 8 gives 12.5, shown as "12,5".
    if (whole == 0)
        return QStringLiteral("---");
    QString text = QString::asprintf("%3.1f", part * 100.0 / whole);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

void CollectionValueReport::LoadRetrospective()
{
    if (m_retroLoaded)
        return;
    // Set before the reads, so a failed load is not repeated by the next fill method.
    m_retroLoaded = true;
    int books = 0;
    // This looks at all inventory books, not just those of the range. If the range then leaves out
    // every flagged book, the retrospective row still appears, with "brak" in it.
    if (!Sql::ScalarInt(m_connection, QStringLiteral("SELECT COUNT(*) FROM KSIEGA_INW WHERE (KSINW_SUM_RU = 1)"), books)) {
        m_readFailed = true;
        return;
    }
    if (books < 1)
        return;
    m_retro.present = true;
    QString filter = QStringLiteral(" WHERE (KSINW_SUM_RU = 1)");
    // Of the range's conditions only the choice of books applies here. It is written for the
    // copies' column, so the name is changed to the books' own key: "ZAS_KSINW_ID IN (3, 5)"
    // becomes "KSINW_ID IN (3, 5)". The replacement is case-sensitive and relies on the upper-case
    // spelling.
    if (!m_range.booksCondition.isEmpty()) {
        QString chosen = m_range.booksCondition;
        chosen.replace(QStringLiteral("ZAS_KSINW_ID"), QStringLiteral("KSINW_ID"));
        filter += QStringLiteral(" AND (") + chosen + QLatin1Char(')');
    }
    m_retro.count = Value(QStringLiteral("SELECT SUM(KSINW_OST_UB) FROM KSIEGA_INW ") + filter);
    // Zero is shown as "brak", just like NULL. A failed read also ends here as an empty text, but
    // Value has already set m_readFailed.
    if (m_retro.count.isEmpty() || m_retro.count == QLatin1String("0"))
        m_retro.count = Missing();
    m_retro.value = Value(QStringLiteral("SELECT SUM(KSINW_WRT_UB) FROM KSIEGA_INW ") + filter);
    if (m_retro.value.isEmpty() || m_retro.value == QLatin1String("0,00") || m_retro.value == QLatin1String("0.00"))
        m_retro.value = Missing();
}

void CollectionValueReport::LoadGroups(const QString& from, bool withdrawnOnly)
{
    // The first call fixes the source and the choice of groups for the life of the object; later
    // calls ignore their arguments. Compute stays consistent because both methods that load groups
    // in a given mode ask for the same thing.
    if (m_groupsLoaded)
        return;
    m_groupsLoaded = true;
    // Per group in one statement: the copies, those without a price, the prices as kept and their value.
    const QString head = QStringLiteral("SELECT COUNT(*), COUNT(*) FILTER (WHERE ZKS_CENA IS NULL), SUM(ZKS_CENA), SUM(%1) FROM %2 WHERE ")
                             .arg(CopyValue(), from);
    for (Group g : {OldInStock, OldWithdrawn, NewInStock, NewWithdrawn}) {
        // The stock entries of the arrays stay empty in this case, so the withdrawals tables must
        // not use them.
        if (withdrawnOnly && (g == OldInStock || g == NewInStock))
            continue;
        QList<QStringList> rows;
        // An aggregate without GROUP BY returns one row even when no copy matches, so an empty
        // result is treated as a failure too.
        if (!Sql::Rows(m_connection, Statement(head, GroupTail(g)), rows) || rows.isEmpty()) {
            m_readFailed = true;
            continue;
        }
        const QStringList& r = rows.first();
        // Counts are kept as read, sums go through Shown. A group with no priced copies therefore
        // has a count such as "0" or "7" but "brak" for its sums, as SUM over nothing but NULL is
        // NULL.
        m_counts[g] = r.value(0);
        m_noPrice[g] = r.value(1);
        m_sums[g] = Shown(r.value(2));
        m_worth[g] = Shown(r.value(3));
    }
}

void CollectionValueReport::LoadFigures(bool withdrawnOnly)
{
    LoadRetrospective();
    // The join lets the range's conditions name columns of UBYTEK as well as those of ZASOB.
    LoadGroups(withdrawnOnly ? QStringLiteral("ZASOB JOIN UBYTEK ON ZKS_UB_ID = UB_ID") : QStringLiteral("ZASOB"), withdrawnOnly);
}

void CollectionValueReport::Compute()
{
    // The fill methods load what they need themselves, so their order within a branch does not
    // matter.
    if (WithdrawalsMode()) {
        FillWithdrawnCounts();
        FillWithdrawnValues();
        FillByWithdrawalKind();
    } else {
        FillCounts();
        FillValues();
        FillByWayOfAcquisition();
    }
    // Figures of which some could not be read are not shown: their totals would be no totals.
    if (m_readFailed) {
        // Only rows and their data are dropped; the columns stay, so the tables keep their
        // headings.
        for (CollectionReportTable* t : {&m_copies, &m_values, &m_byWay}) {
            t->rows.clear();
            t->rowData.clear();
        }
    }
}

void CollectionValueReport::FillCounts()
{
    LoadFigures(false);
    m_copies = CollectionReportTable();
    m_copies.columns = StockColumns(QStringLiteral("Ilość"));
    // Collected separately because the retrospective count joins the withdrawn total without
    // belonging to either period row.
    QStringList withdrawn{m_counts[OldWithdrawn], m_counts[NewWithdrawn]};
    if (m_retro.present) {
        // Retrospective withdrawals have no stock side, so the total column repeats the withdrawn
        // figure.
        m_copies.AddRow({kRetroRow, QStringLiteral("--"), m_retro.count, m_retro.count});
        withdrawn << m_retro.count;
    }
    m_copies.AddRow({kOldRow, m_counts[OldInStock], m_counts[OldWithdrawn],
                     SumCounts({m_counts[OldInStock], m_counts[OldWithdrawn]})});
    m_copies.AddRow({kNewRow, m_counts[NewInStock], m_counts[NewWithdrawn],
                     SumCounts({m_counts[NewInStock], m_counts[NewWithdrawn]})});
    const QStringList inStock{m_counts[OldInStock], m_counts[NewInStock]};
    // With 10 and 20 copies in stock, 3 and 4 withdrawn and 5 retrospective, the row reads 30, 12
    // and 42.
    m_copies.AddRow({QStringLiteral("Razem "), SumCounts(inStock), SumCounts(withdrawn), SumCounts(inStock + withdrawn)});
    // Every copy is counted; those without a price, which add nothing to the values, are shown apart.
    const QStringList noPriceInStock{m_noPrice[OldInStock], m_noPrice[NewInStock]};
    const QStringList noPriceWithdrawn{m_noPrice[OldWithdrawn], m_noPrice[NewWithdrawn]};
    // The retrospective figures are ready-made sums with no count of unpriced copies, so they are
    // left out of this row. Its copies are already in the totals above and must not be added
    // again.
    m_copies.AddRow({kNoPriceRow, SumCounts(noPriceInStock), SumCounts(noPriceWithdrawn), SumCounts(noPriceInStock + noPriceWithdrawn)});
}

void CollectionValueReport::FillValues()
{
    LoadFigures(false);
    m_values = CollectionReportTable();
    m_values.columns = StockColumns(QStringLiteral("Wartość"));
    // The totals are built from m_worth, the period rows from m_sums. The old-currency row is in
    // another unit, so the last row is not the sum of the rows above it.
    QStringList withdrawnValues{m_worth[OldWithdrawn], m_worth[NewWithdrawn]};
    if (m_retro.present) {
        m_values.AddRow({kRetroRow, QStringLiteral("--"), m_retro.value, m_retro.value});
        withdrawnValues << m_retro.value;
    }
    // The period rows add sums of one currency: nothing is converted there.
    m_values.AddRow({kOldRow, m_sums[OldInStock], m_sums[OldWithdrawn], SumAmounts({m_sums[OldInStock], m_sums[OldWithdrawn]})});
    m_values.AddRow({kNewRow, m_sums[NewInStock], m_sums[NewWithdrawn], SumAmounts({m_sums[NewInStock], m_sums[NewWithdrawn]})});
    // These totals are texts and may be "brak". SumAmounts reads them again for the last column,
    // so a missing stock value beside 12,50 withdrawn still totals 12,50.
    const QString stock = SumAmounts({m_worth[OldInStock], m_worth[NewInStock]});
    const QString withdrawn = SumAmounts(withdrawnValues);
    m_values.AddRow({QStringLiteral("Razem (nowe zł)"), stock, withdrawn, SumAmounts({stock, withdrawn})});
}

void CollectionValueReport::FillWithdrawnCounts()
{
    // Loads the two withdrawn groups alone.
    LoadFigures(true);
    m_copies = CollectionReportTable();
    m_copies.columns = {{QStringLiteral("Ilość"), Qt::AlignLeft, 0.30}, {QStringLiteral("Ubytki"), Qt::AlignLeft, 0.70}};
    QStringList parts{m_counts[OldWithdrawn], m_counts[NewWithdrawn]};
    if (m_retro.present) {
        m_copies.AddRow({kRetroRow, m_retro.count});
        parts << m_retro.count;
    }
    m_copies.AddRow({kOldRow, m_counts[OldWithdrawn]});
    m_copies.AddRow({kNewRow, m_counts[NewWithdrawn]});
    m_copies.AddRow({QStringLiteral("Razem "), SumCounts(parts)});
    m_copies.AddRow({kNoPriceRow, SumCounts({m_noPrice[OldWithdrawn], m_noPrice[NewWithdrawn]})});
}

void CollectionValueReport::FillWithdrawnValues()
{
    LoadFigures(true);
    m_values = CollectionReportTable();
    m_values.columns = {{QStringLiteral("Wartość"), Qt::AlignLeft, 0.30}, {QStringLiteral("Ubytki"), Qt::AlignLeft, 0.70}};
    // As in FillValues, the total takes the złoty values while the period rows show the prices as
    // kept.
    QStringList parts{m_worth[OldWithdrawn], m_worth[NewWithdrawn]};
    if (m_retro.present) {
        m_values.AddRow({kRetroRow, m_retro.value});
        parts << m_retro.value;
    }
    m_values.AddRow({kOldRow, m_sums[OldWithdrawn]});
    m_values.AddRow({kNewRow, m_sums[NewWithdrawn]});
    // The column is left-aligned, so the padding put in front of the amount would show as an
    // indent.
    m_values.AddRow({QStringLiteral("Razem (nowe zł)"), SumAmounts(parts).trimmed()});
}

void CollectionValueReport::FillByWayOfAcquisition()
{
    FillGroupedTable(false);
}

void CollectionValueReport::FillByWithdrawalKind()
{
    FillGroupedTable(true);
}

// One row per way of acquisition (or kind of withdrawal) of the range: the book copies of both currencies
// and their value, copy by copy, with the shares of the totals. The copies without a way (withdrawals
// without a kind) have a row of their own whenever the range holds them.
void CollectionValueReport::FillGroupedTable(bool kinds)
{
    m_byWay = CollectionReportTable();
    m_byWay.columns = {{kinds ? QStringLiteral("Rodzaje") : QStringLiteral("Wpływy"), Qt::AlignLeft, 0.25},
                       {QStringLiteral("Liczba wol."), Qt::AlignRight, 0.20},
                       {QStringLiteral("Procent"), Qt::AlignRight, 0.15},
                       {QStringLiteral("Kwota"), Qt::AlignRight, 0.25},
                       {QStringLiteral("Procent"), Qt::AlignRight, 0.15}};
    // Serves as the row's text and as its hash key. The quoted words cannot equal a numeric id, so
    // they never clash with a real way or kind.
    const QString noKey = kinds ? kNoKindKey : kNoWayKey;
    const QString head = kinds ? QStringLiteral("SELECT UB_RUB_ID, COUNT(*), SUM(%1) FROM ZASOB JOIN UBYTEK ON ZKS_UB_ID = UB_ID WHERE ")
                               : QStringLiteral("SELECT ZKS_SPN_ID, COUNT(*), SUM(%1) FROM ZASOB WHERE ");
    const QString group = kinds ? QStringLiteral(" GROUP BY UB_RUB_ID") : QStringLiteral(" GROUP BY ZKS_SPN_ID");
    QHash<QString, Grouped> grouped;
    QList<QStringList> rows;
    // The grouping travels in the tail and so lands behind the range's filter and the type test.
    if (!Sql::Rows(m_connection, Statement(head.arg(CopyValue()), QStringLiteral("(ZAS_TYP = 0)") + group), rows))
        m_readFailed = true;
    for (const QStringList& row : rows) {
        const QString key = row.value(0).isEmpty() ? noKey : row.value(0);
        Money::Amount value = 0;
        // A NULL sum means that no copy of the group has a price: the value stays zero and the
        // copies still count. A sum that is there but cannot be read as an amount counts as a
        // failed read.
        if (!row.value(2).isEmpty() && !Money::Read(row.value(2), value))
            m_readFailed = true;
        grouped.insert(key, Grouped{StrToInt(row.value(1)), value});
    }

    // The rows of the range: every way (kind) and the no-way row, or those chosen one by one.
    QList<QPair<QString, QString>> rowKeys; // (row text, key)
    // The no-way row leads the table. It is left out only when ways were chosen one by one and "no
    // way" was not among them.
    if (!m_range.waysChosen || m_range.noWayChosen)
        rowKeys.append({noKey, noKey});
    const QString table = kinds ? QStringLiteral("SELECT RUB_ID, RUB_TEKST FROM RODZ_UB") : QStringLiteral("SELECT SPN_ID, SPN_TEKST FROM SPOS_NAB");
    const QString order = kinds ? QStringLiteral(" ORDER BY RUB_NUM") : QStringLiteral(" ORDER BY SPN_NUM");
    QStringList ids;
    for (int id : m_range.wayIds)
        ids << QString::number(id);
    const QString idColumn = kinds ? QStringLiteral("RUB_ID") : QStringLiteral("SPN_ID");
    // Three cases: no choice lists every way, a choice of 3 and 5 gives "IN (3, 5)", and a choice
    // without ids, such as "no way" alone, uses a condition that is never true, because an empty
    // IN list is not valid SQL.
    const QString sql = !m_range.waysChosen ? table + order
                        : ids.isEmpty()     ? table + QStringLiteral(" WHERE 1=0") + order
                                            : table + QStringLiteral(" WHERE %1 IN (%2)").arg(idColumn, ids.join(QStringLiteral(", "))) + order;
    QList<QStringList> named;
    if (!Sql::Rows(m_connection, sql, named))
        m_readFailed = true;
    for (const QStringList& row : named)
        rowKeys.append({row.value(1), row.value(0)});

    int totalCount = 0;
    Money::Amount totalAmount = 0;
    for (const auto& [text, key] : rowKeys) {
        // A way without copies is missing from the hash and yields zeros, so its row is shown all
        // the same. The totals add up the rows shown, which makes the shares refer to exactly
        // these rows.
        const Grouped g = grouped.value(key);
        m_byWay.AddRow({text, QString::number(g.count), QString(), Money::Padded(g.value), QString()});
        totalCount += g.count;
        totalAmount += g.value;
    }
    // Shares need the final totals, hence a second pass. The amount is read back from its padded
    // text, so the padding is trimmed first.
    for (QStringList& row : m_byWay.rows) {
        row[2] = Percent(StrToInt(row[1]), totalCount);
        row[4] = Percent(double(Money::FromText(row[3].trimmed())), double(totalAmount));
    }
    // Added after the share pass so that the loop does not treat the total as one more way. A zero
    // total shows "---", matching Percent.
    m_byWay.AddRow({QStringLiteral("RAZEM"), QString::number(totalCount),
                    totalCount == 0 ? QStringLiteral("---") : QStringLiteral("100"), Money::Padded(totalAmount),
                    totalAmount == 0 ? QStringLiteral("---") : QStringLiteral("100")});
}
