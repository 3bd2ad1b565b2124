#include "CSchemaUpgrade.h"

#include "CSchemaStepRunner.h"
#include "SchemaObjects.h"
#include "db/Logger.h"

// The register of withdrawals lists every withdrawal, also one without a kind: a database whose view joins
// the kinds of withdrawal with an inner join (as the program made it before) gets the view of the schema
// script, in one transaction. One that has it sees a single query.
int CompleteWithdrawalRegister(int& transactionOpen, CSQLQuery& query, Logger& logger)
{
    CSchemaStepRunner r(query, logger, transactionOpen);
    bool ok = false;
    const QString innerJoin =
        r.Scalar(QStringLiteral("SELECT CAST(COALESCE(pg_get_viewdef(to_regclass('ubytek_ksinw')) !~* 'left join rodz_ub', true) AS integer)"), &ok);
    if (!ok)
        return -1;
    if (innerJoin != QLatin1String("1"))
        return 1;
    if (!r.Begin())
        return -1;
    if (!r.ReplaceView(QStringLiteral("UBYTEK_KSINW"), SchemaObjects::View(QStringLiteral("UBYTEK_KSINW"))) || !r.Commit()) {
        r.Rollback();
        logger.WriteLine(QStringLiteral("[Upgrade] Uzupełnienie schematu bazy nie powiodło się."));
        return -1;
    }
    logger.WriteLine(QStringLiteral("[Upgrade] Rejestr ubytków: ubytki bez rodzaju (UBYTEK_KSINW)."));
    return 1;
}
