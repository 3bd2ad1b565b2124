/*
 * Lists, reorders and deletes the rows of five tables that carry a position number, with one set
 * of methods steered by the kTables entry of the object's kind. Fill reads the rows in number
 * order, SwapNumbers exchanges the numbers of two neighbours, and DeleteRow removes one row by its
 * id. DeleteRow does not ask whether the row is referred to; a caller that cares has to call
 * IsInUse and IsNamedByStocktaking first. Rows are not cached, so these methods go to the database
 * and see its present state.
 */
#include "COrderedTable.h"

#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "db/Money.h"
#include "db/SqlStatement.h"
#include "db/VEYTable.h"
#include "db/VeyMessageBox.h"

namespace {

struct TableDef {
    const char* table;
    const char* id;
    const char* number;
    const char* text;
    const char* fill;  // the page's list, in order
    const char* usage; // rows that refer to the row, by its id
};

// The kind indexes this array directly, so the entries must stay in the order of the Kind values.
// In the fill queries column 0 has to be the id and column 1 the text, because Fill reads them by
// position.
const TableDef kTables[] = {
    {"KSIEGA_INW", "KSINW_ID", "KSINW_NUM", "KSINW_NAZWA",
     "SELECT KSINW_ID, KSINW_NAZWA, KSINW_NUM, KSINW_WYR_LIT,  KSINW_OST_UB, KSINW_WRT_UB FROM KSIEGA_INW "
     "ORDER BY KSINW_NUM",
     "SELECT count(*) FROM ZASOB WHERE ZAS_KSINW_ID = %1"},
    {"RODZ_KS", "RKS_ID", "RKS_NUM", "RKS_TEKST", "SELECT RKS_ID, RKS_TEKST FROM RODZ_KS ORDER BY RKS_NUM",
     "SELECT count(*) FROM OPIS WHERE OPIS_RKS_ID = %1"},
    {"RODZ_UB", "RUB_ID", "RUB_NUM", "RUB_TEKST", "SELECT RUB_ID, RUB_TEKST FROM RODZ_UB ORDER BY RUB_NUM",
     "SELECT count(*) FROM UBYTEK WHERE UB_RUB_ID = %1"},
    {"SPOS_NAB", "SPN_ID", "SPN_NUM", "SPN_TEKST",
     "SELECT SPN_ID, SPN_TEKST, SPN_NUM FROM SPOS_NAB ORDER BY SPN_NUM",
     "SELECT count(*) FROM ZASOB WHERE ZKS_SPN_ID = %1"},
    {"SERVER", "SRV_ID", "SRV_NUM", "SRV_NAZWA", "SELECT SRV_ID, SRV_NAZWA, SRV_ADRES FROM SERVER ORDER BY SRV_NUM",
     nullptr},
};

} // namespace

COrderedTable::COrderedTable(Kind kind, CSQLConnection* connection)
    : m_kind(kind)
    , m_connection(connection)
{
}

QString COrderedTable::Table() const
{
    return QLatin1String(kTables[m_kind].table);
}

QString COrderedTable::IdColumn() const
{
    return QLatin1String(kTables[m_kind].id);
}

QString COrderedTable::NumberColumn() const
{
    return QLatin1String(kTables[m_kind].number);
}

QString COrderedTable::TextColumn() const
{
    return QLatin1String(kTables[m_kind].text);
}

bool COrderedTable::Fill(QList<Row>& rows) const
{
    rows.clear();
    CSQLQuery q;
    q.SetConnection(m_connection);
    q.SetSQL(QLatin1String(kTables[m_kind].fill));
    q.SetRowsetSize(10);
    if (!q.Open())
        return false;
    // The books show name, letter mark, last withdrawal number and value; the others their text.
    QList<int> shown = {1};
    // Column 2 is KSINW_NUM, which gives the order but is not shown.
    if (m_kind == InventoryBooks)
        shown = {1, 3, 4, 5};
    const bool whole = q.ReadRows([&](int r) {
        Row row;
        row.id = q.GetInt(0, r);
        for (int c : shown) {
            // The value of the retrospective withdrawals is an amount.
            const QString text = q.GetStringAt(c, r);
            row.texts << (m_kind == InventoryBooks && c == 5 ? Money::Shown(text) : text);
        }
        rows << row;
    });
    // A list that broke off part way is emptied, so the page does not take a part of the rows for
    // the whole table.
    if (!whole) {
        rows.clear();
        return false;
    }
    q.Close();
    return true;
}

