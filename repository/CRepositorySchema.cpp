/*
 * Brings the repository's PostgreSQL tables to the structure needed: the DANE_SYNC column of the
 * links, a unique key of active readers by PESEL and a unique key of library readers per
 * institution, each made only where lacking. Complete runs these steps and settles surplus links
 * itself, but it cannot make the PESEL key while active readers share a number. Duplicates lists
 * those readers and MergeSamePesel joins the ones of one number, after which Complete can make the
 * key. The keys and the merge each run in a transaction under a table lock, so a failure leaves
 * the rows as they were.
 */
#include "CRepositorySchema.h"

#include "db/CSQLConnection.h"
#include "db/SqlStatement.h"

#include <QString>

namespace {

// to_regclass gives NULL for a name it does not find, so missing stays 1 then. Names are passed in
// lower case, as PostgreSQL stores unquoted ones: IX_uCzytl_PESEL_V becomes ix_uczytl_pesel_v.
// When the query fails, has is left unset and the result is false.
bool HasIndex(CSQLConnection* c, const char* name, bool& has, QString* error)
{
    int missing = 1;
    if (!Sql::ScalarInt(c, QStringLiteral("SELECT CAST(to_regclass('%1') IS NULL AS integer)").arg(QLatin1String(name)), missing,
                        nullptr, error))
        return false;
    has = missing == 0;
    return true;
}

bool HasKey(CSQLConnection* c, bool& has, QString* error) { return HasIndex(c, "ix_uszkczytl_lokal_u", has, error); }

// The key of one active reader per PESEL, made when no two active readers share one.
bool CompletePeselKey(CSQLConnection* repo, QString* error, QStringList* duplicates)
{
    bool has = false;
    if (!HasIndex(repo, "ix_uczytl_pesel_v", has, error))
        return false;
    // The usual case ends here, after one query and without a lock.
    if (has)
        return true;
    if (!repo->BeginTrans())
        return false;
    QStringList lines;
    // The index is looked for again under the lock, as another workstation may have made it since
    // the first look. The lock lets others read but not write uCzytl, so the list of duplicates
    // still holds when the index is created.
    bool ok = Sql::Exec(repo, QStringLiteral("LOCK TABLE uCzytl IN SHARE ROW EXCLUSIVE MODE"), error) &&
              HasIndex(repo, "ix_uczytl_pesel_v", has, error) && (has || CRepositorySchema::Duplicates(repo, lines, error));
    // Only active readers with a PESEL come under the key. Deleted ones and those without a number
    // may be as many as they like.
    if (ok && !has && lines.isEmpty())
        ok = Sql::Exec(repo, QStringLiteral("CREATE UNIQUE INDEX IX_uCzytl_PESEL_V ON uCzytl (PESEL) WHERE V = 1 AND "
                                            "PESEL IS NOT NULL AND PESEL <> ''"),
                       error);
    // A lost link counts as a failure even if the commit reports success.
    if (!ok || !repo->CommitTrans() || repo->m_linkLost) {
        repo->RollbackTrans();
        return false;
    }
    if (duplicates)
        *duplicates = lines;
    if (!lines.isEmpty() && error)
        *error = QStringLiteral("czytelnicy o tym samym numerze PESEL: ") + lines.join(QStringLiteral("; "));
    // False can also mean that nothing failed but readers share a number. The filled duplicates
    // list tells this from an error.
    return lines.isEmpty();
}

} // namespace

