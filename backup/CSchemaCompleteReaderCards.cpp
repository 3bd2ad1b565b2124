#include "CSchemaUpgrade.h"

#include "CSchemaStepRunner.h"
#include "SchemaObjects.h"
#include "db/Logger.h"

// One card belongs to one active reader: a database made before the key gets it, in one transaction. Two
// active readers who still share a card keep it from being built: that is logged and passed over (the
// next start tries again). One that has the key sees a single query.
int CompleteReaderCards(int& transactionOpen, CSQLQuery& query, Logger& logger)
{
    CSchemaStepRunner r(query, logger, transactionOpen);
    bool ok = false;
    const QString missing = r.Scalar(QStringLiteral("SELECT CAST(to_regclass('ix_uczytl_kodrfid_v') IS NULL AS integer)"), &ok);
    if (!ok)
        return -1;
    if (missing != QLatin1String("1"))
        return 1;
    if (!r.Begin())
        return -1;
    if (!r.ExecPassOver(SchemaObjects::Index(QStringLiteral("IX_uCZYTL_KODRFID_V"))) || !r.Commit()) {
        r.Rollback();
        logger.WriteLine(QStringLiteral("[Upgrade] Uzupełnienie schematu bazy nie powiodło się."));
        return -1;
    }
    return 1;
}
