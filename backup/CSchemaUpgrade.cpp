#include "CSchemaUpgrade.h"

#include "db/AppPaths.h"
#include "db/CSQLQuery.h"
#include "CSchemaStepRunner.h"
#include "ISchemaUpgradeHost.h"
#include "db/Logger.h"
#include "SchemaObjects.h"
#include "UpgradeLock.h"
#include "UpgradeWorkLeft.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QDir>
#include <QRegularExpression>

#include <iterator>

namespace SchemaUpgrade {

const char* const kNationalLibraryEndpoint107 = "alpha.bn.org.pl";
const char* const kNationalLibraryEndpoint219 = "z3950.bn.org.pl";
const char* const kNationalLibraryEndpoint224 = "eu02.alma.exlibrisgroup.com";
const char* const kNationalLibraryEndpoint226 = "eu03.alma.exlibrisgroup.com";
const char* const kOrpegEndpoint = "0.0.0.0";
const char* const kNoHost = "0.0.0.0";

QString ProgramFolder()
{
    const QString moved = qEnvironmentVariable("VEY_PROGRAM_DIR");
    return moved.isEmpty() ? VeyPaths::ProgramFolder() : QDir::cleanPath(moved);
}

QString LibraryPath()
{
    return ProgramFolder() + QStringLiteral("/libVEYDBUpgrade.so");
}

} // namespace SchemaUpgrade