// idFirst must be the row that stands earlier. With numbers 3 for id 7 and 4 for id 9,
// SwapNumbers(7, 9) leaves 4 and 3, while SwapNumbers(9, 7) is refused because 4 is not below 3.
bool COrderedTable::SwapNumbers(int idFirst, int idSecond) const
{
    const TableDef& t = kTables[m_kind];
    // Both numbers change together or not at all.
    const bool ownTransaction = !m_connection->InTransaction();
    if (ownTransaction && !m_connection->BeginTrans())
        return false;
    // The two rows held (in the order of their ids) and their numbers as they are now.
    QList<QStringList> rows;
    // Locking in id order keeps two workstations that swap the same pair from waiting for each
    // other. A missing number comes back as the word NULL, which fits unquoted into the UPDATE
    // below. Fewer than two rows, as after a deletion or when both ids are equal, ends the swap.
    bool ok = Sql::Rows(m_connection,
                        QStringLiteral("SELECT %1, COALESCE(%2::text, 'NULL') FROM %3 WHERE %1 IN (%4, %5) ORDER BY %1 FOR UPDATE")
                            .arg(QLatin1String(t.id), QLatin1String(t.number), QLatin1String(t.table),
                                 QString::number(idFirst), QString::number(idSecond)),
                        rows) &&
              rows.size() == 2;
    QString numbers[2];
    // The rows arrive in id order, not in the order of the arguments, so each number is matched to
    // its argument by id.
    for (const QStringList& r : std::as_const(rows))
        numbers[r.value(0).toInt() == idFirst ? 0 : 1] = r.value(1);
    // Still next to each other in the page's order (a row of an older database without a number has none to
    // compare): a row moved between them meanwhile, or one of them moved away, leaves the order as it is.
    const bool numbered = numbers[0] != QLatin1String("NULL") && numbers[1] != QLatin1String("NULL");
    ok = ok && (!numbered || numbers[0].toInt() < numbers[1].toInt());
    int between = 0;
    // Gaps are allowed: 3 and 6 still count as neighbours when no row has 4 or 5. After a failed
    // read the leading ok keeps the empty numbers out of the query.
    ok = ok && (!numbered || (Sql::ScalarInt(m_connection, QStringLiteral("SELECT count(*) FROM %1 WHERE %2 > %3 AND %2 < %4")
                                                               .arg(QLatin1String(t.table), QLatin1String(t.number),
                                                                    numbers[0], numbers[1]),
                                             between) &&
                              between == 0));
    const int ids[2] = {idFirst, idSecond};
    // Each row gets the other one's number, and a failed first update skips the second.
    for (int i = 0; i < 2 && ok; ++i)
        ok = Sql::Exec(m_connection, QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %4 = %5")
                                         .arg(QLatin1String(t.table), QLatin1String(t.number), numbers[1 - i],
                                              QLatin1String(t.id), QString::number(ids[i])));
    if (ownTransaction) {
        if (ok)
            ok = m_connection->CommitTrans();
        else
            m_connection->RollbackTrans();
    }
    return ok;
}

// A row that is already gone gives false, like a refused delete. The error text is read before
// Close, and error may be null when the caller does not want it.
bool COrderedTable::DeleteRow(int id, QString* error) const
{
    VEYTable t;
    t.SetConnection(m_connection);
    t.SetSource(Table());
    t.SetWhere(QStringLiteral("%1 = %2").arg(IdColumn(), QString::number(id)));
    bool ok = false;
    if (t.Open() && t.Requery() && t.HasRow())
        ok = t.DeleteCurrent();
    if (!ok && error)
        *error = t.GetErrorText();
    t.Close();
    return ok;
}

bool COrderedTable::IsNamedByStocktaking(int id) const
{
    if (m_kind != InventoryBooks)
        return false;
    int count = 0;
    // A count that fails is answered with true, so a lost connection does not make a book look
    // free. arg puts the id in both places marked %1.
    return !Sql::ScalarInt(m_connection,
                           QStringLiteral("SELECT (SELECT count(*) FROM HOLDINGCHECKENTRY WHERE inventorybookid = %1) + "
                                          "(SELECT count(*) FROM HOLDINGCHECKINVBOOK WHERE inventorybookid = %1)")
                               .arg(id),
                           count) ||
           count > 0;
}

bool COrderedTable::IsInUse(int id) const
{
    const char* usage = kTables[m_kind].usage;
    // The SERVER entry has no usage query, so its rows are reported as not in use without asking
    // the database.
    if (!usage)
        return false;
    CSQLQuery q;
    q.SetConnection(m_connection);
    int count = 0;
    // As with the stocktaking check, a failed query counts as in use.
    if (!q.ExecScalarInt(count, QString::fromLatin1(usage).arg(id)))
        return true;
    return count > 0;
}

// Reports a failure to the user itself, so the caller needs no message of its own; what names the
// entry inside the sentence. Without an error text the sentence stands alone.
bool DeleteOrderedRow(const COrderedTable& table, int id, const QString& what)
{
    QString error;
    if (table.DeleteRow(id, &error))
        return true;
    VeyMessageBox(QStringLiteral("Nie udało się usunąć %1.").arg(what) + (error.isEmpty() ? QString() : QStringLiteral("\n") + error),
                  Vey::MB_OK | Vey::MB_ICONERROR);
    return false;
}
