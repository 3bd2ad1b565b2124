#pragma once
// The register of withdrawals of the inventory books: the numbering per book, one copy's withdrawal,
// moving a book's last withdrawal back into the collection and giving an earlier withdrawal to another
// copy. Each change runs in its own transaction on the connection; a withdrawal locks its book's row
// first, so that two workstations withdrawing in one book at once get consecutive numbers.

#include <QString>

class CSQLConnection;

class WithdrawalRegister {
public:
    explicit WithdrawalRegister(CSQLConnection* connection);

    // The number the next withdrawal in the book receives: the highest number in the register plus 1, or
    // the book's KSINW_OST_UB plus 1 while it has none ("Brak informacji o ostatnim numerze ubytku" and 1
    // when the book has no row). 0 when the register cannot be read.
    int NextWithdrawalNumber(int bookId);
    // The highest number in use in the book; 0 without withdrawals, -1 when it cannot be read.
    int LastWithdrawalNumber(int bookId);

    // Withdraws the copy into the book's register with the kind and the date ("yyyy-mm-dd"). Returns the
    // number given once it is committed, 0 when nothing was written ("Ubytkowanie nie powiodło się"; a
    // copy on loan, or a volume with a bound issue on loan, is refused as lent).
    int WithdrawCopy(int copyId, int bookId, int kindId, const QString& date);

    // Moves the book's last withdrawal (number) of the copy back into the collection and deletes its
    // record. Refuses any other number. True when committed.
    bool MoveWithdrawalBack(int copyId, int withdrawalId, int number, int bookId);

    // Gives the withdrawal (of oldCopyId) to currentCopyId; the old copy returns to the collection. A
    // current copy on loan is refused.
    bool ReplaceWithdrawal(int currentCopyId, int currentDescriptionId, int withdrawalId, int oldCopyId,
                           int oldDescriptionId);

    // Writes the description's indexes again when it has no copy in the collection.
    bool ReindexIfOutOfStock(int descriptionId);

    // The numbers text of a run: the first number alone, each further one after ", ", and after every
    // seventh separator a line break.
    static QString AppendNumber(const QString& text, int number);

    const QString& Error() const { return m_error; }

private:
    bool LockBook(int bookId, bool& exists);
    // Inside the transaction: locks the copy's row, then tells whether it is out on loan.
    bool LockCopyNotLent(int copyId, bool& lent);
    // Rolls back and says the copy is lent; 0.
    int RefuseLent();
    // Inside the transaction: the copy's entry in the open stocktaking follows the register, so that the
    // stocktaking counts the copy once, as the register has it: a copy withdrawn while the stocktaking
    // is open is one of its withdrawn entries (not a shortage, nor found on the shelves); a copy that
    // returns to the collection is again what it was before its withdrawal (found stays found, an
    // absolute shortage stays one). The entries themselves stay those of the start. An open old-storage
    // stocktaking follows too: a withdrawn copy leaves its list of copies not found, and comes back with its
    // mark when the withdrawal is moved back.
    bool FollowInStocktaking(int copyId, bool withdrawn);

    CSQLConnection* m_connection;
    QString m_error;
};
