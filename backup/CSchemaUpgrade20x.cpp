// The stage UpgradeSchema20x: the steps from 2.00 to 2.10. Each step runs in one transaction and is rolled
// back whole when a statement fails; the steps that run a dialog of the program commit their first part
// before it, so that the dialog finds it done.
#include "CSchemaStepRunner.h"
#include "CSchemaUpgrade.h"
#include "ISchemaUpgradeHost.h"
#include "db/Logger.h"
#include "SchemaObjects.h"

using namespace SchemaObjects;

// Raises the database from version 2.00 to 2.10 by picking one step function per version number.
// All steps share one runner; VEY_STEP leaves a step with its code at the first statement that
// fails. Each step writes the next version number after its schema changes and in the same
// transaction, so the stored number and the schema cannot drift apart. The loop in
// UpgradeSchema20x begins and commits the transaction and only then raises its own version, so a
// failed run resumes at the step that failed. Step201 and Step202 also commit and begin again
// themselves around the host's work.
#define VEY_STEP(statement, code) \
    if (!(statement))             \
        return code;

namespace {

// The first part, up to the Commit, can meet a database that already has it: when the dialog
// fails, the version is still the old one and the next run starts this step from the top.
// Statements added there must therefore bear repetition, as DROP INDEX IF EXISTS and CREATE INDEX
// IF NOT EXISTS do. The second transaction writes only the version numbers.
int Step201(CSchemaStepRunner& r)
{
    VEY_STEP(r.ReplaceView(QStringLiteral("Sygnatura"), View(QStringLiteral("Sygnatura"))), 2001)
    VEY_STEP(r.AddColumn(QStringLiteral("OPIS"), QStringLiteral("OPIS_TYTUL_ODMIENNY_ID integer NULL")), -1)
    // The document-type flags of the index dictionaries move into the nine-character layout.
    for (const char* t : {"kat_tytul ktyt_typ_dok", "seria ser_typ_dok", "kat_ukd kukd_typ_dok", "hasla_os hos_typ_dok",
                          "slowa_kl skl_typ_dok"}) {
        const QStringList tc = QString::fromLatin1(t).split(QLatin1Char(' '));
        // Adding 90000000 puts a 0 behind a leading 1: 11010000 becomes 101010000. The result has
        // nine characters and no longer meets length = 8, so a repeated step leaves it as it is.
        // The outcome of the update is not tested here.
        r.ExecUntested(QStringLiteral("update %1 set %2 = CAST(CAST(%2 AS integer) + 90000000 AS varchar(9)) where length(%2) = 8")
                           .arg(tc[0], tc[1]));
    }
    // The index comes off before its column changes type and is made again afterwards; KTYT_TEKST
    // below is handled the same way.
    VEY_STEP(r.Exec(QStringLiteral("DROP INDEX IF EXISTS IX_ZAS_BARCOD")), -1)
    VEY_STEP(r.AlterColumn(QStringLiteral("ZASOB"), QStringLiteral("ZAS_BARCOD"), QStringLiteral("vc150"), false), -1)
    VEY_STEP(r.Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS IX_ZAS_BARCOD ON ZASOB (ZAS_BARCOD)")), -1)
    VEY_STEP(r.Exec(QStringLiteral("update zasob set zas_barcod='' where zas_barcod is NULL and zas_nri is not NULL")), -1)
    VEY_STEP(r.AlterColumn(QStringLiteral("uCZYTL"), QStringLiteral("KOD"), QStringLiteral("vc150"), false), -1)
    VEY_STEP(r.Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS IX_uCZYTL_KOD ON uCZYTL (KOD)")), -1)
    VEY_STEP(r.Exec(QStringLiteral("update uczytl set kod='' where kod='0'")), -1)
    VEY_STEP(r.ReplaceView(QStringLiteral("ZASOB_KSINW"), View(QStringLiteral("ZASOB_KSINW"))), -1)
    VEY_STEP(r.AlterColumn(QStringLiteral("OPIS"), QStringLiteral("OPIS_TYTUL"), QStringLiteral("vc300"), true), 2011)
    VEY_STEP(r.Exec(QStringLiteral("DROP INDEX IF EXISTS IX_KTYT_TEKST")), 2012)
    VEY_STEP(r.AlterColumn(QStringLiteral("KAT_TYTUL"), QStringLiteral("KTYT_TEKST"), QStringLiteral("vc300"), true), 2013)
    VEY_STEP(r.Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS IX_KTYT_TEKST ON KAT_TYTUL (KTYT_TEKST)")), 2014)
    VEY_STEP(r.ReplaceFunction(QStringLiteral("vey_skontrum_init"), SkontrumInitWithoutYearlyVolumes()), 2015)
    VEY_STEP(r.Exec(SeriesNumbersToTitlesSql()), 2016)
    VEY_STEP(r.Exec(QStringLiteral("delete from wyst_ser")), 2016)
    VEY_STEP(r.Exec(QStringLiteral("delete from seria")), 2017)
    VEY_STEP(r.AddColumn(QStringLiteral("SERIA"), QStringLiteral("SER_ICON integer NULL")), 2018)
    // The series are gathered again from the descriptions' record texts by the program's dialog.
    VEY_STEP(r.Commit(), -1)
    // A job that did not end its work leaves the step at its version: the next run repeats it.
    VEY_STEP(SchemaUpgradeHost().RunDatabaseInitDialog(1) == 1, 2019)
    VEY_STEP(r.Begin(), -1)
    VEY_STEP(r.WriteVersion(202), -1)
    VEY_STEP(r.WriteProgramVersion(702), -1)
    VEY_STEP(r.WriteProgramSubVersion8(), -1)
    return 1;
}

// Two transactions with the host's rebuild between them. If the rebuild fails, the step returns
// 2020 with no transaction open and the version still 2.02, so the next run repeats the first part
// and the rebuild.
int Step202(CSchemaStepRunner& r)
{
    // A reader without a code keeps NULL, which passes the CHECK. The limit of 900 bytes also
    // keeps a value small enough for an entry of the index made on the next line. Row 40 of PARAM
    // is inserted only when absent, because this part may run a second time.
    VEY_STEP(r.AddColumn(QStringLiteral("uCZYTL"), QStringLiteral("KODRFID bytea NULL CHECK (octet_length(KODRFID) <= 900)")), -1)
    VEY_STEP(r.Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS IX_uCZYTL_KODRFID ON uCZYTL (KODRFID)")), -1)
    VEY_STEP(r.Exec(QStringLiteral("insert into param (par_id, par_int, par_chr) select ") + QStringLiteral("40") +
                    QStringLiteral(",0,'' where not exists (select 1 from param where par_id = 40)")),
             -1)
    VEY_STEP(r.Commit(), -1)
    if (!SchemaUpgradeHost().RunDatabaseRebuild(true, true, true, true))
        return 2020;
    // From here on the statements have no IF NOT EXISTS: a failure rolls all of them back
    // together, so a repeat finds none of these indexes, columns or tables. A unique index cannot
    // be built while a pair of ids is stored twice, and each index has its own code to tell which
    // table that was.
    VEY_STEP(r.Begin(), -1)
    VEY_STEP(r.Exec(QStringLiteral("CREATE UNIQUE INDEX IX_OPISHOS_ID ON WYST_HOS (WST_HOS_ID, WST_OPIS_ID)")), 2021)
    VEY_STEP(r.Exec(QStringLiteral("CREATE UNIQUE INDEX IX_OPISSER_ID ON WYST_SER (WST_SER_ID, WST_OPIS_ID)")), 2022)
    VEY_STEP(r.Exec(QStringLiteral("CREATE UNIQUE INDEX IX_OPISSKL_ID ON WYST_SKL (WST_SKL_ID, WST_OPIS_ID)")), 2023)
    VEY_STEP(r.Exec(QStringLiteral("CREATE UNIQUE INDEX IX_OPISTYT_ID ON WYST_TYT (WST_KTYT_ID, WST_OPIS_ID)")), 2024)
    VEY_STEP(r.Exec(QStringLiteral("CREATE UNIQUE INDEX IX_OPISUKD_ID ON WYST_UKD (WST_KUKD_ID, WST_OPIS_ID)")), 2025)
    static const char* const readerColumns[] = {"USERPR_ID integer NULL", "DATAPR vc10 NULL", "USERAM_ID integer NULL",
                                                "DATAAM vc10 NULL",       "BD_ZRDLDN citext NULL", "BD_INFODB citext NULL",
                                                "BD_SPRZ citext NULL"};
    // The code follows the position in the list: DATAAM is entry 3 and gives 2033. USERPR_ID and
    // USERAM_ID start as NULL for existing readers, so the foreign keys added below hold at once
    // although USERS is still empty.
    for (int i = 0; i < 7; ++i)
        VEY_STEP(r.Exec(QStringLiteral("ALTER TABLE uCZYTL ADD COLUMN %1").arg(QLatin1String(readerColumns[i]))), 2030 + i)
    VEY_STEP(r.Exec(QStringLiteral("CREATE TABLE USERS (\n"
                                   "    USER_ID    integer GENERATED BY DEFAULT AS IDENTITY,\n"
                                   "    USER_NUM   integer NULL,\n"
                                   "    USER_NAME  vc50    NOT NULL\n"
                                   ")")),
             2037)
    VEY_STEP(r.Exec(QStringLiteral("ALTER TABLE USERS ADD CONSTRAINT PK_USERS PRIMARY KEY (USER_ID)")), 2038)
    VEY_STEP(r.Exec(QStringLiteral("ALTER TABLE uCZYTL ADD CONSTRAINT FK_uCZYTL_USERSPR FOREIGN KEY (USERPR_ID) REFERENCES USERS (USER_ID)")) &&
                 r.Exec(QStringLiteral("ALTER TABLE uCZYTL ADD CONSTRAINT FK_uCZYTL_USERSAM FOREIGN KEY (USERAM_ID) REFERENCES USERS (USER_ID)")),
             2039)
    VEY_STEP(r.ReplaceTrigger(QStringLiteral("nadaj_numer_usr")), 2037)
    VEY_STEP(r.WriteVersion(203), -1)
    VEY_STEP(r.WriteProgramVersion(703), -1)
    VEY_STEP(r.WriteProgramSubVersion8(), -1)
    return 1;
}

// Puts the function vey_skontrum_del in place anew. Both number writes share the code 2040.
int Step203(CSchemaStepRunner& r)
{
    VEY_STEP(r.ReplaceFunction(QStringLiteral("vey_skontrum_del"), Procedure(QStringLiteral("vey_skontrum_del"))), 2031)
    VEY_STEP(r.WriteVersion(204), 2040)
    VEY_STEP(r.WriteProgramSubVersion8(), 2040)
    return 1;
}

int Step204(CSchemaStepRunner& r)
{
    // The table must exist before its key, trigger and index. The trigger and the index share the
    // code 2043.
    VEY_STEP(r.Exec(QStringLiteral("CREATE TABLE REJ_ZM (\n"
                                   "    ID       integer GENERATED BY DEFAULT AS IDENTITY,\n"
                                   "    USER_ID  integer NOT NULL,\n"
                                   "    CZ_ID    integer NOT NULL,\n"
                                   "    DT_ZM    vc10    NOT NULL\n"
                                   ")")),
             2041)
    VEY_STEP(r.Exec(QStringLiteral("ALTER TABLE REJ_ZM ADD CONSTRAINT PK_REJ_ZM PRIMARY KEY (ID)")), 2042)
    VEY_STEP(r.ReplaceTrigger(QStringLiteral("trig_rejestr")), 2043)
    VEY_STEP(r.Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS IX_REJ_ZM_CZ_ID ON REJ_ZM (CZ_ID)")), 2043)
    VEY_STEP(r.WriteVersion(205) && r.WriteProgramVersion(704) && r.WriteProgramSubVersion8(), 2044)
    return 1;
}

int Step205(CSchemaStepRunner& r)
{
    // Three of these views, and czasopisma below, are made in their form without yearly volumes.
    // Step210 adds the columns ZCZ_ISROCZNIK and ZAS_RCZ_ID to ZASOB and then replaces the same
    // four views with their full form.
    VEY_STEP(r.ReplaceView(QStringLiteral("UBYTEK_KSINW"), View(QStringLiteral("UBYTEK_KSINW"))), 2045)
    VEY_STEP(r.ReplaceView(QStringLiteral("zasob_czas"), ViewWithoutYearlyVolumes(QStringLiteral("zasob_czas"))), 2046)
    VEY_STEP(r.ReplaceView(QStringLiteral("KARZAM"), ViewWithoutYearlyVolumes(QStringLiteral("KARZAM"))), 2047)
    VEY_STEP(r.ReplaceView(QStringLiteral("LSTZAM"), ViewWithoutYearlyVolumes(QStringLiteral("LSTZAM"))), 2048)
    VEY_STEP(r.Exec(QStringLiteral("ALTER TABLE KSIEGA_INW ADD COLUMN KSINW_SUM_RU integer NOT NULL DEFAULT 0")), 2049)
    VEY_STEP(r.ReplaceView(QStringLiteral("czasopisma"), ViewWithoutYearlyVolumes(QStringLiteral("czasopisma"))), 2050)
    VEY_STEP(r.WriteVersion(206), 2051)
    VEY_STEP(r.WriteProgramVersion(704), 2052)
    return 1;
}

int Step206(CSchemaStepRunner& r)
{
    // zasob_czas still gets the form without yearly volumes, as in Step205.
    VEY_STEP(r.ReplaceView(QStringLiteral("zasob_czas"), ViewWithoutYearlyVolumes(QStringLiteral("zasob_czas"))), 2061)
    VEY_STEP(r.ReplaceView(QStringLiteral("LSTCZYT1"), View(QStringLiteral("LSTCZYT1"))), 2062)
    VEY_STEP(r.ReplaceView(QStringLiteral("LSTCZYT2"), View(QStringLiteral("LSTCZYT2"))), 2063)
    VEY_STEP(r.WriteVersion(207), 2064)
    VEY_STEP(r.WriteProgramVersion(904), 2065)
    return 1;
}

int Step207(CSchemaStepRunner& r)
{
    // TRUNCATE is transactional in PostgreSQL, so OPACUSR gets its rows back when a later
    // statement of the step fails. The update after it passes over rows without a date, and the
    // year-first form of the limit compares in date order even as text.
    VEY_STEP(r.Exec(QStringLiteral("TRUNCATE TABLE OPACUSR")), 20701)
    VEY_STEP(r.Exec(QStringLiteral("UPDATE ZASOB SET ZKS_R_CENY = 1 WHERE ZKS_R_CENY = 0 AND ZKS_DATA_WPS >= '1995-01-01'")), 20702)
    VEY_STEP(r.WriteVersion(208), 20703)
    VEY_STEP(r.WriteProgramSubVersion8(), 20704)
    return 1;
}

int Step208(CSchemaStepRunner& r)
{
    VEY_STEP(r.ReplaceView(QStringLiteral("UBYTEK_KSINW"), View(QStringLiteral("UBYTEK_KSINW"))), 20801)
    VEY_STEP(r.WriteVersion(209), 20802)
    VEY_STEP(r.WriteProgramVersion(905), 20803)
    VEY_STEP(r.WriteProgramSubVersion8(), 20804)
    return 1;
}

// Changes one column type and writes the numbers. The version 210 it stores belongs to the next
// stage, UpgradeSchema21x.
int Step209(CSchemaStepRunner& r)
{
    VEY_STEP(r.AlterColumn(QStringLiteral("uCZYTL"), QStringLiteral("KLASA"), QStringLiteral("vc6"), false), 20901)
    VEY_STEP(r.WriteVersion(210), 20902)
    VEY_STEP(r.WriteProgramVersion(1002), 20903)
    return 1;
}

} // namespace

// Example: 'X440  a12\rY' is cut into 'X' (n = 1) and '12\rY' (n = 2). For series 12 with
// SER_DODAT 'The ' and SER_TEKST 'Sea' the second part becomes 'The Sea\rY', and the joined text
// is 'X440  aThe Sea\rY'. The first part stands before any mark and is never changed. A value that
// is no number, or a number without a series, yields NULL, and COALESCE keeps the part. Nine
// digits at most keep the cast within integer. IS DISTINCT FROM spares rows whose text stays the
// same.
QString SeriesNumbersToTitlesSql()
{
    // The record text is cut at each "440  a"; a part that begins with a number up to the end of the
    // subfield is given the title of the series of that number, when there is one, and the parts are
    // joined again in their order.
    return QStringLiteral(
        "UPDATE OPIS o SET OPIS_DANE = r.dane FROM (\n"
        "  SELECT p.OPIS_ID, string_agg(CASE WHEN p.n = 1 THEN p.part ELSE COALESCE(\n"
        "           (SELECT s.SER_DODAT || s.SER_TEKST FROM SERIA s\n"
        "             WHERE s.SER_ID = CASE WHEN p.val ~ '^[0-9]{1,9}$' THEN CAST(p.val AS integer) END)\n"
        "           || substr(p.part, length(p.val) + 1), p.part) END, '440  a' ORDER BY p.n) AS dane\n"
        "    FROM (SELECT x.OPIS_ID, t.part, t.n, substring(t.part from '^[^\\r]*') AS val\n"
        "            FROM OPIS x, regexp_split_to_table(x.OPIS_DANE, '440  a') WITH ORDINALITY AS t(part, n)\n"
        "           WHERE x.OPIS_DANE LIKE '%440  a%') p\n"
        "   GROUP BY p.OPIS_ID) r\n"
        " WHERE o.OPIS_ID = r.OPIS_ID AND o.OPIS_DANE IS DISTINCT FROM r.dane");
}

// On a failure version names the step that failed, and the steps before it stay committed.
// Starting at 203 with the first view of Step205 failing, the result is 2045 and version is 205.
int UpgradeSchema20x(int& version, CSQLQuery& query, Logger& logger, bool& indexUpdateDue)
{
    if (version / 10 != 20)
        return 1;
    // A stored 2.00 is taken as 2.01; nothing stores 2.01.
    if (version == 200)
        version = 201;
    // The flag is local because this stage rolls its failed steps back itself; the caller gets no
    // open transaction from it.
    int transaction = 0;
    CSchemaStepRunner r(query, logger, transaction);
    using Step = int (*)(CSchemaStepRunner&);
    // The position is the version minus 201, so 205 picks entry 4, Step205. A new step needs both
    // its place here and a wider loop limit.
    static const Step steps[] = {Step201, Step202, Step203, Step204, Step205, Step206, Step207, Step208, Step209};
    while (version >= 201 && version <= 209) {
        // The index update that 1.03 asks for needs the columns of 2.01: it runs here, once, before the
        // rebuild of 2.02; a run that does not end its work stops the upgrade at 2.02.
        if (version == 202 && indexUpdateDue) {
            // Runs before Begin, so no step transaction is open during the update or on the return
            // below. The flag is cleared only after success; a stopped upgrade leaves it set.
            if (RebuildIndexesAfterUpgrade(query) != 1) {
                logger.WriteLine(QStringLiteral("[Upgrade] Aktualizacja indeksów nie powiodła się: aktualizacja bazy zatrzymana "
                                                "na wersji 2.02."));
                return -1;
            }
            indexUpdateDue = false;
        }
        if (!r.Begin())
            return -1;
        int rc = steps[version - 201](r);
        // A commit that fails counts as a failure of the step, so version is not raised.
        if (rc == 1 && !r.Commit())
            rc = -1;
        if (rc != 1) {
            // A step can fail with no transaction open, as Step201 does with 2019 after its own
            // Commit; there is then nothing to roll back.
            if (r.InTransaction())
                r.Rollback();
            return rc;
        }
        ++version;
    }
    return 1;
}
