#include "CBankUpgrade.h"
#include "import/BankDictionaries.h"

#include "backup/SchemaObjects.h"
#include "backup/UpgradeLock.h"
#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "db/Logger.h"
#include "db/SqlStatement.h"

#include <QHash>

#include <initializer_list>

namespace {

class Steps {
public:
    explicit Steps(CSQLConnection& c)
        : m_conn(c)
    {
        m_q.SetConnection(&c);
    }
    ~Steps() { m_q.Close(); }

    bool Exec(const QString& sql)
    {
        const bool ok = m_q.Execute(sql);
        m_q.Close();
        return ok;
    }

    bool SetVersion(int version)
    {
        return Exec(QStringLiteral("UPDATE PARAM SET PAR_INT = %1 WHERE PAR_ID = 1").arg(version));
    }

    // Runs the statements in one transaction: all of them or none.
    bool Transaction(std::initializer_list<QString> statements, int* failedIndex = nullptr)
    {
        if (!m_conn.BeginTrans())
            return false;
        int i = 0;
        for (const QString& s : statements) {
            if (!Exec(s)) {
                m_conn.RollbackTrans();
                if (failedIndex)
                    *failedIndex = i;
                return false;
            }
            ++i;
        }
        return m_conn.CommitTrans();
    }

    CSQLQuery& Query() { return m_q; }

private:
    CSQLConnection& m_conn;
    CSQLQuery m_q;
};

// The body of a CREATE FUNCTION text: what stands between its first and its last "$$", its line ends
// as LF (the setup program sends the script's lines ended with CR LF).
QString FunctionBody(const QString& text)
{
    const qsizetype from = text.indexOf(QLatin1String("$$")), to = text.lastIndexOf(QLatin1String("$$"));
    return from >= 0 && to > from ? text.mid(from + 2, to - from - 2).remove(QLatin1Char('\r')) : QString();
}

// A bank made or upgraded by an earlier program lacks the statement procedures and the take-over mark
// of this program's bank script, and its statement links do not go with their statement; its procedures
// of the bank's writers may be those of an earlier script. It gets them here in one transaction, from the
// bank script itself: a procedure whose body differs from the script's is replaced, and the statement
// links' key is made again when the take-over procedure was missing. A bank that has them all sees two
// queries. A failure leaves the bank as it was and in use, and is logged.
void CompleteBankSchema(CSQLConnection& bank, Steps& steps)
{
    static const char* const functions[] = {"vey_zestawienie_zrodlo_ok", "vey_zestawienie_add_all", "vey_zestawienie_add_all_check",
                                            "vey_zestawienie_remove_all", "vey_zestawienie_remove_all_check", "vey_bank_zestawienie_add_all",
                                            "vey_bank_przejmij_krt", "vey_bank_usun_opis"};
    int missing = 0;
    QList<QStringList> stored;
    QStringList names;
    for (const char* f : functions)
        names << Sql::QuoteLiteral(QString::fromLatin1(f));
    if (!Sql::ScalarInt(&bank, QStringLiteral("SELECT CAST(to_regproc('vey_bank_przejmij_krt') IS NULL AS integer)"), missing) ||
        !Sql::Rows(&bank, QStringLiteral("SELECT proname, prosrc FROM pg_proc WHERE proname IN (%1)").arg(names.join(QLatin1Char(','))), stored))
        return;
    QHash<QString, QStringList> bodies;
    for (const QStringList& row : std::as_const(stored))
        bodies[row.value(0).toLower()] << row.value(1);
    QStringList statements;
    for (const char* f : functions) {
        const QString text = SchemaObjects::BankFunction(QString::fromLatin1(f));
        if (text.isEmpty())
            return;
        const QStringList have = bodies.value(QString::fromLatin1(f));
        if (have.size() == 1 && QString(have.first()).remove(QLatin1Char('\r')) == FunctionBody(text))
            continue;
        statements << QStringLiteral("CREATE OR REPLACE") + text.mid(int(qstrlen("CREATE")));
    }
    if (missing)
        statements << QStringLiteral("ALTER TABLE WYST_ZST DROP CONSTRAINT IF EXISTS FK_WYST_ZST_ZESTAW")
                   << QStringLiteral("ALTER TABLE WYST_ZST ADD CONSTRAINT FK_WYST_ZST_ZESTAW FOREIGN KEY (WST_ZST_ID) "
                                     "REFERENCES ZESTAW (ZST_ID) ON DELETE CASCADE");
    if (statements.isEmpty())
        return;
    bool ok = bank.BeginTrans();
    for (const QString& sql : statements)
        ok = ok && steps.Exec(sql);
    if (!ok || !bank.CommitTrans()) {
        bank.RollbackTrans();
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
            .WriteLine(QStringLiteral("Bank opisów: nie udało się uzupełnić procedur banku według skryptu bazy banku."));
    }
}

// The names of the files imported from the descriptions server are kept whole. A bank made before kept
// 50 characters of them (a longer name was cut, and its file never seen as imported): its column is
// widened here, its rows kept as they are. A failure leaves the bank as it was, and is logged.
void CompleteFtpNames(CSQLConnection& bank, Steps& steps)
{
    QString type;
    if (!Sql::Scalar(&bank,
                     QStringLiteral("SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = to_regclass('ftp_list') "
                                    "AND attname = 'ftp_name'"),
                     type)
        || type != QLatin1String("vc50"))
        return;
    if (!steps.Exec(QStringLiteral("ALTER TABLE FTP_LIST ALTER COLUMN FTP_NAME TYPE vc300")))
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
            .WriteLine(QStringLiteral("Bank opisów: nie udało się poszerzyć kolumny nazw plików zaimportowanych z serwera (FTP_LIST.FTP_NAME)."));
}

// The import looks its numbers and index terms up through indexes of the lower-case text. A bank made
// before them gets them here, from the bank script, in one transaction; on a large bank this takes a
// while once. A failure leaves the bank as it was: the import then compares the texts as before.
void CompleteBankIndexes(CSQLConnection& bank, Steps& steps)
{
    static const char* const indexes[] = {"IX_OPIS_NUMER_SZUK", "IX_KTYT_TEKST_SZUK", "IX_KUKD_TEKST_SZUK", "IX_KIS_TEKST_SZUK",
                                          "IX_KNUM_TEKST_SZUK", "IX_SER_TEKST_SZUK",  "IX_HOS_TEKST_SZUK",  "IX_SKL_TEKST_SZUK"};
    QStringList missing, statements;
    for (const char* index : indexes)
        missing << QStringLiteral("to_regclass('%1') IS NULL").arg(QString::fromLatin1(index).toLower());
    int any = 0;
    if (!Sql::ScalarInt(&bank, QStringLiteral("SELECT CAST(") + missing.join(QStringLiteral(" OR ")) + QStringLiteral(" AS integer)"), any) ||
        !any)
        return;
    for (const char* index : indexes) {
        const QString text = SchemaObjects::BankIndex(QString::fromLatin1(index));
        if (!text.startsWith(QLatin1String("CREATE INDEX ")))
            return;
        statements << QStringLiteral("CREATE INDEX IF NOT EXISTS ") + text.mid(int(qstrlen("CREATE INDEX ")));
    }
    bool ok = bank.BeginTrans();
    for (const QString& sql : statements)
        ok = ok && steps.Exec(sql);
    if (!ok || !bank.CommitTrans())
        bank.RollbackTrans();
}

// What the merge before the unique keys tells the user at the start (and writes to the log).
struct KeysReport {
    QStringList notes;
};

// A list of pairs shown at the start: the first lines, the rest named by their count (the log has all).
constexpr int kPairsShown = 20;

// The bank keeps each description number and each dictionary text once (the unique keys of the bank
// script), so that imports at several workstations at once cannot store one twice. A bank made before
// them may hold twins, and not only of races: an earlier import stored a revised record under the number
// it already had. So rows of one number are merged only when they are the same record (the same record
// text and type): the one with the lowest key is kept, the links of the others moved to it, its take-over
// mark the strongest of theirs (taken over when any was, else visible when any was), and the deleted ids
// noted in OPIS_SCALONE with the row kept, for the references the library keeps (OPIS_Z_BANKU). Rows of
// one number with other content all stay: each later one gets its number made unique with a visible mark,
// and every such pair is named to the user. Dictionary rows are merged by their text, their type flags
// joined. All in one transaction, under the bank's write lock, once; a failure leaves the bank as it was,
// and the user is told why and that the bank's writers work one after another until the keys are made.
void CompleteBankUniqueKeys(CSQLConnection& bank, KeysReport& report)
{
    QList<const BankDictionaries::Info*> dictionaries;
    for (int which = 0; which < BankDictionaries::Count; ++which)
        dictionaries << &BankDictionaries::Of(which);
    int any = 0;
    if (!Sql::ScalarInt(&bank, QStringLiteral("SELECT CAST(") + BankDictionaries::KeysMissingCondition() + QStringLiteral(" AS integer)"), any) ||
        !any)
        return;
    Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    QString error;
    const auto failed = [&](const QString& reason) {
        if (bank.InTransaction())
            bank.RollbackTrans();
        const QString text =
            QStringLiteral("Nie udało się założyć kluczy unikatowych banku opisów (numerów opisów i tekstów słowników).\n"
                           "Przyczyna: %1\n"
                           "Do czasu ich założenia każdy zapis do banku (import z pliku, z serwera FTP, z pliku ISO 2709, "
                           "zapis wyników Z39.50) czeka na blokadę zapisu banku, więc stanowiska zapisują kolejno i żaden opis "
                           "nie zostanie zapisany dwa razy. Program spróbuje założyć klucze przy następnym uruchomieniu.")
                .arg(Sql::ServerReason(reason));
        log.WriteLine(text);
        report.notes << text;
    };
    QStringList indexes{SchemaObjects::BankIndex(QString::fromLatin1(BankDictionaries::NumberUniqueIndex()))};
    for (const BankDictionaries::Info* d : dictionaries)
        indexes << SchemaObjects::BankIndex(QString::fromLatin1(d->uniqueIndex));
    for (QString& index : indexes) {
        if (!index.startsWith(QLatin1String("CREATE UNIQUE INDEX "))) {
            failed(QStringLiteral("brak definicji klucza w skrypcie banku"));
            return;
        }
        index = QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ") + index.mid(int(qstrlen("CREATE UNIQUE INDEX ")));
    }
    const auto exec = [&](const QString& sql) { return Sql::Exec(&bank, sql, &error); };
    // Moves the links of the rows listed in `merge` (id, keep) to the row kept.
    const auto moveLinks = [&](const QString& merge, const QString& link, const QString& moved, const QString& other) {
        return exec(QStringLiteral("INSERT INTO %1 (%2, %3) SELECT m.keep, l.%3 FROM %1 l JOIN %4 m ON l.%2 = m.id "
                                   "ON CONFLICT DO NOTHING")
                        .arg(link, moved, other, merge)) &&
               exec(QStringLiteral("DELETE FROM %1 l USING %2 m WHERE l.%3 = m.id").arg(link, merge, moved));
    };
    int descriptions = 0, entries = 0, renamed = 0;
    QList<QStringList> pairs;
    if (!bank.BeginTrans()) {
        failed(QString());
        return;
    }
    // No writer stores a row while the twins are sought and merged.
    int locked = 0;
    bool ok = Sql::ScalarInt(&bank, BankDictionaries::TakeWriteLockSql(), locked, nullptr, &error);
    // Descriptions by their number: id, the first row of the same record (kept), the first row of the number.
    // The same record is the same in everything it shows, not only in its record text: a row stored
    // without one (or with an empty one) is told apart by its title, author and the rest.
    ok = ok && exec(QStringLiteral("CREATE TEMP TABLE vey_opis_numer ON COMMIT DROP AS SELECT id, keep, first FROM ("
                                   "SELECT OPIS_ID AS id, min(OPIS_ID) OVER (PARTITION BY lower(OPIS_NUMER::text), OPIS_TYP, OPIS_DANE, OPIS_TYTUL, "
                                   "OPIS_AUTOR, OPIS_OZN_TOMU, OPIS_MWYD, OPIS_WYDAWCA, OPIS_RWYD, OPIS_NR_KONTR) AS keep, "
                                   "min(OPIS_ID) OVER (PARTITION BY lower(OPIS_NUMER::text)) AS first FROM OPIS WHERE OPIS_NUMER <> '') d "
                                   "WHERE id <> keep OR keep <> first"));
    ok = ok && exec(QStringLiteral("CREATE TEMP TABLE vey_merge_opis ON COMMIT DROP AS SELECT id, keep FROM vey_opis_numer WHERE id <> keep"));
    ok = ok && Sql::ScalarInt(&bank, QStringLiteral("SELECT count(*) FROM vey_merge_opis"), descriptions, nullptr, &error);
    if (ok && descriptions > 0) {
        // The mark of the row kept: taken over when any of the same record was, else visible when any was.
        ok = exec(QStringLiteral("UPDATE OPIS k SET OPIS_PRZEJ = m.p FROM (SELECT g.keep, CASE WHEN bool_or(o.OPIS_PRZEJ = 1) THEN 1 "
                                 "WHEN bool_or(o.OPIS_PRZEJ = 0) THEN 0 ELSE max(o.OPIS_PRZEJ) END AS p FROM (SELECT id, keep FROM "
                                 "vey_merge_opis UNION SELECT keep, keep FROM vey_merge_opis) g JOIN OPIS o ON o.OPIS_ID = g.id "
                                 "GROUP BY g.keep) m WHERE k.OPIS_ID = m.keep AND k.OPIS_PRZEJ <> m.p"));
        for (const BankDictionaries::Info* d : dictionaries)
            ok = ok && moveLinks(QStringLiteral("vey_merge_opis"), QLatin1String(d->link), QLatin1String(d->linkOpis), QLatin1String(d->linkKey));
        ok = ok && moveLinks(QStringLiteral("vey_merge_opis"), QStringLiteral("WYST_ZST"), QStringLiteral("WST_OPIS_ID"), QStringLiteral("WST_ZST_ID"));
        // A row kept that is not hidden is no longer among the hidden ones ("Usunięte opisy").
        ok = ok && exec(QStringLiteral("DELETE FROM WYST_ZST w USING OPIS o, ZESTAW z WHERE o.OPIS_ID = w.WST_OPIS_ID AND z.ZST_ID = w.WST_ZST_ID "
                                       "AND z.ZST_WWW = 2 AND o.OPIS_PRZEJ <> 2 AND o.OPIS_ID IN (SELECT keep FROM vey_merge_opis)"));
        // The ids deleted, with the row that stands for each, for the library's references.
        ok = ok && exec(QStringLiteral("CREATE TABLE IF NOT EXISTS OPIS_SCALONE (OSC_OPIS_ID integer NOT NULL, OSC_DO_OPIS_ID integer NOT NULL, "
                                       "CONSTRAINT PK_OPIS_SCALONE PRIMARY KEY (OSC_OPIS_ID))"));
        ok = ok && exec(QStringLiteral("INSERT INTO OPIS_SCALONE (OSC_OPIS_ID, OSC_DO_OPIS_ID) SELECT id, keep FROM vey_merge_opis "
                                       "ON CONFLICT (OSC_OPIS_ID) DO UPDATE SET OSC_DO_OPIS_ID = EXCLUDED.OSC_DO_OPIS_ID"));
        ok = ok && exec(QStringLiteral("UPDATE OPIS_SCALONE s SET OSC_DO_OPIS_ID = m.keep FROM vey_merge_opis m WHERE s.OSC_DO_OPIS_ID = m.id"));
        ok = ok && exec(QStringLiteral("DELETE FROM OPIS o USING vey_merge_opis m WHERE o.OPIS_ID = m.id"));
    }
    // Another record under a number the bank has: kept, its number made unique and marked.
    ok = ok && Sql::ScalarInt(&bank, QStringLiteral("SELECT count(*) FROM vey_opis_numer WHERE id = keep"), renamed, nullptr, &error);
    if (ok && renamed > 0) {
        ok = exec(QStringLiteral("UPDATE OPIS o SET OPIS_NUMER = left(o.OPIS_NUMER::text, 50 - length(s.mark)) || s.mark FROM ("
                                 "SELECT id, ' [powt. ' || id || ']' AS mark FROM vey_opis_numer WHERE id = keep) s WHERE o.OPIS_ID = s.id")) &&
             Sql::Rows(&bank,
                       QStringLiteral("SELECT f.OPIS_NUMER, f.OPIS_TYTUL, o.OPIS_TYTUL, o.OPIS_NUMER, o.OPIS_ID FROM vey_opis_numer n "
                                      "JOIN OPIS o ON o.OPIS_ID = n.id JOIN OPIS f ON f.OPIS_ID = n.first WHERE n.id = n.keep ORDER BY n.id"),
                       pairs, &error);
    }
    // Dictionary rows by their text (and filing prefix).
    for (const BankDictionaries::Info* d : dictionaries) {
        if (!ok)
            break;
        const QString table = QLatin1String(d->table), id = QLatin1String(d->id), flags = QLatin1String(d->flags);
        const QString merge = QStringLiteral("vey_merge_") + table.toLower();
        const QString key = d->prefix ? QStringLiteral("lower(%1::text), lower(%2::text)").arg(QLatin1String(d->prefix), QLatin1String(d->text))
                                     : QStringLiteral("lower(%1::text)").arg(QLatin1String(d->text));
        int rows = 0;
        ok = exec(QStringLiteral("CREATE TEMP TABLE %1 ON COMMIT DROP AS SELECT id, keep FROM (SELECT %2 AS id, "
                                 "min(%2) OVER (PARTITION BY %3) AS keep FROM %4) d WHERE id <> keep")
                      .arg(merge, id, key, table)) &&
             Sql::ScalarInt(&bank, QStringLiteral("SELECT count(*) FROM ") + merge, rows, nullptr, &error);
        if (!ok || rows == 0)
            continue;
        entries += rows;
        // The row kept carries a document type when any of its twins did.
        ok = exec(QStringLiteral("UPDATE %1 k SET %2 = f.flags FROM (SELECT keep, string_agg(bit, '' ORDER BY p) AS flags FROM ("
                                 "SELECT g.keep, p, CASE WHEN bool_or(substr(rpad(coalesce(t.%2::text, '100000000'), 9, '0'), p, 1) = '1') "
                                 "THEN '1' ELSE '0' END AS bit FROM (SELECT id, keep FROM %4 UNION SELECT keep, keep FROM %4) g "
                                 "JOIN %1 t ON t.%3 = g.id CROSS JOIN generate_series(1, 9) AS p GROUP BY g.keep, p) b GROUP BY keep) f "
                                 "WHERE k.%3 = f.keep")
                      .arg(table, flags, id, merge)) &&
             moveLinks(merge, QLatin1String(d->link), QLatin1String(d->linkKey), QLatin1String(d->linkOpis)) &&
             exec(QStringLiteral("DELETE FROM %1 t USING %2 m WHERE t.%3 = m.id").arg(table, merge, id));
    }
    for (const QString& index : std::as_const(indexes))
        ok = ok && exec(index);
    if (!ok || !bank.CommitTrans()) {
        failed(error);
        return;
    }
    if (descriptions > 0 || entries > 0)
        log.WriteLine(QStringLiteral("Bank opisów: przed założeniem kluczy unikatowych scalono powtórzone opisy (%1) "
                                     "i powtórzone hasła słowników (%2).")
                          .arg(QString::number(descriptions), QString::number(entries)));
    if (pairs.isEmpty())
        return;
    QStringList lines;
    for (const QStringList& pair : std::as_const(pairs))
        lines << QStringLiteral("numer „%1”: „%2” oraz „%3” (opis nr %4 otrzymał numer „%5”)")
                     .arg(pair.value(0), pair.value(1), pair.value(2), pair.value(4), pair.value(3));
    const QString head = QStringLiteral("Bank opisów: pod jednym numerem były różne opisy (par: %1). Zachowano oba opisy każdej pary; "
                                        "późniejszy otrzymał numer z oznaczeniem „[powt. …]”.")
                             .arg(lines.size());
    log.WriteLine(head + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
    QStringList shown = lines.mid(0, kPairsShown);
    if (lines.size() > kPairsShown)
        shown << QStringLiteral("… i innych par: %1 (wszystkie w pliku vey.log).").arg(lines.size() - kPairsShown);
    report.notes << head + QLatin1Char('\n') + shown.join(QLatin1Char('\n'));
}

// The library keeps the bank ids of the descriptions it took over (OPIS_Z_BANKU.OZB_BANK_ID). A row
// naming an id the merge deleted moves to the row kept; when the row kept has a row of its own (both
// twins were taken over) that one stays and the other goes, its catalogue copy staying as it is. Runs at
// every start while the bank has OPIS_SCALONE, in one transaction of the library (a library restored from
// an older backup is mended again); a failure is logged and told, and the next start tries again.
void MoveLibraryReferences(CSQLConnection& bank, CSQLConnection* main, KeysReport& report)
{
    if (!main || !main->IsConnected())
        return;
    int present = 0;
    if (!Sql::ScalarInt(&bank, QStringLiteral("SELECT CAST(to_regclass('opis_scalone') IS NOT NULL AS integer)"), present) || !present)
        return;
    QList<QStringList> rows;
    QString error;
    bool ok = Sql::Rows(&bank, QStringLiteral("SELECT OSC_OPIS_ID, OSC_DO_OPIS_ID FROM OPIS_SCALONE ORDER BY OSC_OPIS_ID"), rows, &error);
    if (ok && rows.isEmpty())
        return;
    QStringList values;
    for (const QStringList& row : std::as_const(rows))
        values << QStringLiteral("(%1, %2)").arg(QString::number(row.value(0).toInt()), QString::number(row.value(1).toInt()));
    const QString merged = QStringLiteral("(VALUES ") + values.join(QLatin1Char(',')) + QStringLiteral(") AS m(id, keep)");
    int moved = 0;
    ok = ok && main->BeginTrans();
    ok = ok && Sql::ScalarInt(main,
                              QStringLiteral("WITH c AS (SELECT DISTINCT ON (m.keep) z.OZB_BANK_ID AS id, m.keep FROM OPIS_Z_BANKU z JOIN ")
                                  + merged + QStringLiteral(" ON z.OZB_BANK_ID = m.id WHERE NOT EXISTS (SELECT 1 FROM OPIS_Z_BANKU k "
                                                            "WHERE k.OZB_BANK_ID = m.keep) ORDER BY m.keep, z.OZB_BANK_ID), "
                                                            "u AS (UPDATE OPIS_Z_BANKU z SET OZB_BANK_ID = c.keep FROM c WHERE "
                                                            "z.OZB_BANK_ID = c.id RETURNING 1) SELECT count(*) FROM u"),
                              moved, nullptr, &error);
    ok = ok && Sql::Exec(main, QStringLiteral("DELETE FROM OPIS_Z_BANKU z USING ") + merged + QStringLiteral(" WHERE z.OZB_BANK_ID = m.id"), &error);
    if (!ok || !main->CommitTrans()) {
        if (main->InTransaction())
            main->RollbackTrans();
        const QString text = QStringLiteral("Nie udało się przenieść w katalogu biblioteki oznaczeń opisów przejętych z banku opisów "
                                            "na opisy scalone w banku. Przyczyna: %1\nProgram spróbuje ponownie przy następnym uruchomieniu.")
                                 .arg(Sql::ServerReason(error));
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(text);
        report.notes << text;
        return;
    }
    if (moved > 0)
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
            .WriteLine(QStringLiteral("Katalog biblioteki: oznaczenia przejęcia z banku przeniesiono na opisy scalone w banku (%1).").arg(moved));
}

} // namespace

CBankUpgrade::Outcome CBankUpgrade::Run(CSQLConnection& bank, CSQLConnection* library)
{
    Outcome out;
    // One upgrade of the bank at a time, as of the library: a second start-up waits for the first's
    // upgrade before it reads the version, and then finds the bank as that left it.
    const UpgradeLock::Hold lock(bank, &bank, UpgradeLock::UntilFree);
    if (!lock.Taken()) {
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
            .WriteLine(QStringLiteral("Nie można sprawdzić, czy trwa aktualizacja bazy banku: ") + lock.Error());
        out.result = -1;
        return out;
    }
    Steps steps(bank);
    QString text;
    int noRow = 1;
    if (!steps.Query().ExecScalarString(text, &noRow, QStringLiteral("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 1")) ||
        noRow) {
        out.result = -1;
        return out;
    }
    int version = text.toInt();
    out.version = version;
    if (version < 104 || version > kVersion) {
        out.result = -2;
        out.code = -1;
        return out;
    }

    auto stop = [&](int at, int code) {
        out.result = -2;
        out.version = at;
        out.code = code;
        return out;
    };

    switch (version) {
    case 104:
        // The table, the same index as a bank made from the schema script (the list is looked up by file
        // name) and the version in one transaction: a stop between them leaves the bank at 1.04 as it was,
        // and a bank that has the table gets the index too. Without the table the later steps would raise
        // the version over a bank that lacks it: a failure stops here, and is told once the bank's lock is
        // let go.
        if (!steps.Transaction({QStringLiteral("CREATE TABLE IF NOT EXISTS FTP_LIST (FTP_ID integer GENERATED BY DEFAULT AS IDENTITY, "
                                               "FTP_SIZE integer NOT NULL, FTP_NAME vc300 NOT NULL, FTP_DATA vc10 NOT NULL, "
                                               "FTP_RODZAJ smallint NOT NULL, CONSTRAINT PK_FTP_LIST PRIMARY KEY (FTP_ID))"),
                                QStringLiteral("CREATE INDEX IF NOT EXISTS IX_FTP_NAME ON FTP_LIST (FTP_NAME)"),
                                QStringLiteral("UPDATE PARAM SET PAR_INT = 105 WHERE PAR_ID = 1")}))
            return stop(104, 0);
        [[fallthrough]];
    case 105:
        // The server keeps no file sizes, shrink or recovery settings to adjust: only the version moves.
        steps.SetVersion(106);
        [[fallthrough]];
    case 106:
        if (!steps.Transaction({QStringLiteral("DROP INDEX IX_KIS_TEKST"),
                                QStringLiteral("ALTER TABLE KAT_ISBN ALTER COLUMN KIS_TEKST TYPE vc13, "
                                               "ALTER COLUMN KIS_TEKST SET NOT NULL"),
                                QStringLiteral("CREATE INDEX IX_KIS_TEKST ON KAT_ISBN (KIS_TEKST)"),
                                QStringLiteral("UPDATE PARAM SET PAR_INT = 107 WHERE PAR_ID = 1")}))
            return stop(106, 0);
        [[fallthrough]];
    case 107: {
        // Eight-digit document-type flags get the ninth digit; their results are not looked at.
        const char* const flags[][2] = {{"KAT_TYTUL", "KTYT_TYP_DOK"}, {"SERIA", "SER_TYP_DOK"}, {"KAT_UKD", "KUKD_TYP_DOK"},
                                        {"HASLA_OS", "HOS_TYP_DOK"},   {"SLOWA_KL", "SKL_TYP_DOK"}};
        QStringList statements;
        for (const auto& f : flags)
            statements << QStringLiteral("UPDATE %1 SET %2 = (%2::text::bigint + 90000000)::text WHERE length(%2) = 8")
                              .arg(QLatin1String(f[0]), QLatin1String(f[1]));
        if (!bank.BeginTrans())
            return stop(107, 0);
        for (const QString& s : statements)
            steps.Exec(s);
        if (!steps.Exec(QStringLiteral("UPDATE OPIS SET OPIS_TYP = OPIS_TYP + 1 WHERE OPIS_TYP IN (10, 20, 30, 40, 50)")) ||
            !steps.SetVersion(108)) {
            bank.RollbackTrans();
            return stop(107, 0);
        }
        if (!bank.CommitTrans())
            return stop(107, 0);
    }
        [[fallthrough]];
    case 108: {
        int failed = -1;
        if (!steps.Transaction({QStringLiteral("ALTER TABLE FTP_LIST ALTER COLUMN FTP_DATA TYPE vc10, "
                                               "ALTER COLUMN FTP_DATA DROP NOT NULL"),
                                QStringLiteral("ALTER TABLE OPIS ALTER COLUMN OPIS_DATA_MOD TYPE vc10, "
                                               "ALTER COLUMN OPIS_DATA_MOD DROP NOT NULL"),
                                QStringLiteral("UPDATE PARAM SET PAR_INT = 109 WHERE PAR_ID = 1")},
                               &failed))
            return stop(108, failed == 0 ? 10801 : failed == 1 ? 10802 : 0);
    }
        [[fallthrough]];
    case 109: {
        CompleteBankSchema(bank, steps);
        CompleteBankIndexes(bank, steps);
        CompleteFtpNames(bank, steps);
        KeysReport report;
        CompleteBankUniqueKeys(bank, report);
        MoveLibraryReferences(bank, library, report);
        out.notes = report.notes;
        out.result = 1;
        out.version = kVersion;
        break;
    }
    }
    return out;
}
