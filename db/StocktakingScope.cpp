/*
 * Keeps stocktaking entries in step with a copy that is deleted, withdrawn or moved back. The
 * new-storage statements join HOLDINGCHECKENTRY to the open_check CTE and, through EntryOfCopy, to
 * ZASOB, so with no open stocktaking the join is empty and no entry changes. The old lists,
 * SKONTRUM and SKONTRUM_UBYTEK, get statements of their own. Nothing here begins or commits: the
 * locks last as long as the caller's transaction, and a false return can leave earlier statements
 * of the same call done, for the caller to roll back.
 */
#include "StocktakingScope.h"

#include "SqlStatement.h"

namespace StocktakingScope {

namespace {

// The open stocktaking of the new storage, held against a close.
QString OpenCheck()
{
    // FOR SHARE lets several writers hold the row together, while an UPDATE of it waits for them
    // all. FollowWithdrawal finds the earlier stocktaking through the two last ids.
    return QStringLiteral("open_check AS (SELECT id, lastholdingcheck_id, lastholdingcheckold_id FROM HOLDINGCHECK "
                          "WHERE status = 0 FOR SHARE)");
}

// The open stocktakings of the old storage, held against vey_skontrum_end.
QString OpenLegacy()
{
    return QStringLiteral("open_old AS (SELECT SKI_ID FROM SKONTRUM_INFO WHERE SKI_STATUS > 0 FOR SHARE)");
}

} // namespace

bool HoldAgainstStart(CSQLConnection* connection, QString* error)
{
    // The mark of the open stocktaking: every start (and reopening) sets it in its own transaction.
    return Sql::Exec(connection, QStringLiteral("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 14 FOR SHARE"), error);
}

QString EntryOfCopy(const QString& entry, const QString& copy)
{
    // The outer brackets keep the OR together when callers put AND around it. Book and number
    // count only while copyid is NULL: an entry with copyid 7 does not match copy 9, even under
    // the same number.
    return QStringLiteral("(%1.copyid = %2.ZAS_ID OR (%1.copyid IS NULL AND %1.inventorybookid = %2.ZAS_KSINW_ID "
                          "AND %1.inventorynumber = %2.ZAS_NRI))")
        .arg(entry, copy);
}

bool CountListed(CSQLConnection* connection, int copyId, int& listed, QString* error)
{
    listed = 0;
    // One entry in the open stocktaking and two SKONTRUM rows give 3. The entry is found through
    // the copy's ZASOB row, so count before that row is deleted.
    return Sql::ScalarInt(connection,
                          QStringLiteral("WITH %1 SELECT (SELECT count(*) FROM HOLDINGCHECKENTRY e, open_check, ZASOB z "
                                         "WHERE e.holdingcheckid = open_check.id AND z.ZAS_ID = %2 AND %3) "
                                         "+ (SELECT count(*) FROM SKONTRUM WHERE SK_ZAS_ID = %2)")
                              .arg(OpenCheck(), QString::number(copyId), EntryOfCopy(QStringLiteral("e"), QStringLiteral("z"))),
                          listed, nullptr, error);
}

bool RemoveCopy(CSQLConnection* connection, int copyId, QString* error)
{
    // This too needs the copy's ZASOB row: once that is gone, the first DELETE matches nothing and
    // the entry stays behind.
    return Sql::Exec(connection,
                     QStringLiteral("WITH %1 DELETE FROM HOLDINGCHECKENTRY e USING open_check, ZASOB z "
                                    "WHERE e.holdingcheckid = open_check.id AND z.ZAS_ID = %2 AND %3")
                         .arg(OpenCheck(), QString::number(copyId), EntryOfCopy(QStringLiteral("e"), QStringLiteral("z"))),
                     error) &&
           Sql::Exec(connection, QStringLiteral("DELETE FROM SKONTRUM WHERE SK_ZAS_ID = %1").arg(copyId), error);
}

bool FollowWithdrawal(CSQLConnection* connection, const QString& copies, bool withdrawn, QString* error)
{
    // The right-hand sides of an UPDATE read the old row, so a status of 3 is saved as 3 while
    // status becomes 4; on the way back COALESCE gives 3 again. With nothing saved, the result is
    // 2 if the earlier stocktaking has the same book and number marked 1 or 2 in either storage,
    // else 1.
    const QString set = withdrawn ? QStringLiteral("statusbeforewithdrawal = e.status, status = 4")
                                  : QStringLiteral(
                                        "status = COALESCE(e.statusbeforewithdrawal, CASE WHEN EXISTS (SELECT 1 FROM "
                                        "HOLDINGCHECKENTRY p WHERE p.holdingcheckid = open_check.lastholdingcheck_id "
                                        "AND p.inventorybookid = e.inventorybookid AND p.inventorynumber = e.inventorynumber "
                                        "AND p.status IN (1, 2)) OR EXISTS (SELECT 1 FROM SKONTRUM s JOIN ZASOB w ON w.ZAS_ID = "
                                        "s.SK_ZAS_ID WHERE s.SK_SKI_ID = open_check.lastholdingcheckold_id AND s.SK_UB IN (1, 2) "
                                        "AND w.ZAS_KSINW_ID = e.inventorybookid AND w.ZAS_NRI = e.inventorynumber) THEN 2 ELSE 1 "
                                        "END), statusbeforewithdrawal = NULL");
    // The status filter lets the call be repeated: an entry already at 4 is skipped, or 4 would be
    // saved as its earlier status. The brackets around %5 keep an OR inside copies from escaping
    // the other conditions.
    return Sql::Exec(connection,
                     QStringLiteral("WITH %1 UPDATE HOLDINGCHECKENTRY e SET %2 FROM open_check, ZASOB z "
                                    "WHERE e.holdingcheckid = open_check.id AND %3 AND %4 AND (%5)")
                         .arg(OpenCheck(), set, EntryOfCopy(QStringLiteral("e"), QStringLiteral("z")),
                              withdrawn ? QStringLiteral("e.status IN (1, 2, 3, 5)") : QStringLiteral("e.status = 4"), copies),
                     error);
}

bool FollowReopened(CSQLConnection* connection, QString* error)
{
    // A copy is withdrawn when the register marks it so (ZAS_STATUS 1), as the start tells it.
    return Sql::Exec(connection,
                     QStringLiteral("WITH %1 DELETE FROM HOLDINGCHECKENTRY e USING open_check WHERE e.holdingcheckid = "
                                    "open_check.id AND NOT EXISTS (SELECT 1 FROM ZASOB z WHERE %2)")
                         .arg(OpenCheck(), EntryOfCopy(QStringLiteral("e"), QStringLiteral("z"))),
                     error) &&
           FollowWithdrawal(connection, QStringLiteral("z.ZAS_STATUS = 1"), true, error) &&
           FollowWithdrawal(connection, QStringLiteral("z.ZAS_STATUS <> 1"), false, error);
}

bool FollowInLegacy(CSQLConnection* connection, int copyId, bool withdrawn, QString* error)
{
    // No old-storage stocktaking is opened any more: without one open nothing is read or written here.
    int open = 0;
    if (!Sql::ScalarInt(connection, QStringLiteral("SELECT count(*) FROM SKONTRUM_INFO WHERE SKI_STATUS > 0"), open, nullptr, error))
        return false;
    if (open == 0)
        return true;
    // Deleting and inserting in one statement moves the row whole or not at all. SELECT * fills
    // the INSERT by position, so the RETURNING list must keep the order of the target columns.
    const QString sql =
        withdrawn ? QStringLiteral("WITH %1, gone AS (DELETE FROM SKONTRUM s USING open_old WHERE s.SK_SKI_ID = open_old.SKI_ID "
                                   "AND s.SK_ZAS_ID = %2 RETURNING s.SK_SKI_ID, s.SK_ZAS_ID, s.SK_UB) "
                                   "INSERT INTO SKONTRUM_UBYTEK (SKU_SKI_ID, SKU_ZAS_ID, SKU_UB) SELECT * FROM gone")
                  : QStringLiteral("WITH %1, back AS (DELETE FROM SKONTRUM_UBYTEK u USING open_old WHERE u.SKU_SKI_ID = "
                                   "open_old.SKI_ID AND u.SKU_ZAS_ID = %2 RETURNING u.SKU_SKI_ID, u.SKU_ZAS_ID, u.SKU_UB) "
                                   "INSERT INTO SKONTRUM (SK_SKI_ID, SK_ZAS_ID, SK_UB) SELECT * FROM back");
    return Sql::Exec(connection, sql.arg(OpenLegacy(), QString::number(copyId)), error);
}

} // namespace StocktakingScope
