#include "WithdrawalRegister.h"

#include "InventoryCopies.h"
#include "catalog/Opis.h"
#include "db/CSQLConnection.h"
#include "db/DeskCodes.h"
#include "db/SqlStatement.h"
#include "db/StocktakingScope.h"
#include "db/VeyMessageBox.h"

WithdrawalRegister::WithdrawalRegister(CSQLConnection* connection) : m_connection(connection) {}

bool WithdrawalRegister::LockBook(int bookId, bool& exists)
{
    QList<int> ids;
    if (!Sql::Ints(m_connection, QStringLiteral("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_ID = %1 FOR UPDATE").arg(bookId),
                   ids, &m_error))
        return false;
    exists = !ids.isEmpty();
    return true;
}

int WithdrawalRegister::NextWithdrawalNumber(int bookId)
{
    QString max;
    if (!Sql::Scalar(m_connection,
                     QStringLiteral("SELECT MAX(UB_NUMER) FROM UBYTEK, ZASOB WHERE ZKS_UB_ID = UB_ID AND ZAS_KSINW_ID = %1")
                         .arg(bookId),
                     max, nullptr, &m_error))
        return 0;
    if (!max.isEmpty())
        return max.toInt() + 1;
    QString last;
    bool noRow = false;
    if (!Sql::Scalar(m_connection, QStringLiteral("SELECT KSINW_OST_UB FROM KSIEGA_INW WHERE KSINW_ID = %1").arg(bookId),
                     last, &noRow, &m_error))
        return 0;
    if (noRow) {
        VeyMessageBox(QStringLiteral("Brak informacji o ostatnim numerze ubytku"), Vey::MB_OK);
        return 1;
    }
    return last.toInt() + 1;
}

int WithdrawalRegister::LastWithdrawalNumber(int bookId)
{
    QString max;
    if (!Sql::Scalar(m_connection,
                     QStringLiteral("SELECT MAX(UB_NUMER) FROM UBYTEK, ZASOB WHERE ZKS_UB_ID = UB_ID AND ZAS_KSINW_ID = %1")
                         .arg(bookId),
                     max, nullptr, &m_error))
        return -1;
    return max.isEmpty() ? 0 : max.toInt();
}

