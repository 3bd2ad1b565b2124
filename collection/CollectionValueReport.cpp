#include "CollectionValueReport.h"

#include "InventoryBooks.h"

#include "db/Convert.h"
#include "db/SqlStatement.h"

#include <QHash>

namespace {

const QString kRetroRow = QStringLiteral("Ubytki retrospektywne");
const QString kOldRow = QStringLiteral("Do 31.12.1994");
const QString kNewRow = QStringLiteral("Od  1.01.1995");
const QString kNoWayKey = QStringLiteral("\"bez sposobu\"");
const QString kNoPriceRow = QStringLiteral("w tym bez ceny");

QString OldCurrency()
{
    return InventoryBooks::OldCurrencyCondition(QStringLiteral("ZKS_R_CENY"));
}

struct Grouped {
    int count = 0;
    double sum = 0;
};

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
    const QString join = CollectionReportRange::Join(
        {m_range.datesCondition, m_range.numbersCondition, m_range.booksCondition, m_range.waysCondition});
    if (WithdrawalsMode())
        return join.isEmpty() ? QStringLiteral(" (ZKS_UB_ID IS NOT NULL) ")
                              : QLatin1Char('(') + join + QStringLiteral(" AND ZKS_UB_ID IS NOT NULL)");
    return join.isEmpty() ? QString() : QLatin1Char('(') + join + QLatin1Char(')');
}

// A price without a recorded currency counts as an old-currency one, as in the inventory book.
QString CollectionValueReport::GroupTail(Group group)
{
    switch (group) {
    case OldInStock:
        return QStringLiteral(" (zks_data_wps < '1995-01-01') AND (ZAS_TYP = 0 AND %1 AND ZKS_UB_ID IS NULL)").arg(OldCurrency());
    case OldWithdrawn:
        return QStringLiteral(" (zks_data_wps < '1995-01-01') AND (ZAS_TYP = 0 AND %1 AND ZKS_UB_ID IS NOT NULL)").arg(OldCurrency());
    case NewInStock:
        return QStringLiteral(" (zks_data_wps >= '1995-01-01') AND (ZAS_TYP = 0 AND ZKS_R_CENY = 1 AND ZKS_UB_ID IS NULL)");
    case NewWithdrawn:
        return QStringLiteral(
            " (zks_data_wps >= '1995-01-01') AND (ZAS_TYP = 0 AND ZKS_R_CENY = 1 AND ZKS_UB_ID IS NOT NULL)");
    }
    return QString();
}

QString CollectionValueReport::Statement(const QString& head, const QString& tail) const
{
    const QString filter = RangeFilter();
    return head + filter + (filter.isEmpty() ? QString() : QStringLiteral(" AND ")) + tail;
}

QString CollectionValueReport::Value(const QString& sql) const
{
    QList<QStringList> rows;
    if (!Sql::Rows(m_connection, sql, rows)) {
        m_readFailed = true;
        return QString();
    }
    if (rows.isEmpty())
        return QString();
    const QString v = rows.first().value(0);
    if (v.isEmpty())
        return Missing();
    QString shown = v;
    shown.replace(QLatin1Char('.'), QLatin1Char(','));
    return shown;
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
    return allMissing && !parts.isEmpty() ? Missing() : QString::number(total);
}

QString CollectionValueReport::SumAmounts(const QStringList& oldParts, const QStringList& newParts)
{
    bool allMissing = true;
    double total = 0;
    for (const QString& p : oldParts) {
        if (p == Missing())
            continue;
        allMissing = false;
        total += PriceStep(StrToFloat(p));
    }
    for (const QString& p : newParts) {
        if (p == Missing())
            continue;
        allMissing = false;
        total += StrToFloat(p);
    }
    if (allMissing && !(oldParts.isEmpty() && newParts.isEmpty()))
        return Missing();
    return FormatMoney(total);
}

QString CollectionValueReport::Percent(double part, double whole)
{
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
    m_retroLoaded = true;
    int books = 0;
    if (!Sql::ScalarInt(m_connection, QStringLiteral("SELECT COUNT(*) FROM KSIEGA_INW WHERE (KSINW_SUM_RU = 1)"), books)) {
        m_readFailed = true;
        return;
    }
    if (books < 1)
        return;
    m_retro.present = true;
    QString filter = QStringLiteral(" WHERE (KSINW_SUM_RU = 1)");
    if (!m_range.booksCondition.isEmpty()) {
        QString chosen = m_range.booksCondition;
        chosen.replace(QStringLiteral("ZAS_KSINW_ID"), QStringLiteral("KSINW_ID"));
        filter += QStringLiteral(" AND (") + chosen + QLatin1Char(')');
    }
    m_retro.count = Value(QStringLiteral("SELECT SUM(KSINW_OST_UB) FROM KSIEGA_INW ") + filter);
    if (m_retro.count.isEmpty() || m_retro.count == QLatin1String("0"))
        m_retro.count = Missing();
    m_retro.value = Value(QStringLiteral("SELECT SUM(KSINW_WRT_UB) FROM KSIEGA_INW ") + filter);
    if (m_retro.value.isEmpty() || m_retro.value == QLatin1String("0,00") || m_retro.value == QLatin1String("0.00"))
        m_retro.value = Missing();
}

