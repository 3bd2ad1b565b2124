#include "CBankUpgrade.h"

#include "backup/SchemaObjects.h"
#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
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
        out.result = 1;
        out.version = kVersion;
        break;
    }
    return out;
}
