/*
 * Builds and runs the SQL behind the copies of the inventory books: text for the list, yes/no
 * questions about a copy, its deletion, and the choice of copies for withdrawal. The static
 * methods only compose SQL; the others run it on the connection and keep the database's text in
 * m_error. A question's return value says whether its query ran, and the answer comes back through
 * the reference parameter. Delete makes its own checks inside its transaction, so it does not rely
 * on answers fetched earlier.
 */
#include "InventoryCopies.h"

#include "authority/AuthoritySql.h"
#include "db/Money.h"
#include "db/CSQLConnection.h"
#include "db/SqlStatement.h"
#include "db/StocktakingScope.h"

InventoryCopies::InventoryCopies(CSQLConnection* connection) : m_connection(connection) {}

QString InventoryCopies::SelectList()
{
    // The order is tied to the Column enum: ZAS_NRI stands at position 16, ZAS_ID at 17, KSINW_ID
    // at 18, ZAS_STATUS at 19 and ZAS_OPIS_ID at 27, 28 columns in all. A column put in the middle
    // shifts those positions, so the enum must change with it.
    return QStringLiteral("CAST(ZAS_NRI AS varchar(10)) || trim(KSINW_WYR_LIT), ZAS_BARCOD, ZKS_DATA_WPS, ZKS_SYGNAT, "
                          "OPIS_AUTOR, OPIS_TYTUL, OPIS_OZN_TOMU, OPIS_RWYD, OPIS_WYDAWCA, ZKS_NR_DOW_WPL, SPN_TEKST_CHAR, "
                          "%1, RKS_TEKST_CHAR, ZKS_OZN_TOMU, UB_NUMER, ZAS_UWAGI, ZAS_NRI, ZAS_ID, KSINW_ID, "
                          "ZAS_STATUS, ZAS_TYP, KSINW_WYR_LIT, ZKS_CENA, RKS_TEKST, UB_NUMER, SPN_TEKST, ZKS_SPN_ID, "
                          "ZAS_OPIS_ID")
        .arg(Money::ShownSql(QStringLiteral("ZKS_CENA")));
}

QString InventoryCopies::Filter(int bookId, int wayItem, int wayId)
{
    // Item 0 adds no condition on the way, and wayId counts only from item 2 on. Book 2 with item
    // 3 and wayId 7 gives "ZAS_TYP = 0 AND KSINW_ID = 2 AND ZKS_SPN_ID = 7".
    QString filter = QStringLiteral("ZAS_TYP = 0 AND KSINW_ID = %1").arg(bookId);
    if (wayItem == NoWay)
        filter += QStringLiteral(" AND ZKS_SPN_ID IS NULL");
    else if (wayItem > NoWay)
        filter += QStringLiteral(" AND ZKS_SPN_ID = %1").arg(wayId);
    return filter;
}

bool InventoryCopies::Count(const QString& sql, int& count)
{
    count = 0;
    // Clearing here keeps the text of an earlier failure from being taken for this query's.
    m_error.clear();
    return Sql::ScalarInt(m_connection, sql, count, nullptr, &m_error);
}

QString InventoryCopies::OutOnLoan(const QString& copyIdExpr)
{
    // The expression is put in twice, the second time inside the subquery on ZASOB b. A column
    // must therefore carry its outer alias, as in z.ZAS_ID: a bare ZAS_ID would bind to b there.
    // The aliases w and b are taken.
    return QStringLiteral("EXISTS (SELECT 1 FROM uWYPOZ w WHERE w.WOL_ID = %1 OR w.WOL_ID IN (SELECT b.ZAS_ID FROM ZASOB b "
                          "WHERE b.ZAS_RCZ_ID = %1))")
        .arg(copyIdExpr);
}

bool InventoryCopies::IsLent(int copyId, bool& lent)
{
    int n = 0;
    // A SELECT without FROM yields one row even for an id that is not in ZASOB; such an id reads
    // as not lent unless uWYPOZ still refers to it.
    const bool ok = Count(QStringLiteral("SELECT CASE WHEN %1 THEN 1 ELSE 0 END").arg(OutOnLoan(QString::number(copyId))), n);
    lent = n > 0;
    return ok;
}

bool InventoryCopies::InStocktaking(int copyId, bool& listed)
{
    int n = 0;
    // This query does not go through Count, so the old error text is cleared here.
    m_error.clear();
    const bool ok = StocktakingScope::CountListed(m_connection, copyId, n, &m_error);
    listed = n > 0;
    return ok;
}

bool InventoryCopies::HasLoanHistory(int copyId, bool& any)
{
    int n = 0;
    const bool ok = Count(QStringLiteral("SELECT count(*) FROM uSTWYP WHERE WOL_ID = %1").arg(copyId), n);
    any = n > 0;
    return ok;
}

bool InventoryCopies::IsAnnualVolume(int copyId, bool& annual)
{
    int n = 0;
    // An id without a row counts 0 and so reads as not annual.
    const bool ok =
        Count(QStringLiteral("SELECT count(*) FROM ZASOB WHERE ZAS_ID = %1 AND ZCZ_ISROCZNIK = 1").arg(copyId), n);
    annual = n > 0;
    return ok;
}