void CollectionValueReport::LoadGroups(const QString& countHead, const QString& sumHead, bool withdrawnOnly)
{
    if (m_groupsLoaded)
        return;
    m_groupsLoaded = true;
    for (Group g : {OldInStock, OldWithdrawn, NewInStock, NewWithdrawn}) {
        if (withdrawnOnly && (g == OldInStock || g == NewInStock))
            continue;
        m_counts[g] = Value(Statement(countHead, GroupTail(g)));
        m_noPrice[g] = Value(Statement(countHead, GroupTail(g) + QStringLiteral(" AND ZKS_CENA IS NULL")));
        m_sums[g] = Value(Statement(sumHead, GroupTail(g)));
    }
}

void CollectionValueReport::LoadFigures(bool withdrawnOnly)
{
    LoadRetrospective();
    if (withdrawnOnly)
        LoadGroups(QStringLiteral("SELECT COUNT(*) FROM ZASOB JOIN UBYTEK ON ZKS_UB_ID = UB_ID WHERE "),
                   QStringLiteral("SELECT SUM(ZKS_CENA) FROM ZASOB JOIN UBYTEK ON ZKS_UB_ID = UB_ID WHERE "), true);
    else
        LoadGroups(QStringLiteral("SELECT COUNT(*) FROM ZASOB WHERE "), QStringLiteral("SELECT SUM(ZKS_CENA) FROM ZASOB WHERE "),
                   false);
}

void CollectionValueReport::Compute()
{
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
    QStringList withdrawn{m_counts[OldWithdrawn], m_counts[NewWithdrawn]};
    if (m_retro.present) {
        m_copies.AddRow({kRetroRow, QStringLiteral("--"), m_retro.count, m_retro.count});
        withdrawn << m_retro.count;
    }
    m_copies.AddRow({kOldRow, m_counts[OldInStock], m_counts[OldWithdrawn],
                     SumCounts({m_counts[OldInStock], m_counts[OldWithdrawn]})});
    m_copies.AddRow({kNewRow, m_counts[NewInStock], m_counts[NewWithdrawn],
                     SumCounts({m_counts[NewInStock], m_counts[NewWithdrawn]})});
    const QStringList inStock{m_counts[OldInStock], m_counts[NewInStock]};
    m_copies.AddRow({QStringLiteral("Razem "), SumCounts(inStock), SumCounts(withdrawn), SumCounts(inStock + withdrawn)});
    // Every copy is counted; those without a price, which add nothing to the values, are shown apart.
    const QStringList noPriceInStock{m_noPrice[OldInStock], m_noPrice[NewInStock]};
    const QStringList noPriceWithdrawn{m_noPrice[OldWithdrawn], m_noPrice[NewWithdrawn]};
    m_copies.AddRow({kNoPriceRow, SumCounts(noPriceInStock), SumCounts(noPriceWithdrawn), SumCounts(noPriceInStock + noPriceWithdrawn)});
}

void CollectionValueReport::FillValues()
{
    LoadFigures(false);
    m_values = CollectionReportTable();
    m_values.columns = StockColumns(QStringLiteral("Wartość"));
    QStringList withdrawnNew{m_sums[NewWithdrawn]};
    if (m_retro.present) {
        m_values.AddRow({kRetroRow, QStringLiteral("--"), m_retro.value, m_retro.value});
        withdrawnNew << m_retro.value;
    }
    // The period rows add sums of one currency: nothing is converted there.
    m_values.AddRow({kOldRow, m_sums[OldInStock], m_sums[OldWithdrawn], SumAmounts({}, {m_sums[OldInStock], m_sums[OldWithdrawn]})});
    m_values.AddRow({kNewRow, m_sums[NewInStock], m_sums[NewWithdrawn], SumAmounts({}, {m_sums[NewInStock], m_sums[NewWithdrawn]})});
    const QString stock = SumAmounts({m_sums[OldInStock]}, {m_sums[NewInStock]});
    const QString withdrawn = SumAmounts({m_sums[OldWithdrawn]}, withdrawnNew);
    m_values.AddRow({QStringLiteral("Razem (nowe zł)"), stock, withdrawn, SumAmounts({}, {stock, withdrawn})});
}

void CollectionValueReport::FillWithdrawnCounts()
{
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
    QStringList newParts{m_sums[NewWithdrawn]};
    if (m_retro.present) {
        m_values.AddRow({kRetroRow, m_retro.value});
        newParts << m_retro.value;
    }
    m_values.AddRow({kOldRow, m_sums[OldWithdrawn]});
    m_values.AddRow({kNewRow, m_sums[NewWithdrawn]});
    m_values.AddRow({QStringLiteral("Razem (nowe zł)"), SumAmounts({m_sums[OldWithdrawn]}, newParts).trimmed()});
}

