#include "CSchemaUpgrade.h"

#include "CSchemaStepRunner.h"
#include "SchemaObjects.h"
#include "db/DeskCodes.h"
#include "db/Logger.h"
#include "db/VeyMessageBox.h"

// The stocktaking entries keep the id of their copy and the status they had before their copy was
// withdrawn during the stocktaking: a database made before gets the columns and the index in one
// transaction, and the entries of an open stocktaking the copies that hold their book and number now
// (the nearest the start can be known; no earlier status is known of an entry withdrawn before), and the
// entries of copies deleted meanwhile leave it (named in the log and told); the old
// storage gets the table that keeps aside the rows of copies withdrawn while an old stocktaking is open. One
// that has them sees a single query.
int CompleteStocktakingCopies(int& transactionOpen, CSQLQuery& query, Logger& logger)
{
    CSchemaStepRunner r(query, logger, transactionOpen);
    bool ok = false;
    const auto column = [](const char* name) {
        return QStringLiteral("NOT EXISTS (SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() "
                              "AND table_name = 'holdingcheckentry' AND column_name = '%1')")
            .arg(QLatin1String(name));
    };
    // 1: the copies (the column or its index) are missing; 2: the earlier statuses; 4: the old storage's
    // withdrawn rows (the table or its index).
    const int missing = r.Scalar(QStringLiteral("SELECT CAST(%1 OR to_regclass('ix_holdingcheckentry_copy') IS NULL AS integer) "
                                                "+ 2 * CAST(%2 AS integer) + 4 * CAST(to_regclass('skontrum_ubytek') IS NULL "
                                                "OR to_regclass('ix_skontrum_ubytek') IS NULL AS integer)")
                                     .arg(column("copyid"), column("statusbeforewithdrawal")),
                                 &ok)
                            .toInt();
    if (!ok)
        return -1;
    if (missing == 0)
        return 1;
    if (!r.Begin())
        return -1;
    ok = true;
    QList<QStringList> gone;
    if (missing & 1) {
        ok = r.AddColumn(QStringLiteral("HOLDINGCHECKENTRY"), QStringLiteral("copyid integer NULL")) &&
             r.Exec(QStringLiteral("UPDATE HOLDINGCHECKENTRY e SET copyid = z.ZAS_ID FROM ZASOB z, HOLDINGCHECK h "
                                   "WHERE h.id = e.holdingcheckid AND h.status = 0 AND e.copyid IS NULL "
                                   "AND z.ZAS_KSINW_ID = e.inventorybookid AND z.ZAS_NRI = e.inventorynumber")) &&
             r.Exec(QStringLiteral("DROP INDEX IF EXISTS IX_HOLDINGCHECKENTRY_COPY")) &&
             r.Exec(SchemaObjects::Index(QStringLiteral("IX_HOLDINGCHECKENTRY_COPY")));
        // The entries of copies deleted before (which an earlier program left in the stocktaking) leave the
        // open one, as the entry of a copy deleted while it is open does; a closed one keeps its entries.
        if (ok)
            gone = r.Rows(QStringLiteral("WITH g AS (DELETE FROM HOLDINGCHECKENTRY e USING HOLDINGCHECK h WHERE h.id = "
                                         "e.holdingcheckid AND h.status = 0 AND e.copyid IS NULL AND NOT EXISTS (SELECT 1 "
                                         "FROM ZASOB z WHERE z.ZAS_KSINW_ID = e.inventorybookid AND z.ZAS_NRI = "
                                         "e.inventorynumber) RETURNING e.inventorybookid, e.inventorynumber) "
                                         "SELECT COALESCE(k.KSINW_NAZWA, ''), g.inventorynumber FROM g LEFT JOIN KSIEGA_INW k "
                                         "ON k.KSINW_ID = g.inventorybookid ORDER BY 1, 2"),
                          &ok);
    }
    if (ok && (missing & 2))
        ok = r.AddColumn(QStringLiteral("HOLDINGCHECKENTRY"), QStringLiteral("statusbeforewithdrawal integer NULL"));
    if (ok && (missing & 4)) {
        const bool noTable = r.Scalar(QStringLiteral("SELECT CAST(to_regclass('skontrum_ubytek') IS NULL AS integer)"), &ok).toInt() == 1;
        ok = ok && (!noTable || r.Exec(SchemaObjects::Table(QStringLiteral("SKONTRUM_UBYTEK")))) &&
             r.Exec(QStringLiteral("DROP INDEX IF EXISTS IX_SKONTRUM_UBYTEK")) &&
             r.Exec(SchemaObjects::Index(QStringLiteral("IX_SKONTRUM_UBYTEK")));
    }
    if (!ok || !r.Commit()) {
        r.Rollback();
        logger.WriteLine(QStringLiteral("[Upgrade] Uzupełnienie schematu bazy nie powiodło się."));
        return -1;
    }
    if (!gone.isEmpty()) {
        QStringList named;
        for (const QStringList& row : std::as_const(gone))
            named << QStringLiteral("%1 nr %2").arg(row.value(0), row.value(1));
        const QString text = QStringLiteral("Z otwartego skontrum usunięto pozycje egzemplarzy usuniętych przed aktualizacją "
                                            "(razem %1): %2.")
                                 .arg(QString::number(gone.size()), named.join(QStringLiteral(", ")));
        logger.WriteLine(QStringLiteral("[Upgrade] ") + text);
        // The librarian's protocol counts and values them no longer: told once, as they leave it.
        VeyMessageBox(text + QStringLiteral("\n\nTe egzemplarze nie są już liczone w skontrum jako nieodnalezione."),
                      Vey::MB_OK | Vey::MB_ICONINFORMATION);
    }
    return 1;
}

namespace {

QString UnreadableBookMarksText(const QStringList& books)
{
    return QStringLiteral("Wyróżnik literowy może zawierać tylko litery. Wyróżnika tych ksiąg inwentarzowych wypożyczalnia nie "
                          "odczytuje, a numery inwentarzowe ich egzemplarzy odczytuje jako numery innej księgi:\n%1\n\n"
                          "Zmień wyróżnik każdej z nich na same litery: Inne › Ustawienia..., na stronie \"Księgi inwentarzowe\" przycisk "
                          "\"Edytuj\". "
                          "Do tego czasu wypożyczaj i zwracaj te egzemplarze po kodzie kreskowym albo z karty czytelnika.")
        .arg(books.join(QLatin1Char('\n')));
}

} // namespace

// The books whose letter mark the lending desk cannot read back (anything but letters, which the book
// dialog now refuses) are named, with what to do, at every start on the server until they are changed:
// in the log and in one message.
int NameUnreadableBookMarks(int& transactionOpen, CSQLQuery& query, Logger& logger)
{
    CSchemaStepRunner r(query, logger, transactionOpen);
    bool ok = false;
    const QList<QStringList> rows =
        r.Rows(QStringLiteral("SELECT KSINW_NAZWA, trim(KSINW_WYR_LIT) FROM KSIEGA_INW ORDER BY KSINW_NUM, KSINW_ID"), &ok);
    if (!ok)
        return -1;
    QStringList books;
    for (const QStringList& row : rows)
        if (!DeskCodes::IsReadableMark(row.value(1)))
            books << QStringLiteral("%1 (wyróżnik \"%2\")").arg(row.value(0), row.value(1));
    if (books.isEmpty())
        return 1;
    const QString text = UnreadableBookMarksText(books);
    logger.WriteLine(QStringLiteral("[Upgrade] ") + text);
    VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONWARNING);
    return 1;
}
