#include "CardTakeover.h"

#include "CSelectedBankStatement.h"

#include "catalog/CatalogTransaction.h"
#include "catalog/Opis.h"
#include "db/CSQLConnection.h"
#include "db/Logger.h"
#include "db/RunOnceMore.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

CardTakeover::CardTakeover(CSelectedBankStatement& bank) : m_bank(bank) {}

void CardTakeover::Fail(const QString& text, bool quiet)
{
    Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(text);
    if (!quiet)
        VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONERROR);
}

int CardTakeover::CatalogueIdOf(CSQLConnection* main, int bankOpisId)
{
    int id = 0;
    if (!Sql::ScalarInt(main,
                        QStringLiteral("SELECT z.OZB_OPIS_ID FROM OPIS_Z_BANKU z JOIN OPIS o ON o.OPIS_ID = z.OZB_OPIS_ID "
                                       "WHERE z.OZB_BANK_ID = %1")
                            .arg(bankOpisId),
                        id))
        return -1;
    return id;
}

CardTakeover::Result CardTakeover::TakeOver(int bankOpisId, bool quiet)
{
    m_catalogueId = 0;
    m_wasInCatalogue = false;
    CSQLConnection* bank = m_bank.GetConnection();
    CSQLConnection* main = m_bank.GetBankLink();
    if (!bank || !main)
        return SaveFailed;
    int type = 0;
    bool noRow = false;
    QString error;
    if (!Sql::ScalarInt(bank, QStringLiteral("SELECT OPIS_TYP FROM OPIS WHERE OPIS_ID = %1").arg(bankOpisId), type, &noRow,
                        &error)) {
        // The bank could not be read: a failure with the server's reason, not a description of another kind.
        Fail(QStringLiteral("Błąd podczas przejęcia opisu kartotekowego! (ZB_001)\n\nNie można odczytać opisu nr %1 z banku "
                            "opisów: %2")
                 .arg(QString::number(bankOpisId), error.trimmed()),
             quiet);
        return SaveFailed;
    }
    if (noRow || type / 10 != 6)
        return NotCard;

    const int known = CatalogueIdOf(main, bankOpisId);
    if (known < 0) {
        Fail(QStringLiteral("Błąd podczas przejęcia opisu kartotekowego! (ZB_001)"), quiet);
        return SaveFailed;
    }
    if (known > 0) {
        m_catalogueId = known;
        m_wasInCatalogue = true;
    } else {
        // Step 1: the catalogue copy and its key row, in one transaction of the main database, which
        // takes the lock of the kept search texts first as every save does; run once more, whole, when
        // the server cancels it as a deadlock.
        const int saved = RunOnceMore(main, [&] {
            Opis opis;
            opis.quiet = quiet; // a worker thread shows no box: a failed read goes to the log
            if (opis.LoadFromBank(bankOpisId, main, bank, 1) != Loaded::Row) {
                Fail(QStringLiteral("Błąd podczas przejęcia opisu kartotekowego! (ZB_001)"), quiet);
                return 0;
            }
            CatalogTransaction transaction(main);
            if (!transaction.Begin()) {
                Fail(QStringLiteral("Błąd podczas przejęcia opisu kartotekowego! (ZB_001)"), quiet);
                return 0;
            }
            const bool stored = quiet ? opis.SaveQuiet() : opis.Save();
            // The key row: a second workstation taking the same description over at the same time fails
            // here on the primary key and rolls its copy back.
            const bool keyed = stored && opis.GetId() > 0 &&
                               Sql::Exec(main, QStringLiteral("INSERT INTO OPIS_Z_BANKU (OZB_BANK_ID, OZB_OPIS_ID) VALUES (%1, %2)")
                                                   .arg(QString::number(bankOpisId), QString::number(opis.GetId())));
            if (!keyed || !transaction.Commit()) {
                transaction.Rollback();
                Fail(QStringLiteral("Błąd podczas przejęcia opisu kartotekowego! (ZB_001)"), quiet);
                return 0;
            }
            return opis.GetId();
        });
        if (saved <= 0)
            return SaveFailed;
        m_catalogueId = saved;
    }

    // Step 2: the bank's mark, after the catalogue committed.
    const int marked = m_bank.TakeOverCard(bankOpisId);
    bool deleted = false;
    int present = 0;
    if (marked != 0 && Sql::ScalarInt(bank, QStringLiteral("SELECT 1 FROM OPIS WHERE OPIS_ID = %1").arg(bankOpisId), present, &deleted) &&
        deleted) {
        // Deleted from the bank meanwhile (at another workstation): there is no mark left to set, and the
        // description is in the catalogue, which is the take-over's work.
        const QString text = QStringLiteral("Opis kartotekowy przejęto do katalogu (opis nr %1), ale w międzyczasie usunięto go z banku "
                                            "opisów, więc nie został w banku oznaczony jako przejęty.")
                                 .arg(m_catalogueId);
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(text);
        if (!quiet)
            VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return Done;
    }
    if (marked != 0) {
        Fail(QStringLiteral("Błąd podczas przejęcia opisu kartotekowego! (ZB_002, %1)").arg(marked), quiet);
        return MarkFailed;
    }
    return Done;
}