// Keeps the active reader with the lowest ID, gives him the links of the others and empties their
// rows. With fewer than two such readers it changes nothing and returns false.
bool CRepositorySchema::MergeSamePesel(CSQLConnection* repo, const QString& pesel, QString* error)
{
    if (!repo->BeginTrans())
        return false;
    const QString p = Sql::QuoteLiteral(pesel);
    QList<int> ids;
    int clash = 0;
    bool ok = Sql::Exec(repo, QStringLiteral("LOCK TABLE uCzytl, uSzkCzytl IN SHARE ROW EXCLUSIVE MODE"), error) &&
              Sql::Ints(repo, QStringLiteral("SELECT ID FROM uCzytl WHERE V = 1 AND PESEL = %1 ORDER BY ID").arg(p), ids, error) &&
              ids.size() > 1;
    if (ok) {
        QStringList others;
        // The IDs come in rising order: 12, 40, 77 give keep "12" and drop "40,77".
        for (qsizetype i = 1; i < ids.size(); ++i)
            others << QString::number(ids[i]);
        const QString keep = QString::number(ids.first()), drop = others.join(QLatin1Char(','));
        // Looks for an institution where two of these readers each have a library reader of their
        // own. One link cannot name both, so the merge is refused. A pair is counted from both
        // sides, giving 2, but only zero matters.
        ok = Sql::ScalarInt(repo, QStringLiteral("SELECT count(*) FROM uSzkCzytl a JOIN uSzkCzytl b ON a.ID_SZK = b.ID_SZK AND "
                                                 "a.ID_CZ <> b.ID_CZ WHERE a.ID_CZ IN (%1, %2) AND b.ID_CZ IN (%1, %2) AND "
                                                 "a.ID_CZ_LOKAL <> 0 AND b.ID_CZ_LOKAL <> 0").arg(keep, drop),
                            clash, nullptr, error) &&
             clash == 0;
        // Say institution 5 has a link of reader 12 with ID_CZ_LOKAL 0 and one of reader 40 with
        // 310. The first is deleted, as 310 > 0, and the second then moves to 12. If both are 0,
        // the link of 12 stays. The delete must come before the move, or 12 would have two links
        // there. The dropped rows remain with V = 0, and NAZIM, such as ŻŻ40, differs for each.
        if (ok)
            // Per institution one link stays: the one naming a library reader, else the kept reader's.
            ok = Sql::Exec(repo,
                           QStringLiteral("DELETE FROM uSzkCzytl l WHERE l.ID_CZ IN (%1, %2) AND EXISTS (SELECT 1 FROM uSzkCzytl o "
                                          "WHERE o.ID_SZK = l.ID_SZK AND o.ID_CZ IN (%1, %2) AND o.ID_CZ <> l.ID_CZ AND "
                                          "(o.ID_CZ_LOKAL > l.ID_CZ_LOKAL OR (o.ID_CZ_LOKAL = l.ID_CZ_LOKAL AND o.ID_CZ < l.ID_CZ)))")
                               .arg(keep, drop),
                           error) &&
                 Sql::Exec(repo, QStringLiteral("UPDATE uSzkCzytl SET ID_CZ = %1 WHERE ID_CZ IN (%2)").arg(keep, drop), error) &&
                 Sql::Exec(repo, QStringLiteral("DELETE FROM uZaleglosci WHERE ID_CZ IN (%1)").arg(drop), error) &&
                 Sql::Exec(repo, QStringLiteral("UPDATE uCzytl SET NAZW = 'Czytelnik', IMIE = 'Usunięty', NAZIM = 'ŻŻ' || ID, "
                                                "KOD = NULL, ADRES = '', TEL = '', HASLO = '', UWAGI = '', V = 0, DATAFT = NULL, "
                                                "FOTO = NULL, PESEL = NULL, DATAAM = Date2Str(now()) WHERE ID IN (%1)")
                                     .arg(drop),
                           error);
        else if (clash > 0 && error)
            *error = QStringLiteral("w jednej placówce z każdym z nich jest powiązany inny czytelnik biblioteki");
    }
    if (!ok || !repo->CommitTrans() || repo->m_linkLost) {
        repo->RollbackTrans();
        return false;
    }
    return true;
}

bool CRepositorySchema::Duplicates(CSQLConnection* repo, QStringList& lines, QString* error, QStringList* numbers)
{
    QList<QStringList> rows;
    // The coalesce calls matter: joining text with NULL gives NULL, and string_agg skips it, so a
    // reader without a class or school would be missing from his line.
    if (!Sql::Rows(repo,
                   QStringLiteral("SELECT PESEL, string_agg(NAZW || ' ' || IMIE || ' (' || coalesce(KLASA, '') || ', ' || "
                                  "coalesce(SZK, '') || ', nr ' || ID || ')', '; ' ORDER BY ID) FROM uCzytl WHERE V = 1 AND "
                                  "PESEL IS NOT NULL AND PESEL <> '' GROUP BY PESEL HAVING count(*) > 1 ORDER BY PESEL"),
                   rows, error))
        return false;
    lines.clear();
    if (numbers)
        numbers->clear();
    // One line per shared number; numbers gets the bare PESEL in the same order, so the two lists
    // match by index.
    for (const QStringList& r : rows) {
        lines << QStringLiteral("PESEL %1: %2").arg(r.value(0), r.value(1));
        if (numbers)
            *numbers << r.value(0);
    }
    // True means only that the read worked. Whether there are duplicates shows in lines.
    return true;
}