namespace {

// "CREATE TABLE X" / "CREATE [UNIQUE] INDEX X" of the script made to leave an existing object alone.
QString IfNotExists(QString sql)
{
    static const QRegularExpression head(QStringLiteral("^(CREATE\\s+(?:UNIQUE\\s+)?(?:TABLE|INDEX))\\s+"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(sql);
    if (!m.hasMatch())
        return QString();
    return sql.replace(0, int(m.capturedLength(0)), m.captured(1) + QStringLiteral(" IF NOT EXISTS "));
}

// The argument types of a script's CREATE FUNCTION text as the server names them: an SQL text of their
// oids apart by blanks, as pg_proc.proargtypes reads as text. Empty when the header cannot be read. Each
// argument is written as its name and its type.
QString ArgumentTypesSql(const QString& createSql, const QString& name)
{
    const qsizetype at = createSql.indexOf(name + QLatin1Char('('), 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    const qsizetype open = at + name.size();
    int depth = 0;
    qsizetype close = -1;
    QStringList arguments;
    qsizetype start = open + 1;
    for (qsizetype i = open; i < createSql.size() && close < 0; ++i) {
        const QChar c = createSql.at(i);
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            close = i;
        if ((c == QLatin1Char(',') && depth == 1) || close == i) {
            arguments << createSql.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    if (close < 0)
        return QString();
    QStringList types;
    static const QRegularExpression mode(QStringLiteral("^(IN|INOUT|VARIADIC)\\s+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression out(QStringLiteral("^OUT\\s+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression deflt(QStringLiteral("\\s+(DEFAULT\\s|=).*$"), QRegularExpression::CaseInsensitiveOption);
    for (QString a : std::as_const(arguments)) {
        a = a.simplified();
        // Output arguments are no part of the call's types; a mode word and a default are no part of the type.
        if (a.isEmpty() || out.match(a).hasMatch())
            continue;
        a.remove(mode);
        a.remove(deflt);
        const qsizetype space = a.indexOf(QLatin1Char(' '));
        if (space < 0)
            return QString();
        types << QStringLiteral("to_regtype(%1)::oid").arg(Sql::QuoteLiteral(a.mid(space + 1).trimmed()));
    }
    return QStringLiteral("array_to_string(CAST(ARRAY[%1] AS oid[]), ' ')").arg(types.join(QStringLiteral(", ")));
}

// The functions of that name in the current schema ("p"), of the script's argument types or of others.
QString FunctionsNamed(const QString& name)
{
    return QStringLiteral("pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace AND n.nspname = current_schema() "
                          "WHERE p.proname = %1")
        .arg(Sql::QuoteLiteral(name));
}

// The objects of the current schema that no step of the chain makes: the history of backups, restores
// and the creation that the backup age is read from (the server kept it outside the database before),
// the unique name key of the active readers, the lending desk's guards (one loan per book copy, one
// PESEL and one barcode per active reader), one row a day of the reading-room visits, and the indexes of
// the free-text search and of the catalogue window's counts. A database that reached 2.27, now or with
// an earlier program, gets what it lacks here, in one transaction; one that has all of it sees a single
// query. The history starts with the creation row that the backup age needs, dated now. The old
// storage's stocktaking close and both stocktaking starts, like the functions of the texts kept beside the
// links, are the script's own again when they differ from it. Books that share a
// letter mark, like active readers that share name, class and school, keep their key from being built:
// that is logged and passed over.
int CompleteSchema(int& transactionOpen, CSQLQuery& query, Logger& logger)
{
    CSchemaStepRunner r(query, logger, transactionOpen);
    bool ok = false;
    // 1 when the database has no function of that name and the script's argument types with the script's
    // text, or has one of that name with other argument types (an earlier program's, which goes).
    bool scriptOk = true;
    auto bodyDiffers = [&scriptOk](const QString& name, const QString& createSql) {
        const qsizetype bodyStart = createSql.indexOf(QLatin1String("$$"));
        const qsizetype bodyEnd = createSql.lastIndexOf(QLatin1String("$$"));
        const QString types = ArgumentTypesSql(createSql, name);
        if (bodyStart < 0 || bodyEnd <= bodyStart || types.isEmpty())
            scriptOk = false;
        return QStringLiteral("CAST(NOT EXISTS (SELECT 1 FROM %1 AND CAST(p.proargtypes AS text) = %2 AND "
                              "replace(p.prosrc, E'\\r', '') = $vey_body$%3$vey_body$) OR "
                              "EXISTS (SELECT 1 FROM %1 AND CAST(p.proargtypes AS text) <> %2) AS integer)")
            .arg(FunctionsNamed(name), types, createSql.mid(bodyStart + 2, bodyEnd - bodyStart - 2));
    };
    // The script's function, and the functions of its name with other argument types dropped.
    auto replaceFunction = [&r](const QString& name, const QString& createSql) {
        const QString replace = createSql.startsWith(QLatin1String("CREATE OR REPLACE"))
                                    ? createSql
                                    : QStringLiteral("CREATE OR REPLACE") + createSql.mid(int(qstrlen("CREATE")));
        return r.Exec(replace) &&
               r.Exec(QStringLiteral("DO $vey_drop$DECLARE f regprocedure; BEGIN FOR f IN SELECT CAST(p.oid AS regprocedure) FROM %1 "
                                     "AND CAST(p.proargtypes AS text) <> %2 LOOP EXECUTE 'DROP FUNCTION ' || f; END LOOP; END$vey_drop$")
                          .arg(FunctionsNamed(name), ArgumentTypesSql(createSql, name)));
    };
    // The stocktaking procedures as the script has them now: the old storage's close (it locks the open
    // stocktaking's mark) and both starts (they take in the copies without a way of acquisition).
    static const char* const stocktakingProcedures[] = {"vey_skontrum_end", "vey_skontrum_init", "vey_holdingcheck_init"};
    QStringList stocktakingChecks;
    for (const char* f : stocktakingProcedures)
        stocktakingChecks << bodyDiffers(QString::fromLatin1(f), SchemaObjects::Procedure(QString::fromLatin1(f)));
    // The functions of the texts kept beside the links: replaced whenever the script's differ, so that a
    // change of them reaches a database that has the table already.
    static const char* const linkTextFunctions[] = {"vey_szuk_zablokuj", "vey_szuk_opisy", "vey_szuk_hasla",
                                                    "vey_szuk_odnow", "vey_szuk_wyst", "vey_szuk_slownik",
                                                    "vey_search_links"};
    QStringList linkTextChecks;
    for (const char* f : linkTextFunctions)
        linkTextChecks << bodyDiffers(QString::fromLatin1(f), SchemaObjects::Function(QString::fromLatin1(f)));
    if (!scriptOk)
        return -1;
    const QStringList missing =
        r.Rows(QStringLiteral("SELECT CAST(to_regclass('backup_history') IS NULL AS integer), "
                              "CAST(to_regclass('ix_uczytl_nazim') IS NULL AS integer), "
                              "CAST(to_regclass('ix_uwypoz_wol_cz') IS NULL AS integer), "
                              "CAST(to_regclass('opis_z_banku') IS NULL AS integer), "
                              "CAST(to_regclass('ix_zas_barcod_u') IS NULL AS integer), "
                              "CAST(to_regclass('ix_uodwcz_dt_odw') IS NULL AS integer), "
                              "CAST(to_regclass('ix_ksinw_wyr_lit_u') IS NULL AS integer), "
                              "CAST(to_regclass('ix_opis_bez_typu') IS NULL AS integer), "
                              "CAST(to_regclass('ix_ktyt_katalog') IS NULL AS integer), "
                              "CAST(to_regclass('wyst_szuk') IS NULL AS integer), %1, %2")
                   .arg(linkTextChecks.join(QStringLiteral(", ")), stocktakingChecks.join(QStringLiteral(", "))),
               &ok)
            .value(0);
    if (!ok || missing.size() != 10 + int(std::size(linkTextFunctions)) + int(std::size(stocktakingProcedures)))
        return -1;
    const bool history = missing[0] == QLatin1String("1");
    const bool nameKey = missing[1] == QLatin1String("1");
    // The lending desk's guards: one loan per book copy, one PESEL and one barcode per active reader.
    const bool loanGuards = missing[2] == QLatin1String("1");
    // The statements: the take-over key table, links that go with their statement, names unique in any
    // letter case (passed over where two statements share a name) and the statement procedures.
    const bool statements = missing[3] == QLatin1String("1");
    // One copy per non-empty barcode (passed over while duplicates are still stored).
    const bool barcodes = missing[4] == QLatin1String("1");
    // One row a day of reading-room visits; the counts of a day stored twice are added up first.
    const bool visitDays = missing[5] == QLatin1String("1");
    // One book per letter mark (passed over while two books still share one).
    const bool bookMarks = missing[6] == QLatin1String("1");
    // The indexes of the free-text search (the trigram ones where the extension can be had); the last
    // one added tells whether they are all there.
    const bool searchIndexes = missing[7] == QLatin1String("1");
    // The catalogue window's counts of the headings shown for every kind.
    const bool catalogueCounts = missing[8] == QLatin1String("1");
    // The texts of the index lists kept beside the links for the free-text search, with their triggers.
    const bool linkTexts = missing.mid(10, int(std::size(linkTextFunctions))).contains(QStringLiteral("1")) ||
                           missing[9] == QLatin1String("1");
    const QStringList stocktaking = missing.mid(10 + int(std::size(linkTextFunctions)));
    const bool stocktakingStale = stocktaking.contains(QStringLiteral("1"));
    if (!history && !nameKey && !loanGuards && !statements && !barcodes && !visitDays && !bookMarks && !searchIndexes &&
        !catalogueCounts && !linkTexts && !stocktakingStale)
        return 1;
    if (!r.Begin())
        return -1;
    ok = true;
    if (history) {
        ok = r.Exec(IfNotExists(SchemaObjects::Table(QStringLiteral("BACKUP_HISTORY")))) &&
             r.Exec(IfNotExists(SchemaObjects::Index(QStringLiteral("IX_BACKUP_HISTORY")))) &&
             r.Exec(QStringLiteral("INSERT INTO BACKUP_HISTORY (BH_DATABASE, BH_FINISH, BH_TYPE) "
                                   "SELECT current_database(), localtimestamp, 'C' "
                                   "WHERE NOT EXISTS (SELECT 1 FROM BACKUP_HISTORY WHERE BH_TYPE = 'C')"));
        if (ok)
            logger.WriteLine(QStringLiteral("[Upgrade] Utworzono historię archiwizacji bazy (BACKUP_HISTORY)."));
    }
    if (ok && nameKey)
        ok = r.ExecPassOver(IfNotExists(SchemaObjects::Index(QStringLiteral("IX_uCZYTL_NAZIM"))));
    if (ok && loanGuards)
        ok = r.ExecPassOver(IfNotExists(SchemaObjects::Index(QStringLiteral("IX_uCZYTL_PESEL_V")))) &&
             r.ExecPassOver(IfNotExists(SchemaObjects::Index(QStringLiteral("IX_uCZYTL_KOD_V")))) &&
             r.ReplaceTrigger(QStringLiteral("trig_wypoz")) &&
             r.ExecPassOver(IfNotExists(SchemaObjects::Index(QStringLiteral("IX_uWYPOZ_WOL_CZ"))));
    if (ok && statements) {
        ok = r.Exec(IfNotExists(SchemaObjects::Table(QStringLiteral("OPIS_Z_BANKU")))) &&
             r.Exec(QStringLiteral("ALTER TABLE WYST_ZST DROP CONSTRAINT IF EXISTS FK_WYST_ZST_ZESTAW")) &&
             r.ExecPassOver(QStringLiteral("ALTER TABLE WYST_ZST ADD CONSTRAINT FK_WYST_ZST_ZESTAW FOREIGN KEY (WST_ZST_ID) "
                                           "REFERENCES ZESTAW (ZST_ID) ON DELETE CASCADE")) &&
             r.Exec(QStringLiteral("DROP INDEX IF EXISTS IX_ZST_NAZWA")) &&
             r.ExecPassOver(SchemaObjects::Index(QStringLiteral("IX_ZST_NAZWA")));
        for (const char* f : {"vey_zestawienie_zrodlo_ok", "vey_zestawienie_add_all", "vey_zestawienie_add_all_check",
                              "vey_zestawienie_remove_all", "vey_zestawienie_remove_all_check"})
            ok = ok && r.Exec(QStringLiteral("CREATE OR REPLACE") +
                              SchemaObjects::Function(QString::fromLatin1(f)).mid(int(qstrlen("CREATE"))));
    }
    if (ok && barcodes)
        ok = r.ExecPassOver(IfNotExists(SchemaObjects::Index(QStringLiteral("IX_ZAS_BARCOD_U"))));
    if (ok && visitDays) {
        ok = r.Exec(QStringLiteral("UPDATE uODWCZ o SET ILOSC = d.n FROM (SELECT DT_ODW, SUM(ILOSC) AS n FROM uODWCZ "
                                   "GROUP BY DT_ODW HAVING COUNT(*) > 1) d WHERE o.DT_ODW = d.DT_ODW")) &&
             r.Exec(QStringLiteral("DELETE FROM uODWCZ a USING uODWCZ b WHERE a.DT_ODW = b.DT_ODW AND a.ctid > b.ctid")) &&
             r.Exec(IfNotExists(SchemaObjects::Index(QStringLiteral("IX_uODWCZ_DT_ODW"))));
        if (ok)
            logger.WriteLine(QStringLiteral("[Upgrade] Odwiedziny w czytelni: jeden wiersz na dzień (uODWCZ)."));
    }
    if (ok && bookMarks)
        ok = r.ExecPassOver(IfNotExists(SchemaObjects::Index(QStringLiteral("IX_KSINW_WYR_LIT_U"))));
    for (int i = 0; ok && i < int(std::size(stocktakingProcedures)); ++i)
        if (stocktaking.value(i) == QLatin1String("1"))
            ok = replaceFunction(QString::fromLatin1(stocktakingProcedures[i]),
                                 SchemaObjects::Procedure(QString::fromLatin1(stocktakingProcedures[i])));
    if (ok && searchIndexes)
        ok = r.Exec(QStringLiteral("CREATE OR REPLACE") + SchemaObjects::Function(QStringLiteral("vey_search_indexes")).mid(int(qstrlen("CREATE"))))
             && r.Exec(QStringLiteral("SELECT vey_search_indexes()"));
    if (ok && linkTexts) {
        for (const char* f : linkTextFunctions)
            ok = ok && replaceFunction(QString::fromLatin1(f), SchemaObjects::Function(QString::fromLatin1(f)));
        ok = ok && r.Exec(QStringLiteral("SELECT vey_search_links()"));
    }
    for (const char* index : {"IX_HOS_KATALOG", "IX_KTYT_KATALOG", "IX_SER_KATALOG", "IX_KUKD_KATALOG", "IX_SKL_KATALOG"})
        ok = ok && (!catalogueCounts || r.Exec(IfNotExists(SchemaObjects::Index(QString::fromLatin1(index)))));
    if (!ok || !r.Commit()) {
        r.Rollback();
        logger.WriteLine(QStringLiteral("[Upgrade] Uzupełnienie schematu bazy nie powiodło się."));
        return -1;
    }
    return 1;
}

// The link of a bound periodical issue to its volume gets its key and index where they are missing.
// Issues that still point at a volume that is gone keep the key from being built: they are counted
// first, logged, and the key passed over (the next start tries again).
int CompleteVolumeLinks(int& transactionOpen, CSQLQuery& query, Logger& logger)
{
    CSchemaStepRunner r(query, logger, transactionOpen);
    bool ok = false;
    const bool has = r.ConstraintExists(QStringLiteral("FK_ZASOB_ROCZNIK"), &ok);
    if (!ok)
        return -1;
    if (has)
        return 1;
    const int orphans = r.Scalar(QStringLiteral("SELECT count(*) FROM ZASOB i WHERE i.ZAS_RCZ_ID IS NOT NULL AND NOT EXISTS "
                                                "(SELECT 1 FROM ZASOB v WHERE v.ZAS_ID = i.ZAS_RCZ_ID)"),
                                 &ok)
                            .toInt();
    if (!ok)
        return -1;
    if (!r.Begin())
        return -1;
    ok = r.Exec(IfNotExists(SchemaObjects::Index(QStringLiteral("IX_ZAS_RCZ_ID"))));
    if (ok && orphans > 0)
        logger.WriteLine(QStringLiteral("[Upgrade] Pominięto klucz FK_ZASOB_ROCZNIK: zeszyty czasopism wskazujące rocznik, "
                                        "którego nie ma w bazie: %1.").arg(orphans));
    else if (ok)
        ok = r.AddForeignKey(QStringLiteral("ZASOB"), QStringLiteral("FK_ZASOB_ROCZNIK"), QStringLiteral("ZAS_RCZ_ID"),
                             QStringLiteral("ZASOB"), QStringLiteral("ZAS_ID"), true);
    if (!ok || !r.Commit()) {
        r.Rollback();
        logger.WriteLine(QStringLiteral("[Upgrade] Uzupełnienie schematu bazy nie powiodło się."));
        return -1;
    }
    return 1;
}

// The stocktaking entries get the index that a mark by barcode looks them up through.
int CompleteStocktakingBarcodes(int& transactionOpen, CSQLQuery& query, Logger& logger)
{
    CSchemaStepRunner r(query, logger, transactionOpen);
    bool ok = false;
    const int has = r.Scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() AND "
                                            "indexname = 'ix_holdingcheckentry_barcode'"),
                             &ok)
                        .toInt();
    if (!ok)
        return -1;
    if (has > 0)
        return 1;
    if (!r.Begin())
        return -1;
    if (!r.Exec(IfNotExists(SchemaObjects::Index(QStringLiteral("IX_HOLDINGCHECKENTRY_BARCODE")))) || !r.Commit()) {
        r.Rollback();
        logger.WriteLine(QStringLiteral("[Upgrade] Uzupełnienie schematu bazy nie powiodło się."));
        return -1;
    }
    return 1;
}

} // namespace

int UpgradeDatabaseSchema(int& version, int& transactionOpen, CSQLQuery& query, int startedAt103, Logger& logger)
{
    transactionOpen = 0;
    // One upgrade of a library at a time: nothing is changed unless this process holds the library's lock.
    QString unlocked;
    if (!query.GetConnection() || !UpgradeLock::HeldFor(query.GetConnection(), &unlocked)) {
        logger.WriteLine(QStringLiteral("[Upgrade] ") + unlocked);
        return SchemaUpgrade::kNotLocked;
    }
    // The index update after 1.03 works only on the tables of 2.01 and later: it runs once, before the
    // step at 2.02, and a failed one stops the upgrade there. A run broken off before the step at 2.02
    // leaves no mark of whether it ran, so every run that starts below 2.03 does it (for a database whose
    // index an earlier program updated at 1.03, a second pass over the same record texts).
    bool indexUpdateDue = version == 50 || (version >= 100 && version <= 117) || (version >= 200 && version <= 202);
    if (version < 200) {
        const int rc = UpgradeSchemaTo200(version, query, startedAt103, logger);
        if (rc != 1)
            return rc;
    }
    if (version / 10 == 20) {
        const int rc = UpgradeSchema20x(version, query, logger, indexUpdateDue);
        if (rc != 1)
            return rc;
    }
    if (version / 10 == 21) {
        const int rc = UpgradeSchema21x(version, transactionOpen, query, logger);
        if (rc != 1)
            return rc;
    }
    if (version >= 220) {
        const int rc = UpgradeSchema22x(version, transactionOpen, query, logger);
        if (rc != 1 || version != SchemaUpgrade::kCurrentVersion)
            return rc;
        // What the schema script has and the library lacks before the completions (a restored archive may
        // have left out any key, index or trigger): what they make of it is named in the log.
        QStringList lacking;
        QString error;
        if (!UpgradeWorkLeft::MissingObjects(query.GetConnection(), lacking, &error)) {
            logger.WriteLine(QStringLiteral("[Upgrade] Nie można odczytać kluczy, indeksów i wyzwalaczy bazy: ") + error);
            return -1;
        }
        // The completions at 2.27, in order; the first that fails ends the upgrade.
        using Completion = int (*)(int&, CSQLQuery&, Logger&);
        static const Completion completions[] = {CompleteSchema, CompleteVolumeLinks, CompleteUpgradedLibrary,
                                                 CompleteReaderCards, CompleteWithdrawalRegister, CompleteDictionaryKeys,
                                                 CompleteStocktakingBarcodes, CompleteStocktakingCopies, CompleteKeys,
                                                 NameUnreadableBookMarks};
        for (Completion complete : completions) {
            const int done = complete(transactionOpen, query, logger);
            if (done != 1)
                return done;
        }
        if (lacking.isEmpty())
            return 1;
        QStringList left;
        if (!UpgradeWorkLeft::MissingObjects(query.GetConnection(), left, &error)) {
            logger.WriteLine(QStringLiteral("[Upgrade] Nie można odczytać kluczy, indeksów i wyzwalaczy bazy: ") + error);
            return -1;
        }
        QStringList made;
        for (const QString& name : std::as_const(lacking))
            if (!left.contains(name))
                made << name;
        if (!made.isEmpty())
            logger.WriteLine(QStringLiteral("[Upgrade] Utworzono brakujące klucze, indeksy i wyzwalacze bazy programu według jej "
                                            "schematu: %1.")
                                 .arg(made.join(QStringLiteral(", "))));
        return 1;
    }
    return 1;
}

int RebuildIndexesAfterUpgrade(CSQLQuery& query)
{
    // The web-catalogue logins are made again at their next use; a failure here is logged with the statement.
    (void)query.Execute(QStringLiteral("TRUNCATE TABLE OPACUSR"));
    query.Close();
    return SchemaUpgradeHost().RunIndexRebuildDialog() == 1 ? 1 : -1;
}

bool CheckDbFinishMarker(CSQLQuery& query, Logger& logger, QString* missingRight)
{
    if (missingRight)
        missingRight->clear();
    // Looked up in the catalogue, which lists every view whatever the login's rights on it: a marker the
    // login may not read is a missing right, not a broken database.
    int count = 0;
    int readable = 0;
    const QString marker = QStringLiteral("FROM pg_catalog.pg_class c WHERE c.relkind OPERATOR(pg_catalog.=) 'v' "
                                          "AND pg_catalog.lower(c.relname) OPERATOR(pg_catalog.=) 'znacznik_konca'");
    if (!query.ExecScalarInt(count, QStringLiteral("SELECT count(*) ") + marker) ||
        (count > 0 && !query.ExecScalarInt(readable, QStringLiteral("SELECT count(*) ") + marker +
                                                         QStringLiteral(" AND pg_catalog.has_table_privilege(c.oid, 'SELECT')")))) {
        logger.WriteLine(QStringLiteral("CheckDbFinishMarker: fail to read count."));
        return false;
    }
    if (count < 1) {
        logger.WriteLine(QStringLiteral("CheckDbFinishMarker: Objects are missing. DB is broken! Baza zepsuta. "
                                        "Skontaktuj sie z serwisem VEY."));
        return false;
    }
    if (readable < 1) {
        QString login;
        (void)query.ExecScalarString(login, QStringLiteral("SELECT session_user"));
        const QString text = QStringLiteral("Login '%1' nie ma prawa odczytu (SELECT) widoku znacznik_konca w tej bazie: "
                                            "brakuje mu uprawnień do bazy, baza nie jest uszkodzona. Nadaj loginowi "
                                            "uprawnienia do bazy programem konfiguracyjnym (reviver).")
                                 .arg(login);
        logger.WriteLine(QStringLiteral("CheckDbFinishMarker: ") + text);
        if (missingRight)
            *missingRight = text;
        return false;
    }
    return true;
}

void RollbackSchemaUpgradeStep(CSQLQuery& query, int& transactionOpen)
{
    if (CSQLConnection* c = query.GetConnection())
        c->RollbackTrans();
    transactionOpen = 0;
}

namespace {

// 227 -> "2.27": a point after the first digit.
QString DatabaseVersionText(int version)
{
    const QString digits = QString::number(version);
    return digits.left(1) + QLatin1Char('.') + digits.mid(1);
}

// 1600 -> "16.00", 650 -> "6.50": a point after the first character when it is a digit from 3 to 9, else
// after the second.
QString ProgramVersionText(int number)
{
    const QString digits = QString::number(number);
    const QChar first = digits.at(0);
    const int at = first >= QLatin1Char('3') && first <= QLatin1Char('9') ? 1 : 2;
    return digits.left(at) + QLatin1Char('.') + digits.mid(at);
}

} // namespace

int ReportSchemaUpgradeOutcome(int version, int& transactionOpen, int result, CSQLQuery& query, bool serverMachine,
                               Logger& logger, QString* told, const QString& more)
{
    const QString followed = more.isEmpty() ? QString() : QStringLiteral("\r\n") + more;
    QString discard;
    QString& said = told ? *told : discard;
    said.clear();
    if (version == SchemaUpgrade::kCurrentVersion && result != 1) {
        // The steps are done but the schema could not be completed: the upgrade is not done, and the next
        // start on the server tries the completion again.
        const QString text = QStringLiteral("Aktualizacja bazy danych nie powiodła się. (kod %1 ; %2)")
                                 .arg(QString::number(version), QString::number(result)) +
                             followed;
        VeyMessageBox(text, Vey::MB_OK);
        logger.WriteLine(text);
        said = text;
        return -2;
    }
    if (version == SchemaUpgrade::kCurrentVersion) {
        QString missingRight;
        if (CheckDbFinishMarker(query, logger, &missingRight))
            return 1;
        if (!missingRight.isEmpty()) {
            VeyMessageBox(missingRight, Vey::MB_OK);
            said = missingRight;
            return -2;
        }
        said = QStringLiteral("Wykryto błędy w schemacie bazy danych. Nie można uruchomić programu. (db: %1)").arg(version);
        VeyMessageBox(said, Vey::MB_OK);
        return -2;
    }
    QString text;
    if (version > SchemaUpgrade::kCurrentVersion) {
        text = QStringLiteral("Wersja bazy %1 nie jest obsługiwana przez program w wersji %2")
                   .arg(DatabaseVersionText(version), ProgramVersionText(SchemaUpgrade::kProgramVersion));
        VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONERROR);
    } else {
        if (transactionOpen == 1)
            RollbackSchemaUpgradeStep(query, transactionOpen);
        if (serverMachine)
            text = QStringLiteral("Aktualizacja bazy danych nie powiodła się. (kod %1 ; %2)").arg(QString::number(version), QString::number(result)) +
                   followed;
        else
            text = QStringLiteral("Program nie może aktualizować bazy zdalnie!\r\nProszę o przeprowadzenie aktualizacji bazy "
                                  "na serwerze (aktualizacja się odbędzie podczas pierwszego uruchomienia programu na serwerze)");
        VeyMessageBox(text, Vey::MB_OK);
    }
    logger.WriteLine(text);
    said = text;
    return -2;
}
