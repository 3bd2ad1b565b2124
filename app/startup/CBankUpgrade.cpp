#include "CBankUpgrade.h"
#include "import/BankDictionaries.h"

#include "backup/SchemaObjects.h"
#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "db/Logger.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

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

// A bank made or upgraded by an earlier program lacks the statement procedures and the take-over mark
// of this program's bank script, and its statement links do not go with their statement. It gets them
// here in one transaction, from the bank script itself; a bank that has them sees one query. A failure
// leaves the bank as it was and in use: only its statements' add-all and the take-over need them.
void CompleteBankSchema(CSQLConnection& bank, Steps& steps)
{
    int missing = 0;
    if (!Sql::ScalarInt(&bank, QStringLiteral("SELECT CAST(to_regproc('vey_bank_przejmij_krt') IS NULL AS integer)"), missing) ||
        !missing)
        return;
    QStringList statements;
    for (const char* f : {"vey_zestawienie_zrodlo_ok", "vey_zestawienie_add_all", "vey_zestawienie_add_all_check",
                          "vey_zestawienie_remove_all", "vey_zestawienie_remove_all_check", "vey_bank_zestawienie_add_all",
                          "vey_bank_przejmij_krt"}) {
        const QString text = SchemaObjects::BankFunction(QString::fromLatin1(f));
        if (text.isEmpty())
            return;
        statements << QStringLiteral("CREATE OR REPLACE") + text.mid(int(qstrlen("CREATE")));
    }
    statements << QStringLiteral("ALTER TABLE WYST_ZST DROP CONSTRAINT IF EXISTS FK_WYST_ZST_ZESTAW")
               << QStringLiteral("ALTER TABLE WYST_ZST ADD CONSTRAINT FK_WYST_ZST_ZESTAW FOREIGN KEY (WST_ZST_ID) "
                                 "REFERENCES ZESTAW (ZST_ID) ON DELETE CASCADE");
    bool ok = bank.BeginTrans();
    for (const QString& sql : statements)
        ok = ok && steps.Exec(sql);
    if (!ok || !bank.CommitTrans())
        bank.RollbackTrans();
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

// The bank keeps each description number and each dictionary text once (the unique keys of the bank
// script), so that imports at several workstations at once cannot store one twice. A bank made before
// them may hold such twins: they are merged first, the one with the lowest key kept, the links of the
// others moved to it and a dictionary row's type flags joined; how many were merged goes to the log. All
// in one transaction, once; a failure leaves the bank as it was (the import then looks up before it
// inserts, as before) and is logged.
void CompleteBankUniqueKeys(CSQLConnection& bank, Steps& steps)
{
    QList<const BankDictionaries::Info*> dictionaries;
    for (int which = 0; which < BankDictionaries::Count; ++which)
        dictionaries << &BankDictionaries::Of(which);
    QStringList missing{QStringLiteral("to_regclass('ux_opis_numer') IS NULL")};
    for (const BankDictionaries::Info* d : dictionaries)
        missing << QStringLiteral("to_regclass('%1') IS NULL").arg(QString::fromLatin1(d->uniqueIndex).toLower());
    int any = 0;
    if (!Sql::ScalarInt(&bank, QStringLiteral("SELECT CAST(") + missing.join(QStringLiteral(" OR ")) + QStringLiteral(" AS integer)"), any) ||
        !any)
        return;
    QStringList indexes{SchemaObjects::BankIndex(QStringLiteral("UX_OPIS_NUMER"))};
    for (const BankDictionaries::Info* d : dictionaries)
        indexes << SchemaObjects::BankIndex(QString::fromLatin1(d->uniqueIndex));
    for (QString& index : indexes) {
        if (!index.startsWith(QLatin1String("CREATE UNIQUE INDEX ")))
            return;
        index = QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ") + index.mid(int(qstrlen("CREATE UNIQUE INDEX ")));
    }
    Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    // Moves the links of the rows listed in `merge` (id, keep) to the row kept.
    const auto moveLinks = [&steps](const QString& merge, const QString& link, const QString& moved, const QString& other) {
        return steps.Exec(QStringLiteral("INSERT INTO %1 (%2, %3) SELECT m.keep, l.%3 FROM %1 l JOIN %4 m ON l.%2 = m.id "
                                         "ON CONFLICT DO NOTHING")
                              .arg(link, moved, other, merge)) &&
               steps.Exec(QStringLiteral("DELETE FROM %1 l USING %2 m WHERE l.%3 = m.id").arg(link, merge, moved));
    };
    int descriptions = 0, entries = 0;
    bool ok = bank.BeginTrans();
    // Descriptions by their number.
    ok = ok && steps.Exec(QStringLiteral("CREATE TEMP TABLE vey_merge_opis ON COMMIT DROP AS SELECT id, keep FROM (SELECT OPIS_ID AS id, "
                                         "min(OPIS_ID) OVER (PARTITION BY lower(OPIS_NUMER::text)) AS keep FROM OPIS "
                                         "WHERE OPIS_NUMER <> '') d WHERE id <> keep"));
    ok = ok && Sql::ScalarInt(&bank, QStringLiteral("SELECT count(*) FROM vey_merge_opis"), descriptions);
    if (ok && descriptions > 0) {
        for (const BankDictionaries::Info* d : dictionaries)
            ok = ok && moveLinks(QStringLiteral("vey_merge_opis"), QLatin1String(d->link), QLatin1String(d->linkOpis), QLatin1String(d->linkKey));
        ok = ok && moveLinks(QStringLiteral("vey_merge_opis"), QStringLiteral("WYST_ZST"), QStringLiteral("WST_OPIS_ID"), QStringLiteral("WST_ZST_ID"));
        ok = ok && steps.Exec(QStringLiteral("DELETE FROM OPIS o USING vey_merge_opis m WHERE o.OPIS_ID = m.id"));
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
        ok = steps.Exec(QStringLiteral("CREATE TEMP TABLE %1 ON COMMIT DROP AS SELECT id, keep FROM (SELECT %2 AS id, "
                                       "min(%2) OVER (PARTITION BY %3) AS keep FROM %4) d WHERE id <> keep")
                            .arg(merge, id, key, table)) &&
             Sql::ScalarInt(&bank, QStringLiteral("SELECT count(*) FROM ") + merge, rows);
        if (!ok || rows == 0)
            continue;
        entries += rows;
        // The row kept carries a document type when any of its twins did.
        ok = steps.Exec(QStringLiteral("UPDATE %1 k SET %2 = f.flags FROM (SELECT keep, string_agg(bit, '' ORDER BY p) AS flags FROM ("
                                       "SELECT g.keep, p, CASE WHEN bool_or(substr(rpad(coalesce(t.%2::text, '100000000'), 9, '0'), p, 1) = '1') "
                                       "THEN '1' ELSE '0' END AS bit FROM (SELECT id, keep FROM %4 UNION SELECT keep, keep FROM %4) g "
                                       "JOIN %1 t ON t.%3 = g.id CROSS JOIN generate_series(1, 9) AS p GROUP BY g.keep, p) b GROUP BY keep) f "
                                       "WHERE k.%3 = f.keep")
                            .arg(table, flags, id, merge)) &&
             moveLinks(merge, QLatin1String(d->link), QLatin1String(d->linkKey), QLatin1String(d->linkOpis)) &&
             steps.Exec(QStringLiteral("DELETE FROM %1 t USING %2 m WHERE t.%3 = m.id").arg(table, merge, id));
    }
    for (const QString& index : std::as_const(indexes))
        ok = ok && steps.Exec(index);
    if (!ok || !bank.CommitTrans()) {
        bank.RollbackTrans();
        log.WriteLine(QStringLiteral("Bank opisów: nie udało się założyć kluczy unikatowych numerów opisów i tekstów słowników."));
        return;
    }
    if (descriptions > 0 || entries > 0)
        log.WriteLine(QStringLiteral("Bank opisów: przed założeniem kluczy unikatowych scalono powtórzone opisy (%1) "
                                     "i powtórzone hasła słowników (%2).")
                          .arg(QString::number(descriptions), QString::number(entries)));
}

} // namespace