int WithdrawalRegister::WithdrawCopy(int copyId, int bookId, int kindId, const QString& date)
{
    m_error.clear();
    CSQLConnection& conn = *m_connection;
    auto fail = [&] {
        if (conn.InTransaction())
            conn.RollbackTrans();
        VeyMessageBox(QStringLiteral("Ubytkowanie nie powiodło się"), Vey::MB_OK | Vey::MB_ICONERROR);
        return 0;
    };
    // A stocktaking started elsewhere meanwhile and this withdrawal wait for each other (its entry of the copy
    // then follows the register).
    if (!conn.BeginTrans() || !StocktakingScope::HoldAgainstStart(m_connection, &m_error))
        return fail();
    // The book's row stays locked until the end of the transaction: a second workstation withdrawing in
    // the same book waits here and then sees this number in the register.
    bool exists = false;
    if (!LockBook(bookId, exists))
        return fail();
    bool lent = false;
    if (!LockCopyNotLent(copyId, lent))
        return fail();
    if (lent)
        return RefuseLent();
    const int number = NextWithdrawalNumber(bookId);
    if (number <= 0)
        return fail();
    int withdrawalId = 0;
    if (!Sql::ScalarInt(m_connection,
                        QStringLiteral("INSERT INTO UBYTEK (UB_RUB_ID, UB_NUMER, UB_DATA) VALUES (%1, %2, %3) RETURNING UB_ID")
                            .arg(QString::number(kindId),
                                 QString::number(number),
                                 Sql::QuoteLiteral(date.left(10))),
                        withdrawalId, nullptr, &m_error) ||
        withdrawalId <= 0)
        return fail();
    // Only a copy still in the collection is withdrawn: another workstation may have withdrawn it since
    // this one's list was read (its update waits here for that one's commit and then finds no row).
    int updated = 0;
    if (!Sql::ScalarInt(m_connection,
                        QStringLiteral("WITH u AS (UPDATE ZASOB SET ZAS_STATUS = 1, ZKS_UB_ID = %1 WHERE ZAS_ID = %2 "
                                       "AND ZAS_STATUS = 0 AND ZKS_UB_ID IS NULL RETURNING 1) SELECT count(*) FROM u")
                            .arg(QString::number(withdrawalId), QString::number(copyId)),
                        updated, nullptr, &m_error))
        return fail();
    if (updated != 1) {
        conn.RollbackTrans();
        VeyMessageBox(QStringLiteral("Egzemplarz nie jest już w księgozbiorze (został zubytkowany lub usunięty na innym "
                                     "stanowisku). Ubytkowanie nie powiodło się"),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return 0;
    }
    if (!FollowInStocktaking(copyId, true))
        return fail();
    if (!conn.CommitTrans())
        return fail();
    return number;
}

bool WithdrawalRegister::LockCopyNotLent(int copyId, bool& lent)
{
    // The copy's row first: a loan at another desk holds it until its end, and the look at the loans
    // that follows (a statement of its own) sees what that desk committed.
    lent = false;
    if (!Sql::Exec(m_connection, QStringLiteral("SELECT ZAS_ID FROM ZASOB WHERE ZAS_ID = %1 FOR UPDATE").arg(copyId), &m_error))
        return false;
    int out = 0;
    if (!Sql::ScalarInt(m_connection,
                        QStringLiteral("SELECT CASE WHEN %1 THEN 1 ELSE 0 END").arg(InventoryCopies::OutOnLoan(QString::number(copyId))),
                        out, nullptr, &m_error))
        return false;
    lent = out != 0;
    return true;
}

int WithdrawalRegister::RefuseLent()
{
    if (m_connection->InTransaction())
        m_connection->RollbackTrans();
    VeyMessageBox(QStringLiteral("Egzemplarz jest wypożyczony. Nie można ubytkować."), Vey::MB_OK | Vey::MB_ICONERROR);
    return 0;
}

bool WithdrawalRegister::MoveWithdrawalBack(int copyId, int withdrawalId, int number, int bookId)
{
    m_error.clear();
    const QString notLast = QStringLiteral("Ubytku nie można cofnąć, ponieważ nie ma on ostatniego numeru w księdze.");
    if (number != LastWithdrawalNumber(bookId)) {
        VeyMessageBox(notLast, Vey::MB_OK);
        return false;
    }
    CSQLConnection& conn = *m_connection;
    const QString failed = QStringLiteral("Błąd: Nie można przenieść ubytku do księgozbioru");
    auto fail = [&](const QString& text) {
        if (conn.InTransaction())
            conn.RollbackTrans();
        if (!text.isEmpty())
            VeyMessageBox(text, Vey::MB_OK);
        return false;
    };
    if (!conn.BeginTrans() || !StocktakingScope::HoldAgainstStart(m_connection, &m_error))
        return fail(failed);
    bool exists = false;
    if (!LockBook(bookId, exists))
        return fail(failed);
    // Another workstation may have withdrawn in the book meanwhile.
    if (number != LastWithdrawalNumber(bookId))
        return fail(notLast);
    QString description;
    bool noRow = false;
    if (!Sql::Scalar(m_connection, QStringLiteral("SELECT ZAS_OPIS_ID FROM ZASOB WHERE ZAS_ID = %1 FOR UPDATE").arg(copyId),
                     description, &noRow, &m_error))
        return fail(failed);
    if (noRow) {
        VeyMessageBox(QStringLiteral("Brak informacji o egzemplarzu"), Vey::MB_OK);
        return fail(failed);
    }
    // Back in the collection, the copy's number would be read at the lending desk before a barcode that
    // reads as it: such a barcode of another copy keeps the copy out.
    QString barcode, holder, inventory;
    const int clash = DeskCodes::ReturningCopyClash(m_connection, copyId, barcode, holder, inventory, &m_error);
    if (clash < 0)
        return fail(failed);
    if (clash > 0)
        return fail(DeskCodes::ClashText(barcode, holder, inventory));
    // The copy returns to the collection: its description's indexes are written again when it had none.
    // The indexes are rebuilt on their own savepoint; a failure there leaves them as they were.
    ReindexIfOutOfStock(description.toInt());
    if (!Sql::Exec(m_connection,
                   QStringLiteral("UPDATE ZASOB SET ZKS_UB_ID = NULL, ZAS_STATUS = 0 WHERE ZAS_ID = %1").arg(copyId),
                   &m_error))
        return fail(failed);
    int deleted = 0;
    if (!Sql::ScalarInt(m_connection,
                        QStringLiteral("WITH d AS (DELETE FROM UBYTEK WHERE UB_ID = %1 RETURNING 1) SELECT count(*) FROM d")
                            .arg(withdrawalId),
                        deleted, nullptr, &m_error))
        return fail(failed);
    if (deleted != 1) {
        VeyMessageBox(QStringLiteral("Brak informacji o ubytku"), Vey::MB_OK);
        return fail(failed);
    }
    if (!FollowInStocktaking(copyId, false))
        return fail(failed);
    if (!conn.CommitTrans())
        return fail(failed);
    VeyMessageBox(QStringLiteral("Ubytek został przeniesiony do księgozbioru"), Vey::MB_OK);
    return true;
}

bool WithdrawalRegister::ReplaceWithdrawal(int currentCopyId, int currentDescriptionId, int withdrawalId, int oldCopyId,
                                           int oldDescriptionId)
{
    Q_UNUSED(currentDescriptionId);
    m_error.clear();
    CSQLConnection& conn = *m_connection;
    auto fail = [&] {
        if (conn.InTransaction())
            conn.RollbackTrans();
        VeyMessageBox(QStringLiteral("Zamiana ubytku nie powiodło się"), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    };
    if (!conn.BeginTrans() || !StocktakingScope::HoldAgainstStart(m_connection, &m_error))
        return fail();
    bool lent = false;
    if (!LockCopyNotLent(currentCopyId, lent))
        return fail();
    if (lent)
        return RefuseLent() != 0;
    // The old copy comes back into the collection: no other copy's barcode may read as its number.
    QString barcode, holder, inventory;
    const int clash = DeskCodes::ReturningCopyClash(m_connection, oldCopyId, barcode, holder, inventory, &m_error);
    if (clash < 0)
        return fail();
    if (clash > 0) {
        conn.RollbackTrans();
        VeyMessageBox(DeskCodes::ClashText(barcode, holder, inventory), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    ReindexIfOutOfStock(oldDescriptionId);
    // The list the withdrawal was picked from may be out of date: the withdrawal must still belong to its
    // copy and the current copy must still be in the collection, else nothing changes.
    int returned = 0, taken = 0;
    if (!Sql::ScalarInt(m_connection,
                        QStringLiteral("WITH u AS (UPDATE ZASOB SET ZAS_STATUS=0, ZKS_UB_ID=NULL WHERE ZAS_ID=%1 AND ZKS_UB_ID=%2 "
                                       "RETURNING 1) SELECT count(*) FROM u")
                            .arg(QString::number(oldCopyId), QString::number(withdrawalId)),
                        returned, nullptr, &m_error) ||
        (returned == 1 &&
         !Sql::ScalarInt(m_connection,
                         QStringLiteral("WITH u AS (UPDATE ZASOB SET ZAS_STATUS=1, ZKS_UB_ID=%1 WHERE ZAS_ID=%2 AND ZAS_STATUS=0 "
                                        "AND ZKS_UB_ID IS NULL RETURNING 1) SELECT count(*) FROM u")
                             .arg(QString::number(withdrawalId), QString::number(currentCopyId)),
                         taken, nullptr, &m_error)))
        return fail();
    if (returned != 1 || taken != 1) {
        conn.RollbackTrans();
        VeyMessageBox(QStringLiteral("Zamiana ubytku nie powiodło się: lista jest nieaktualna (wybrany ubytek należy już do "
                                     "innego egzemplarza albo ten egzemplarz nie jest już w księgozbiorze)."),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    if (!FollowInStocktaking(oldCopyId, false) || !FollowInStocktaking(currentCopyId, true))
        return fail();
    if (!conn.CommitTrans())
        return fail();
    return true;
}

bool WithdrawalRegister::FollowInStocktaking(int copyId, bool withdrawn)
{
    // The open stocktaking's row is held against a close, as a marking holds it: the entries of a
    // stocktaking do not change after it is closed. An old-storage stocktaking left open by an earlier
    // version follows the register as well.
    return StocktakingScope::FollowWithdrawal(m_connection, QStringLiteral("z.ZAS_ID = %1").arg(copyId), withdrawn, &m_error) &&
           StocktakingScope::FollowInLegacy(m_connection, copyId, withdrawn, &m_error);
}

bool WithdrawalRegister::ReindexIfOutOfStock(int descriptionId)
{
    QList<int> inStock;
    if (!Sql::Ints(m_connection,
                   QStringLiteral("select zas_id from zasob, opis where zas_status = 0 and zas_opis_id = opis_id and "
                                  "opis_id = %1")
                       .arg(descriptionId),
                   inStock, &m_error))
        return false;
    if (!inStock.isEmpty())
        return true;
    Opis opis;
    if (opis.Load(descriptionId, m_connection) != Loaded::Row || !opis.ReadWhole())
        return false;
    return opis.UpdateAllIndexes();
}

QString WithdrawalRegister::AppendNumber(const QString& text, int number)
{
    if (text.isEmpty())
        return QString::number(number);
    const int commas = int(text.count(QLatin1Char(',')));
    const QString separator = commas > 0 && commas % 7 == 0 ? QStringLiteral(", \r\n") : QStringLiteral(", ");
    return text + separator + QString::number(number);
}
