/*
 * Rebuilds the two report views over readers and their loans. Both view texts are filled from the
 * same two fragments, the copy number and the join chain, so a change to either fragment reaches
 * both views. Upgrade100to101 selects the database and then runs the four statements in order. It
 * opens no transaction of its own: CUpgradeLibrary::RunStep begins one before it and rolls back
 * when it reports a negative code.
 */
#include "CReportsModule.h"

namespace {

// Readers with their current loans. A book copy's number is its inventory number and its book's letter
// mark, a periodical's its running number, " / " and the year.
const char* const kNumer =
    "CAST(CASE WHEN z.ZAS_TYP = 0 THEN CAST(z.ZAS_NRI AS text) || k.KSINW_WYR_LIT\n"
    "                 ELSE CAST(z.ZCZ_SZEREG AS text) || ' / ' || CAST(z.ZCZ_ROK AS text) END AS citext) AS NUMER";

// The inner joins leave out readers without a loan. KSIEGA_INW is a left join so that a copy
// without an inventory book keeps its row; with ZAS_TYP 0 its NUMER is then NULL, because || with
// a NULL operand yields NULL.
const char* const kFrom =
    "  FROM uCZYTL c\n"
    "  JOIN uWYPOZ w ON c.ID = w.CZ_ID\n"
    "  JOIN ZASOB z ON z.ZAS_ID = w.WOL_ID\n"
    "  JOIN OPIS o ON z.ZAS_OPIS_ID = o.OPIS_ID\n"
    "  LEFT JOIN KSIEGA_INW k ON z.ZAS_KSINW_ID = k.KSINW_ID";

} // namespace

QString CReportsModule::Rapzal1Sql()
{
    // COALESCE keeps A from turning NULL: with KLASA NULL it is a space followed by NAZIM.
    return QStringLiteral("CREATE VIEW RAPZAL1 AS\n"
                          "SELECT c.KLASA,\n"
                          "       c.NAZIM,\n"
                          "       %1,\n"
                          "       w.DT_WYP,\n"
                          "       w.DT_ZWR,\n"
                          "       o.OPIS_TYTUL,\n"
                          "       o.OPIS_AUTOR,\n"
                          "       CAST(COALESCE(c.KLASA, '') || ' ' || COALESCE(c.NAZIM, '') AS citext) AS A,\n"
                          "       o.OPIS_TYP,\n"
                          "       z.ZAS_TYP,\n"
                          "       c.ID\n"
                          "%2")
        .arg(QLatin1String(kNumer), QLatin1String(kFrom));
}

QString CReportsModule::Rapzal2Sql()
{
    return QStringLiteral("CREATE VIEW RAPZAL2 AS\n"
                          "SELECT c.SZK,\n"
                          "       c.KLASA,\n"
                          "       c.NAZIM,\n"
                          "       %1,\n"
                          "       w.DT_WYP,\n"
                          "       w.DT_ZWR,\n"
                          "       o.OPIS_TYTUL,\n"
                          "       o.OPIS_AUTOR,\n"
                          "       CAST(COALESCE(c.SZK, '') || ' ' || COALESCE(c.KLASA, '') || ' ' || COALESCE(c.NAZIM, '')"
                          " AS citext) AS A,\n"
                          "       o.OPIS_TYP,\n"
                          "       z.ZAS_TYP,\n"
                          "       c.ID\n"
                          "%2")
        .arg(QLatin1String(kNumer), QLatin1String(kFrom));
}

int CReportsModule::Upgrade100to101()
{
    // The database the module was switched to (UseDatabase), else the one the connection works on.
    if (!UseDatabase(m_database))
        return -1;
    // Each DROP must precede its CREATE, which fails on an existing name; IF EXISTS lets a
    // database without the view pass.
    const QStringList statements{
        QStringLiteral("DROP VIEW IF EXISTS RAPZAL1"),
        Rapzal1Sql(),
        QStringLiteral("DROP VIEW IF EXISTS RAPZAL2"),
        Rapzal2Sql(),
    };
    for (const QString& sql : statements) {
        const int rc = ExecuteStatement(sql);
        // Zero counts as success. Stopping here can leave a view dropped and not recreated until
        // the caller rolls back.
        if (rc < 0)
            return rc;
    }
    return 1;
}
