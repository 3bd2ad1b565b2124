/*
 * Passes the wizard's data-source calls straight to the ODBC setup functions and returns their
 * codes unchanged, keeping no state of its own.
 */
#include "DataSourceManager.h"

#include "OdbcSetup.h"

int DataSourceManager::Add(const QString& product, const QString& dsn, const QString& server, const QString& database,
                           const QString& port, const QString& serverVersion)
{
    return AddOdbcDataSource(product, dsn, server, database, port, serverVersion);
}

int DataSourceManager::Remove(const QString& dsn, const QString& server)
{
    Q_UNUSED(server);
    return RemoveOdbcDataSource(dsn);
}