void CollectionValueReport::FillByWayOfAcquisition()
{
    FillGroupedTable(false);
}

void CollectionValueReport::FillByWithdrawalKind()
{
    FillGroupedTable(true);
}

// One row per way of acquisition (or kind of withdrawal) of the range: copies and amounts of both
// currencies together, the old amounts converted as a sum per way, with the shares of the totals.
void CollectionValueReport::FillGroupedTable(bool kinds)
{
    m_byWay = CollectionReportTable();
    m_byWay.columns = {{kinds ? QStringLiteral("Rodzaje") : QStringLiteral("Wpływy"), Qt::AlignLeft, 0.25},
                       {QStringLiteral("Liczba wol."), Qt::AlignRight, 0.20},
                       {QStringLiteral("Procent"), Qt::AlignRight, 0.15},
                       {QStringLiteral("Kwota"), Qt::AlignRight, 0.25},
                       {QStringLiteral("Procent"), Qt::AlignRight, 0.15}};
    const QString head = kinds ? QStringLiteral("SELECT UB_RUB_ID, COUNT(UB_RUB_ID), SUM(ZKS_CENA) FROM ZASOB JOIN UBYTEK ON "
                                                "ZKS_UB_ID = UB_ID WHERE ")
                               : QStringLiteral("SELECT ZKS_SPN_ID, COUNT(ZAS_ID), SUM(ZKS_CENA) FROM ZASOB WHERE ");
    const QString group = kinds ? QStringLiteral(" GROUP BY UB_RUB_ID") : QStringLiteral(" GROUP BY ZKS_SPN_ID");
    const auto load = [&](const QString& currency, QHash<QString, Grouped>& out) {
        QList<QStringList> rows;
        if (!Sql::Rows(m_connection, Statement(head, currency + group), rows)) {
            m_readFailed = true;
            return;
        }
        for (const QStringList& row : rows) {
            const QString key = row.value(0).isEmpty() ? kNoWayKey : row.value(0);
            out.insert(key, Grouped{StrToInt(row.value(1)), StrToFloat(row.value(2))});
        }
    };
    QHash<QString, Grouped> newCurrency, oldCurrency;
    load(QStringLiteral("(ZAS_TYP = 0 AND ZKS_R_CENY = 1 )"), newCurrency);
    load(QStringLiteral("(ZAS_TYP = 0 AND %1)").arg(OldCurrency()), oldCurrency);

    QList<QPair<QString, QString>> rowKeys; // (row text, key)
    if (!kinds && (m_range.waysCondition.isEmpty() || m_range.waysCondition.contains(QStringLiteral("ZKS_SPN_ID IS NULL"))))
        rowKeys.append({kNoWayKey, kNoWayKey});
    QString sql;
    if (kinds) {
        QString condition = m_range.waysCondition;
        condition.remove(QStringLiteral("UB_"));
        sql = condition.isEmpty() ? QStringLiteral("SELECT RUB_ID, RUB_TEKST FROM RODZ_UB ORDER BY RUB_NUM")
                                  : QStringLiteral("SELECT RUB_ID, RUB_TEKST FROM RODZ_UB WHERE ") + condition +
                                        QStringLiteral(" ORDER BY RUB_NUM");
    } else {
        QString condition = m_range.waysCondition;
        condition.remove(QStringLiteral("ZKS_"));
        sql = condition.isEmpty() ? QStringLiteral("SELECT SPN_ID, SPN_TEKST FROM SPOS_NAB ORDER BY SPN_NUM")
                                  : QStringLiteral("SELECT SPN_ID, SPN_TEKST FROM SPOS_NAB WHERE ") + condition +
                                        QStringLiteral(" ORDER BY SPN_NUM");
    }
    QList<QStringList> named;
    if (!Sql::Rows(m_connection, sql, named))
        m_readFailed = true;
    for (const QStringList& row : named)
        rowKeys.append({row.value(1), row.value(0)});

    int totalCount = 0;
    double totalAmount = 0;
    for (const auto& [text, key] : rowKeys) {
        const Grouped n = newCurrency.value(key);
        int count = n.count;
        double amount = n.sum;
        const auto old = oldCurrency.constFind(key);
        if (old != oldCurrency.cend()) {
            count += old->count;
            amount += PriceStep(old->sum);
        }
        const QString amountText = FormatMoney(amount);
        m_byWay.AddRow({text, QString::number(count), QString(), amountText, QString()});
        totalCount += count;
        totalAmount += StrToFloat(amountText);
    }
    for (QStringList& row : m_byWay.rows) {
        row[2] = Percent(StrToInt(row[1]), totalCount);
        row[4] = Percent(StrToFloat(row[3]), totalAmount);
    }
    m_byWay.AddRow({QStringLiteral("RAZEM"), QString::number(totalCount),
                    totalCount == 0 ? QStringLiteral("---") : QStringLiteral("100"), FormatMoney(totalAmount),
                    totalAmount == 0 ? QStringLiteral("---") : QStringLiteral("100")});
}
