// What the steps of the chain leave different from a new database: the columns of USERS that only the
// login library used to add at its first login, and the function of the step at 1.15 that re-made a
// server login, which the program no longer has.
#include "CSchemaStepRunner.h"
#include "CSchemaUpgrade.h"
#include "db/CSQLQuery.h"
#include "db/Logger.h"

#include <QStringList>

namespace {

// The columns in the order of the schema script.
struct UsersColumn {
    const char* name;
    const char* definition;
};
const UsersColumn kUsersColumns[] = {
    {"lawe_csgewd", "vc32 NOT NULL DEFAULT 'lawe_csge'"},
    {"user_rname", "vc50 NULL"},
    {"user_rsurname", "vc100 NULL"},
    {"user_lastpc", "timestamp NOT NULL DEFAULT localtimestamp"},
    {"user_admin", "smallint NOT NULL DEFAULT 0"},
};

} // namespace

int CompleteUpgradedLibrary(int& transactionOpen, CSQLQuery& query, Logger& logger)
{
    CSchemaStepRunner r(query, logger, transactionOpen);
    QStringList names;
    for (const UsersColumn& c : kUsersColumns)
        names << QStringLiteral("'%1'").arg(QLatin1String(c.name));
    bool ok = false;
    const QString missing = r.Scalar(
        QStringLiteral("SELECT (SELECT count(*) FROM information_schema.columns WHERE table_schema = current_schema() AND "
                       "table_name = 'users' AND column_name IN (%1)) || '/' || (SELECT count(*) FROM pg_proc p JOIN "
                       "pg_namespace n ON n.oid = p.pronamespace AND n.nspname = current_schema() WHERE p.proname = "
                       "'vey_recreate_user')")
            .arg(names.join(QLatin1Char(','))),
        &ok);
    if (!ok)
        return -1;
    if (missing == QStringLiteral("%1/0").arg(names.size()))
        return 1;
    if (!r.Begin())
        return -1;
    for (const UsersColumn& c : kUsersColumns)
        ok = ok && r.Exec(QStringLiteral("ALTER TABLE USERS ADD COLUMN IF NOT EXISTS %1 %2")
                              .arg(QString::fromLatin1(c.name).toUpper(), QLatin1String(c.definition)));
    ok = ok && r.Exec(QStringLiteral("DROP FUNCTION IF EXISTS vey_recreate_user(varchar, varchar)"));
    if (!ok || !r.Commit()) {
        r.Rollback();
        logger.WriteLine(QStringLiteral("[Upgrade] Uzupełnienie schematu bazy nie powiodło się."));
        return -1;
    }
    return 1;
}
