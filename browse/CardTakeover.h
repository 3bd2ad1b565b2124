#pragma once
// The take-over of one card-file description of the description bank into the library catalogue.
//
// The two databases cannot share one transaction, so the steps are ordered and the work is keyed by the
// bank description's id:
//   1. In one transaction on the main database the description is saved into the catalogue together
//      with its row in OPIS_Z_BANKU (the bank id is the key of that table); then it commits.
//   2. Only then is the bank description marked as taken over (vey_bank_przejmij_krt), on the bank.
// A failure in step 1 leaves both databases as they were. A failure in step 2 leaves the catalogue copy
// and its key row; taking the same bank description over again finds the key row, saves nothing and
// only marks the bank. So a take-over never doubles a description and never loses one. A description
// deleted from the bank between the two steps is in the catalogue: the take-over is done, and says that
// the bank had no row left to mark.

#include <QString>

class CSQLConnection;
class CSelectedBankStatement;

class CardTakeover {
public:
    enum Result {
        Done = 0,
        NotCard = 1,       // not a card-file description (OPIS_TYP / 10 is not 6), or not in the bank
        SaveFailed = 2,    // the catalogue copy could not be saved (nothing changed)
        MarkFailed = 3,    // saved in the catalogue, the bank mark failed: repeat the take-over
    };

    // The holder's connection is the bank; its link the main database.
    explicit CardTakeover(CSelectedBankStatement& bank);

    // With quiet off the failures are shown ("Błąd podczas przejęcia opisu kartotekowego! (ZB_001)" and
    // "(ZB_002, %d)") and logged; quiet only logs them (the take-over job's worker thread).
    Result TakeOver(int bankOpisId, bool quiet = false);

    // The catalogue id of the last description taken over (also when it had been saved before).
    int CatalogueId() const { return m_catalogueId; }
    // Whether the last take-over found the description already in the catalogue.
    bool WasInCatalogue() const { return m_wasInCatalogue; }
    // The bank id's catalogue description, 0 when it was not taken over; -1 when that cannot be read.
    static int CatalogueIdOf(CSQLConnection* main, int bankOpisId);

private:
    void Fail(const QString& text, bool quiet);

    CSelectedBankStatement& m_bank;
    int m_catalogueId = 0;
    bool m_wasInCatalogue = false;
};