bool InventoryCopies::AnyTwoLevel(const QList<int>& copyIds, bool& any)
{
    any = false;
    // Answered without a query, so that no IN list is built from zero ids.
    if (copyIds.isEmpty())
        return true;
    int n = 0;
    const bool ok = Count(QStringLiteral("SELECT count(*) FROM ZASOB z JOIN OPIS o ON o.OPIS_ID = z.ZAS_OPIS_ID "
                                         "WHERE z.ZAS_ID IN %1 AND o.OPIS_TYP = 12")
                              .arg(AuthoritySql::IdList(copyIds)),
                          n);
    any = n > 0;
    return ok;
}

// Locks first, then checks, then deletes, all in one transaction, so what the checks found still
// holds when the rows go. The refusals are tested in a fixed order: missing or withdrawn, bound
// issues, stocktaking.
InventoryCopies::DeleteResult InventoryCopies::Delete(int copyId, bool withStocktaking, bool withHistory)
{
    m_error.clear();
    CSQLConnection& conn = *m_connection;
    if (!conn.BeginTrans())
        return DeleteResult::Failed;
    // Once BeginTrans has succeeded, every exit but the final one goes through here; a plain
    // return would leave the transaction and its row lock open.
    auto fail = [&](DeleteResult result) {
        conn.RollbackTrans();
        return result;
    };
    // A stocktaking being opened elsewhere waits for this transaction (its list of copies cannot take in
    // the copy after the checks below); then the copy itself is held.
    int withdrawn = 0;
    bool noRow = false;
    // The || chain keeps the order: the copy's row is locked by FOR UPDATE only after the hold
    // against a new stocktaking has succeeded.
    if (!StocktakingScope::HoldAgainstStart(m_connection, &m_error) ||
        !Sql::ScalarInt(m_connection,
                        QStringLiteral("SELECT CASE WHEN ZKS_UB_ID IS NULL THEN 0 ELSE 1 END FROM ZASOB WHERE ZAS_ID = %1 "
                                       "FOR UPDATE")
                            .arg(copyId),
                        withdrawn, &noRow, &m_error))
        return fail(DeleteResult::Failed);
    // A copy already gone and a withdrawn one get the same answer, apart from a database failure.
    if (noRow || withdrawn)
        return fail(DeleteResult::NotDeleted);
    int issues = 0;
    int listed = 0;
    if (!Count(QStringLiteral("SELECT count(*) FROM ZASOB WHERE ZAS_RCZ_ID = %1").arg(copyId), issues) ||
        !StocktakingScope::CountListed(m_connection, copyId, listed, &m_error))
        return fail(DeleteResult::Failed);
    if (issues > 0)
        return fail(DeleteResult::HasIssues);
    // Listed in a stocktaking without the librarian having agreed to its removal from the reports.
    if (listed > 0 && !withStocktaking)
        return fail(DeleteResult::InStocktaking);
    // A failure here has its own result, so the caller can tell it from the other database errors.
    if (listed > 0 && !StocktakingScope::RemoveCopy(m_connection, copyId, &m_error))
        return fail(DeleteResult::StocktakingFailed);
    // The flag alone decides: without it the uSTWYP rows are not touched, and no check here
    // reports that they exist.
    if (withHistory &&
        !Sql::Exec(m_connection, QStringLiteral("DELETE FROM uSTWYP WHERE WOL_ID = %1").arg(copyId), &m_error))
        return fail(DeleteResult::Failed);
    if (!Sql::Exec(m_connection, QStringLiteral("DELETE FROM ZASOB WHERE ZAS_ID = %1").arg(copyId), &m_error))
        return fail(DeleteResult::Failed);
    if (!conn.CommitTrans())
        return fail(DeleteResult::Failed);
    return DeleteResult::Deleted;
}

bool InventoryCopies::CopiesToWithdraw(const QList<int>& marked, QList<int>& toWithdraw, int& lent)
{
    toWithdraw.clear();
    lent = 0;
    m_error.clear();
    if (marked.isEmpty())
        return true;
    QList<QStringList> rows;
    // Both texts go in by one arg call, so %1 and %2 are filled in a single pass whatever their
    // order in the query. Marked copies with a ZAS_STATUS other than 0 drop out here and appear
    // neither in the list nor in lent.
    if (!Sql::Rows(m_connection,
                   QStringLiteral("SELECT z.ZAS_ID, CASE WHEN %2 THEN 1 ELSE 0 END FROM ZASOB z "
                                  "WHERE z.ZAS_ID IN %1 AND z.ZAS_STATUS = 0 ORDER BY z.ZAS_KSINW_ID, z.ZAS_NRI")
                       .arg(AuthoritySql::IdList(marked), OutOnLoan(QStringLiteral("z.ZAS_ID"))),
                   rows, &m_error))
        return false;
    for (const QStringList& r : rows) {
        // Five marked copies, one with another status and one on loan, give three ids in
        // toWithdraw and lent = 1.
        if (r.value(1).toInt() > 0)
            ++lent;
        else
            toWithdraw.append(r.value(0).toInt());
    }
    return true;
}