bool CRepositorySchema::HasAgreedData(CSQLConnection* repo, bool& has, QString* error)
{
    int count = 0;
    // The catalogue holds unquoted names in lower case, hence 'uszkczytl' and 'dane_sync'.
    if (!Sql::ScalarInt(repo, QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_schema = current_schema() "
                                             "AND table_name = 'uszkczytl' AND column_name = 'dane_sync'"),
                        count, nullptr, error))
        return false;
    has = count > 0;
    return true;
}

// True only when both unique keys are in place. It can be run again at any time, since a step
// already done is skipped.
bool CRepositorySchema::Complete(CSQLConnection* repo, QString* error, QStringList* duplicates)
{
    if (duplicates)
        duplicates->clear();
    // The links' record of what each library and the repository last agreed on.
    bool agreed = false;
    // IF NOT EXISTS covers another workstation adding the column between the look and this
    // statement. A failure here does not stop the keys from being made.
    if (HasAgreedData(repo, agreed, error) && !agreed)
        (void)Sql::Exec(repo, QStringLiteral("ALTER TABLE uSzkCzytl ADD COLUMN IF NOT EXISTS DANE_SYNC text NULL"), error);
    // The result is kept for the end, so that readers sharing a PESEL do not hold up the key of
    // the links.
    const bool peselKey = CompletePeselKey(repo, error, duplicates);
    bool has = false;
    if (!HasKey(repo, has, error))
        return false;
    if (has)
        return peselKey;
    if (!repo->BeginTrans())
        return false;
    // The lock keeps links from being written meanwhile and lets one workstation at a time do this.
    bool ok = Sql::Exec(repo, QStringLiteral("LOCK TABLE uSzkCzytl IN SHARE ROW EXCLUSIVE MODE"), error) &&
              HasKey(repo, has, error);
    // If readers 12 and 40 both name library reader 310 in institution 5 and 40 has the later
    // DATAAM, 40 keeps the link and 12's is surplus; on equal dates the lower ID stays. The
    // surplus link goes with its arrears, and reader 12 is emptied if no other link is left to
    // him. Links with ID_CZ_LOKAL 0 are not compared.
    if (ok && !has) {
        // All parts of one WITH statement see the tables as they were at its start. The last
        // condition therefore still finds the links just deleted and has to leave out the surplus
        // ones by name.
        ok = Sql::Exec(repo,
                       QStringLiteral(
                           "WITH surplus AS (SELECT ID_SZK, ID_CZ FROM (SELECT l.ID_SZK, l.ID_CZ, row_number() OVER "
                           "(PARTITION BY l.ID_SZK, l.ID_CZ_LOKAL ORDER BY c.DATAAM DESC NULLS LAST, l.ID_CZ) AS n "
                           "FROM uSzkCzytl l LEFT JOIN uCzytl c ON c.ID = l.ID_CZ WHERE l.ID_CZ_LOKAL <> 0) r WHERE n > 1), "
                           "arrears AS (DELETE FROM uZaleglosci z USING surplus s WHERE z.ID_CZ = s.ID_CZ AND "
                           "z.IDSZKOL = s.ID_SZK), "
                           "unlinked AS (DELETE FROM uSzkCzytl l USING surplus s WHERE l.ID_SZK = s.ID_SZK AND "
                           "l.ID_CZ = s.ID_CZ RETURNING l.ID_CZ) "
                           "UPDATE uCzytl c SET NAZW = 'Czytelnik', IMIE = 'Usunięty', NAZIM = 'ŻŻ' || c.ID, KOD = NULL, "
                           "ADRES = '', TEL = '', HASLO = '', UWAGI = '', V = 0, DATAFT = NULL, FOTO = NULL, PESEL = NULL "
                           "WHERE c.ID IN (SELECT ID_CZ FROM unlinked) AND NOT EXISTS (SELECT 1 FROM uSzkCzytl o WHERE "
                           "o.ID_CZ = c.ID AND (o.ID_SZK, o.ID_CZ) NOT IN (SELECT ID_SZK, ID_CZ FROM surplus))"),
                       error) &&
             Sql::Exec(repo, QStringLiteral("CREATE UNIQUE INDEX IX_uSzkCzytl_LOKAL_U ON uSzkCzytl (ID_SZK, ID_CZ_LOKAL) "
                                            "WHERE ID_CZ_LOKAL <> 0"),
                       error);
    }
    // The clearing and the index stand or fall together: if the index cannot be made, the deleted
    // links and emptied readers come back.
    if (!ok || !repo->CommitTrans() || repo->m_linkLost) {
        repo->RollbackTrans();
        return false;
    }
    return peselKey;
}
