#include "CatalogTransaction.h"

#include "CSQLConnection.h"

CatalogTransaction::CatalogTransaction(CSQLConnection* connection)
    : m_connection(connection)
{
}

CatalogTransaction::~CatalogTransaction()
{
    if (m_pending)
        Rollback();
}

bool CatalogTransaction::Begin()
{
    if (!m_connection)
        return false;
    if (!m_connection->m_connected && !m_connection->Open())
        return false;
    if (m_connection->InTransaction()) {
        m_owned = false;
        m_pending = true;
        return true;
    }
    if (!m_connection->BeginTrans())
        return false;
    m_owned = true;
    m_pending = true;
    return true;
}

bool CatalogTransaction::Commit()
{
    if (!m_pending)
        return false;
    m_pending = false;
    if (!m_owned)
        return true;
    if (m_connection->CommitTrans())
        return true;
    // A commit that did not go through leaves nothing behind either.
    if (m_connection->InTransaction())
        m_connection->RollbackTrans();
    return false;
}

void CatalogTransaction::Rollback()
{
    if (!m_pending)
        return;
    m_pending = false;
    if (m_owned)
        m_connection->RollbackTrans();
}
