/*
 * Counts the card-catalogue descriptions of the bank and calls the procedure that hides or deletes
 * them; both methods give -1 when the query itself fails.
 */
#include "CBankCards.h"

#include "db/CSQLQuery.h"

int CBankCards::CountCards(CSQLConnection* bank, int statement, int mode)
{
    // With whole-number types the division selects 60 to 69. One statement's descriptions are
    // counted through k_zestaw, the whole bank's straight from opis.
    QString sql = statement == -1 ? QStringLiteral("SELECT count(*) FROM opis WHERE opis_typ / 10 = 6")
                                  : QStringLiteral("SELECT count(*) FROM k_zestaw WHERE opis_typ / 10 = 6 AND wst_zst_id = %1")
                                        .arg(statement);
    if (mode == 0 || mode == 1)
        sql += QStringLiteral(" AND opis_przej = 0");
    CSQLQuery q;
    q.SetConnection(bank);
    int count = -1;
    if (!q.ExecScalarInt(count, sql))
        return -1;
    return count;
}

int CBankCards::HideAllCards(CSQLConnection* bank, int mode)
{
    CSQLQuery q;
    q.SetConnection(bank);
    int result = -1;
    if (!q.ExecScalarInt(result, QStringLiteral("SELECT vey_bank_usun_opis(-1, %1, -2)").arg(mode)))
        return -1;
    return result;
}
