#pragma once
// The statement holder of the description bank: the library holder's operations on the bank
// connection, and the bank's own procedures (take-over mark, deletion and hiding of descriptions,
// card counts). Linked to the main connection for the take-over (SetBankLink); both links are empty
// while the bank is not connected.

#include "CSelectedStatement.h"

class CSelectedBankStatement : public CSelectedStatement {
public:
    CSelectedBankStatement();
    ~CSelectedBankStatement() override;

    // The main connection the bank's descriptions are taken over into; null when the bank is not
    // connected.
    void SetBankLink(CSQLConnection* mainConnection) { m_mainConnection = mainConnection; }
    CSQLConnection* GetBankLink() const { return m_mainConnection; }

    // The record's WWW flag with bit 0 cleared: above 0 for the special statements "Usunięte opisy" (2)
    // and "Przejęte opisy" (4).
    int GetSpecialKind() const { return m_recordWww & ~1; }

    // vey_bank_przejmij_krt: marks the bank description taken over; 0 done.
    int TakeOverCard(int opisId);
    // vey_bank_usun_opis(id or -1, mode, statement): mode 1 hides, 2 deletes physically; 0 done. With
    // report, a failure (the call's error or the procedure's refusal with its notice) is shown in a box.
    int DeleteDescription(int opisId, int mode, int statementId, bool report = false);
    int HideAllCards(int opisId, int mode);
    // Card-file descriptions (OPIS_TYP / 10 = 6) of the bank (-1) or of the statement; selector 0 or 1
    // counts only those not taken over yet. -1 when the count fails.
    int CountCards(int statementId, int selector);
    // As the library's AddAll, with the bank's procedure.
    int AddAll(const QString& table, const QString& condition, int id, QStringList* messages);

private:
    // "{? = call procedure(arguments)}" quietly; the procedure's result, or -1 when the call failed.
    int CallReturning(const QString& call, QStringList* messages = nullptr);

    CSQLConnection* m_mainConnection = nullptr;
};

// Makes sure the bank holds its two special statements "Usunięte opisy" (ZST_WWW 2) and "Przejęte opisy"
// (ZST_WWW 4), on the bank connection given (the application's when null): 3 both were there, 1 only
// "Usunięte opisy" was created, 2 only "Przejęte opisy", 0 both; -1 to -4 a failure (its message shown
// and logged).
int EnsureDeletedDescriptionsStatement(CSQLConnection* bank = nullptr);
