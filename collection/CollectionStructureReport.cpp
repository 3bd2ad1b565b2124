/*
 * Counts the book copies of a range with one grouped statement and spreads the result over rows
 * prepared beforehand. FillKinds has to run before FillCounts: it lays down one row per kind and
 * two closing rows, which FillCounts finds by their distance from the end. The kind's id kept in
 * rowData is what links a group of the statement to its row.
 */
#include "CollectionStructureReport.h"

#include "db/Convert.h"
#include "db/SqlStatement.h"

CollectionStructureReport::CollectionStructureReport(CSQLConnection* connection, const CollectionReportRange& range)
    : m_connection(connection)
    , m_range(range)
{
    m_kinds.columns = {{QStringLiteral("Rodzaj książki"), Qt::AlignLeft, 0.50},
                       {QStringLiteral("Liczba egzemplarzy"), Qt::AlignRight, 0.25},
                       {QStringLiteral("Procent"), Qt::AlignRight, 0.25}};
}

QString CollectionStructureReport::CountStatement() const
{
    // The inner join leaves out descriptions without copies. Descriptions without a kind form one
    // group with a NULL id, which FillCounts reads as an empty text.
    QString sql = QStringLiteral("select opis_rks_id, count(*) from opis join zasob on opis_id=zas_opis_id where zas_typ = 0 ");
    if (m_range.includeWithdrawn == 0)
        sql += QStringLiteral(" AND zas_status = 0");
    // Conditions are appended as they stand, so each must hold together under AND without added
    // brackets.
    for (const QString& c : {m_range.datesCondition, m_range.booksCondition, m_range.numbersCondition, m_range.waysCondition})
        if (!c.isEmpty())
            sql += QStringLiteral(" AND ") + c;
    return sql + QStringLiteral(" group by opis_rks_id order by 1");
}

bool CollectionStructureReport::FillKinds(QString* error)
{
    m_kinds.rows.clear();
    m_kinds.rowData.clear();
    QList<QStringList> kinds;
    if (!Sql::Rows(m_connection, QStringLiteral("SELECT RKS_ID, RKS_TEKST FROM RODZ_KS ORDER BY RKS_NUM"), kinds, error))
        return false;
    for (const QStringList& k : kinds)
        m_kinds.AddRow({k.value(1), QString(), QString()}, StrToInt(k.value(0)));
    // These two rows must stay last and in this order.
    m_kinds.AddRow({OtherKindsText(), QString(), QString()}, 0);
    m_kinds.AddRow({QStringLiteral("RAZEM"), QString(), QString()}, 0);
    return true;
}

bool CollectionStructureReport::FillCounts(QString* error)
{
    // With three kinds there are five rows: the kinds at 0 to 2, the other kinds at 3, the total
    // at 4. An unfilled list gives -2 and nothing is counted.
    const int otherRow = int(m_kinds.rows.size()) - 2;
    const int totalRow = int(m_kinds.rows.size()) - 1;
    if (otherRow < 0)
        return true;
    QList<QStringList> rows;
    m_total = 0;
    // Old figures go before the statement runs, so a failure leaves blank cells and not those of
    // an earlier count.
    for (QStringList& row : m_kinds.rows) {
        row[1].clear();
        row[2].clear();
    }
    if (!Sql::Rows(m_connection, CountStatement(), rows, error))
        return false;
    for (const QStringList& r : rows) {
        const int count = StrToInt(r.value(1));
        int target = otherRow;
        if (!r.value(0).isEmpty()) {
            // A kind added elsewhere after the list was filled has no row of its own: it counts among
            // the other kinds.
            const int id = StrToInt(r.value(0));
            for (int i = 0; i < otherRow; ++i)
                if (m_kinds.rowData[i] == id) {
                    target = i;
                    break;
                }
        }
        // Several groups can end in the same row: 4 copies without a kind and 3 of an unlisted one
        // make 7.
        const int before = StrToInt(m_kinds.rows[target][1]);
        m_kinds.rows[target][1] = QString::number(before + count);
        m_total += count;
    }
    m_kinds.rows[totalRow][1] = QString::number(m_total);
    for (int i = 0; i < totalRow; ++i) {
        if (m_kinds.rows[i][1].isEmpty())
            m_kinds.rows[i][1] = QStringLiteral("0");
        if (m_total < 1) {
            m_kinds.rows[i][2] = QStringLiteral("0,0");
        } else {
            // One copy of three gives 33.3, shown as "33,3".
            QString share = QString::asprintf("%3.1f", StrToInt(m_kinds.rows[i][1]) * 100.0 / m_total);
            share.replace(QLatin1Char('.'), QLatin1Char(','));
            m_kinds.rows[i][2] = share;
        }
    }
    m_kinds.rows[totalRow][2] = QStringLiteral("100");
    return true;
}
