/*
 * Copies the bank settings into a separate connection, which the constructor leaves unopened;
 * Reopen closes and opens that same connection.
 */
#include "OwnBankSession.h"

#include "db/AppContext.h"
#include "db/LinkLossReport.h"

OwnBankSession::OwnBankSession()
{
    const CSQLConnection& app = VeyApp().m_bankConnection;
    m_connection.SetDSN(app.m_dsn);
    m_connection.SetLogin(app.m_user, app.m_password);
    m_connection.SetDatabase(app.m_database);
    m_connection.SetCatalogSearchPath(app.CatalogSearchPath());
    LinkLossReport::OwnerReports(&m_connection, true);
}

OwnBankSession::~OwnBankSession()
{
    // Closed before the mark is lifted, so a loss met while closing is still the owner's.
    m_connection.Close();
    LinkLossReport::OwnerReports(&m_connection, false);
}

bool OwnBankSession::Reopen()
{
    m_connection.Close();
    return m_connection.Open();
}