CBankUpgrade::Outcome CBankUpgrade::Run(CSQLConnection& bank)
{
    Outcome out;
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
        if (steps.Exec(QStringLiteral("SELECT * FROM FTP_LIST WHERE 1 = 0"))) {
            steps.SetVersion(105);
        } else if (steps.Exec(QStringLiteral("CREATE TABLE FTP_LIST (FTP_ID integer GENERATED BY DEFAULT AS IDENTITY, "
                                             "FTP_SIZE integer NOT NULL, FTP_NAME vc50 NOT NULL, FTP_DATA vc10 NOT NULL, "
                                             "FTP_RODZAJ smallint NOT NULL, CONSTRAINT PK_FTP_LIST PRIMARY KEY (FTP_ID))"))) {
            // The same index as a bank made from the schema script; the list is looked up by file name.
            (void)steps.Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS IX_FTP_NAME ON FTP_LIST (FTP_NAME)"));
            if (!steps.SetVersion(105))
                VeyMessageBox(QStringLiteral("Błąd aktualizacji wersji banku"));
        } else {
            // Without the table the later steps would raise the version over a bank that lacks it.
            return stop(104, 0);
        }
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
    case 109:
        CompleteBankSchema(bank, steps);
        CompleteBankIndexes(bank, steps);
        CompleteBankUniqueKeys(bank, steps);
        out.result = 1;
        out.version = kVersion;
        break;
    }
    return out;
}
