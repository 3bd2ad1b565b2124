#pragma once
// The card-catalogue descriptions of the description bank (document type / 10 = 6): their count and their
// mass hiding or deletion through the bank's procedure vey_bank_usun_opis.

class CSQLConnection;

class CBankCards {
public:
    // Mode 1 hides (only descriptions not yet taken over count), mode 2 deletes (all of them count).
    enum Mode { Hide = 1, Delete = 2 };

    // The number of card-catalogue descriptions of the bank (statement -1) or of one bank statement;
    // modes 0 and 1 count only those not yet taken over. -1 when the count cannot be read.
    static int CountCards(CSQLConnection* bank, int statement, int mode);
    // The procedure over the whole bank: 0 done, another value its failure; -1 when it cannot be called.
    static int HideAllCards(CSQLConnection* bank, int mode);
};
