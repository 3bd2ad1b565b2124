// The stage UpgradeSchema21x: the steps from 2.10 to 2.20, each in the transaction VEY_DB_UPDATE. A step
// that fails returns its code with the transaction still open; the caller rolls it back, so the database
// stays at the step's start.
#include "db/CSQLQuery.h"
#include "CSchemaStepRunner.h"
#include "CSchemaUpgrade.h"
#include "db/Logger.h"
#include "db/PasswordDigest.h"
#include "SchemaObjects.h"

using namespace SchemaObjects;

// Raises the database from version 2.10 to 2.20, one step function per version, with a runner that
// shares the caller's transactionOpen flag. The loop in UpgradeSchema21x begins the transaction,
// the step makes its changes and writes the next version number, and a commit makes both final
// together. The steps from 2.13 on commit themselves as their last statement, while the loop
// commits for the earlier ones. VEY_STEP returns at the first failure without a rollback, so the
// caller has to roll back before it uses the connection for anything else.
#define VEY_STEP(statement, code) \
    if (!(statement))             \
        return code;

namespace {

int Step210(CSchemaStepRunner& r)
{
    // The two columns come first, before the views and vey_skontrum_init get their full form in
    // place of the one without yearly volumes that the earlier stage installed. All eight views
    // share the code 21002.
    VEY_STEP(r.Exec(QStringLiteral("ALTER TABLE ZASOB ADD COLUMN ZCZ_ISROCZNIK smallint NULL DEFAULT NULL, "
                                   "ADD COLUMN ZAS_RCZ_ID integer NULL DEFAULT NULL")),
             21001)
    for (const char* v : {"RAPZAL1", "RAPZAL2", "czasopisma", "zasob_czas", "KARANA", "KARWYP", "KARZAM", "LSTZAM"})
        VEY_STEP(r.ReplaceView(QString::fromLatin1(v), View(QString::fromLatin1(v))), 21002)
    VEY_STEP(r.ReplaceFunction(QStringLiteral("vey_skontrum_init"), Procedure(QStringLiteral("vey_skontrum_init"))), 21003)
    VEY_STEP(r.WriteVersion(211), 21091)
    VEY_STEP(r.WriteProgramVersion(1101), 21092)
    VEY_STEP(r.WriteProgramSubVersion8(), 21093)
    return 1;
}

// Readers' web-catalogue passwords become their digests; empty ones and markers beginning with "vey" stay.
// The whole step is one transaction, so a repeat after a failure never digests a password twice.
bool DigestReaderPasswords(CSchemaStepRunner& r)
{
    bool ok = false;
    const QList<QStringList> rows =
        r.Rows(QStringLiteral("SELECT id, haslo FROM uczytl WHERE haslo <> '' AND haslo NOT LIKE 'vey%'"), &ok);
    for (const QStringList& row : rows) {
        // The step has already set HASLO to vc32 when the digests are written.
        const QString digest = MakePasswordDigest(row.value(1));
        // One update per reader. The first that fails ends the loop and makes the step give 21145;
        // the rollback then restores the passwords already replaced.
        if (!r.Exec(QStringLiteral("UPDATE uczytl SET haslo = '%1' WHERE id = %2").arg(digest, QString::number(row.value(0).toInt()))))
            return false;
    }
    return true;
}

// The order matters for the passwords: triggers off, column type changed, passwords digested,
// triggers on again. Switching triggers is part of the transaction in PostgreSQL, so a failure in
// between does not leave them off once the caller has rolled back.
int Step211(CSchemaStepRunner& r)
{
    struct DateColumn {
        const char* table;
        const char* column;
    };
    // The position of an entry decides its error code: uCZYTL.DATAFT is entry 5 and gives 21106.
    // New entries belong at the end so that the existing codes keep their meaning, and the loop's
    // count of 14 must grow with them.
    static const DateColumn dates[] = {
        {"HASLA_OS", "HOS_DATE"},   {"SKONTRUM_INFO", "SKI_DATA_START"}, {"SKONTRUM_INFO", "SKI_DATA_STOP"},
        {"UBYTEK", "UB_DATA"},      {"ZASOB", "ZKS_DATA_WPS"},            {"uCZYTL", "DATAFT"},
        {"uODW", "DT_ODW"},         {"uODWCZ", "DT_ODW"},                 {"uSTWYP", "DT_WYP"},
        {"uSTWYP", "DT_ZWR"},       {"uWYPOZ", "DT_WYP"},                 {"uWYPOZ", "DT_ZWR"},
        {"uZAM", "DT_ODB"},         {"REJ_ZM", "DT_ZM"},
    };
    for (int i = 0; i < 14; ++i)
        VEY_STEP(r.AlterColumn(QString::fromLatin1(dates[i].table), QString::fromLatin1(dates[i].column), QStringLiteral("vc10"), false),
                 21101 + i)
    VEY_STEP(r.Exec(QStringLiteral("ALTER TABLE uWYPOZ ADD COLUMN NUM_PROLONGAT integer NOT NULL DEFAULT 0")), 21131)
    // The program's own triggers of the readers are off while the passwords change; the server's
    // constraint triggers stay.
    VEY_STEP(r.Exec(QStringLiteral("ALTER TABLE uCZYTL DISABLE TRIGGER USER")), 21141)
    VEY_STEP(r.AlterColumn(QStringLiteral("uCZYTL"), QStringLiteral("HASLO"), QStringLiteral("vc32"), true), 21142)
    VEY_STEP(DigestReaderPasswords(r), 21145)
    VEY_STEP(r.Exec(QStringLiteral("ALTER TABLE uCZYTL ENABLE TRIGGER USER")), 21149)
    VEY_STEP(r.WriteVersion(212), 21191)
    VEY_STEP(r.WriteProgramVersion(1120), 21192)
    VEY_STEP(r.WriteProgramSubVersion8(), 21193)
    return 1;
}

int Step212(CSchemaStepRunner& r)
{
    // Both rows disappear with the rollback when a later statement fails, so a repeated step does
    // not add them twice.
    VEY_STEP(r.Exec(QStringLiteral("insert into param(par_id, par_int, par_chr) values(43, 0, '') ")), 21201)
    VEY_STEP(r.Exec(QStringLiteral("insert into param(par_id, par_int, par_chr) values(44, 0, '') ")), 21202)
    VEY_STEP(r.WriteVersion(213), 21291)
    VEY_STEP(r.WriteProgramVersion(1120), 21292)
    VEY_STEP(r.WriteProgramSubVersion8(), 21293)
    return 1;
}

int Step213(CSchemaStepRunner& r)
{
    VEY_STEP(r.ReplaceFunction(QStringLiteral("vey_skontrum_init"), Procedure(QStringLiteral("vey_skontrum_init"))), 21301)
    // A stocktaking stored without its list of books has none: it gets the empty list, which the
    // stocktaking reads the same way, and is named in the log.
    bool listed = false;
    // The ids are read before the update, because afterwards no row meets the condition and the
    // log could not name them.
    const QList<QStringList> unlisted = r.Rows(QStringLiteral("SELECT SKI_ID FROM SKONTRUM_INFO WHERE SKI_KSINW_LISTA IS NULL ORDER BY SKI_ID"), &listed);
    VEY_STEP(listed, 21311)
    if (!unlisted.isEmpty()) {
        QStringList ids;
        for (const QStringList& row : unlisted)
            ids << row.value(0);
        // Has to run before the column change below, which is called with true for its last
        // argument. The read, this update and that change all give 21311.
        VEY_STEP(r.Exec(QStringLiteral("UPDATE SKONTRUM_INFO SET SKI_KSINW_LISTA = '' WHERE SKI_KSINW_LISTA IS NULL")), 21311)
        r.Log(QStringLiteral("[Upgrade] Skontrum bez listy ksiąg inwentarzowych (SKONTRUM_INFO, SKI_ID %1): lista pusta.")
                  .arg(ids.join(QStringLiteral(", "))));
    }
    VEY_STEP(r.AlterColumn(QStringLiteral("SKONTRUM_INFO"), QStringLiteral("SKI_KSINW_LISTA"), QStringLiteral("vc100"), true), 21311)
    VEY_STEP(r.Exec(QStringLiteral("ALTER TABLE uCZYTL ADD COLUMN PESEL vc11 NULL")), 21312)
    VEY_STEP(r.WriteVersion(214), 21391)
    VEY_STEP(r.WriteProgramVersion(1120), 21392)
    VEY_STEP(r.WriteProgramSubVersion8(), 21393)
    VEY_STEP(r.Commit(), 21399)
    return 1;
}

// Two rows (43, 0, '') become one, while (43, 0, '') and (43, 1, '') both stay, and the primary
// key is then left out. GROUP BY treats NULLs as equal, so rows that match in their NULLs collapse
// too. The settings are emptied and filled again inside one DO block, so a failure within it,
// reported as 21401, loses none of them once the step is rolled back.
int Step214(CSchemaStepRunner& r)
{
    // Rows equal in all three columns remain once. When every id is then single, the settings get the
    // primary key that a new database has.
    VEY_STEP(r.Exec(QStringLiteral("DO $$\n"
                                   "BEGIN\n"
                                   "    CREATE TEMP TABLE vey_param_copy ON COMMIT DROP AS\n"
                                   "        SELECT par_id, par_int, par_chr FROM param GROUP BY par_id, par_int, par_chr;\n"
                                   "    DELETE FROM param;\n"
                                   "    INSERT INTO param (par_id, par_int, par_chr) SELECT par_id, par_int, par_chr FROM vey_param_copy ORDER BY par_id;\n"
                                   "    DROP TABLE vey_param_copy;\n"
                                   "    IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conrelid = 'param'::regclass AND contype = 'p')\n"
                                   "       AND NOT EXISTS (SELECT 1 FROM param GROUP BY par_id HAVING count(*) > 1) THEN\n"
                                   "        ALTER TABLE PARAM ADD CONSTRAINT PK_PARAM PRIMARY KEY (PAR_ID);\n"
                                   "    END IF;\n"
                                   "END\n"
                                   "$$")),
             21401)
    VEY_STEP(r.WriteVersion(215), 21491)
    VEY_STEP(r.WriteProgramVersion(1120), 21492)
    VEY_STEP(r.WriteProgramSubVersion8(), 21493)
    VEY_STEP(r.Commit(), 21499)
    return 1;
}

int Step215(CSchemaStepRunner& r)
{
    // Where Step214 could add the primary key, a row 45 that is already there makes this insert
    // fail.
    VEY_STEP(r.Exec(QStringLiteral("insert into param(par_id, par_int, par_chr) values(45, 0, '') ")), 21501)
    VEY_STEP(r.WriteVersion(216), 21591)
    VEY_STEP(r.WriteProgramVersion(1120), 21592)
    VEY_STEP(r.WriteProgramSubVersion8(), 21593)
    VEY_STEP(r.Commit(), 21599)
    return 1;
}

int Step216(CSchemaStepRunner& r)
{
    // The view is replaced first. The column change then runs with the readers' own triggers off,
    // as in Step211; its three statements share the code 21611, and the rollback also restores the
    // triggers' state.
    VEY_STEP(r.ReplaceView(QStringLiteral("KARANA2"), View(QStringLiteral("KARANA2"))), 21601)
    VEY_STEP(r.Exec(QStringLiteral("ALTER TABLE uCZYTL DISABLE TRIGGER USER")) &&
                 r.AlterColumn(QStringLiteral("uCZYTL"), QStringLiteral("ADRES"), QStringLiteral("vc500"), true) &&
                 r.Exec(QStringLiteral("ALTER TABLE uCZYTL ENABLE TRIGGER USER")),
             21611)
    VEY_STEP(r.WriteVersion(217), 21691)
    VEY_STEP(r.WriteProgramVersion(1200), 21692)
    VEY_STEP(r.WriteProgramSubVersion8(), 21693)
    VEY_STEP(r.Commit(), 21699)
    return 1;
}

// The update of PARAM row 21 appends a character and is not repeatable by itself: 'abc' becomes
// 'abc1', and a second run would give 'abc11'. It must stay in the same transaction as the version
// number, which keeps a finished step from running again. A NULL in par_chr stays NULL.
int Step217(CSchemaStepRunner& r)
{
    // Dropping by name without an argument list works in PostgreSQL only while a single function
    // has that name; with overloads the statement fails and the step gives 21701.
    VEY_STEP(r.Exec(QStringLiteral("DROP FUNCTION IF EXISTS vey_skontrum_init")), 21701)
    VEY_STEP(r.Exec(Procedure(QStringLiteral("vey_skontrum_init"))), 21702)
    VEY_STEP(r.Exec(QStringLiteral("DROP FUNCTION IF EXISTS vey_skontrum_end")), 21703)
    VEY_STEP(r.Exec(Procedure(QStringLiteral("vey_skontrum_end"))), 21704)
    VEY_STEP(r.Exec(QStringLiteral("update param set par_chr=par_chr||'1' where par_id=21")), 21705)
    VEY_STEP(r.WriteVersion(218), 21791)
    VEY_STEP(r.WriteProgramVersion(1210), 21792)
    VEY_STEP(r.WriteProgramSubVersion8(), 21793)
    VEY_STEP(r.Commit(), 21799)
    return 1;
}

// Installs vey_skontrum_end again. Its two codes are the ones Step217 uses for the same
// statements, so the version, 217 or 218, tells which step failed.
int Step218(CSchemaStepRunner& r)
{
    VEY_STEP(r.Exec(QStringLiteral("DROP FUNCTION IF EXISTS vey_skontrum_end")), 21703)
    VEY_STEP(r.Exec(Procedure(QStringLiteral("vey_skontrum_end"))), 21704)
    VEY_STEP(r.WriteVersion(219), 21891)
    VEY_STEP(r.WriteProgramVersion(1300, '0'), 21892)
    VEY_STEP(r.Commit(), 21899)
    return 1;
}

int Step219(CSchemaStepRunner& r)
{
    // Only rows whose address equals the old default exactly are moved; an address that a library
    // has changed stays. The codes of this step start with 220, the version it leads to.
    VEY_STEP(r.Exec(QStringLiteral("update server set srv_adres = '%1' where srv_adres = '%2'")
                        .arg(QLatin1String(SchemaUpgrade::kNationalLibraryEndpoint219),
                             QLatin1String(SchemaUpgrade::kNationalLibraryEndpoint107))),
             22001)
    VEY_STEP(r.WriteVersion(220), 22091)
    VEY_STEP(r.WriteProgramVersion(1300, '1'), 22092)
    VEY_STEP(r.Commit(), 22099)
    return 1;
}

} // namespace

// On a failure version stays at the step that failed. Starting at 212 with the list query of
// Step213 failing, Step212 is committed, the result is 21311, version is 213 and the transaction
// is still open.
int UpgradeSchema21x(int& version, int& transactionOpen, CSQLQuery& query, Logger& logger)
{
    if (version / 10 != 21)
        return 1;
    CSchemaStepRunner r(query, logger, transactionOpen);
    using Step = int (*)(CSchemaStepRunner&);
    // The position is the version minus 210, so 213 picks entry 3, Step213. The order and the loop
    // limits must match the version numbers.
    static const Step steps[] = {Step210, Step211, Step212, Step213, Step214, Step215, Step216, Step217, Step218, Step219};
    while (version >= 210 && version <= 219) {
        if (!r.Begin())
            return -1;
        const int rc = steps[version - 210](r);
        // Unlike UpgradeSchema20x, this returns without a rollback and leaves the open transaction
        // to the caller.
        if (rc != 1)
            return rc;
        // The steps before 2.13 end their transaction here.
        if (r.InTransaction() && !r.Commit())
            return -1;
        // Reached only after the commit, so version never runs ahead of the stored number. After
        // Step219 it is 220, which ends the loop.
        ++version;
    }
    return 1;
}
