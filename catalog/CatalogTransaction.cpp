#include "CatalogTransaction.h"

#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "db/StatementRollback.h"
#include "db/TransactionMark.h"

#include <QHash>
#include <QMutex>

#include <atomic>

namespace {
std::atomic<unsigned> g_savepoints{0};

// The connections inside a WholePart, and whether some work of the part was rolled back.
QMutex& PartsLock()
{
    static QMutex* lock = new QMutex;
    return *lock;
}
QHash<const CSQLConnection*, bool>& Parts()
{
    static auto* parts = new QHash<const CSQLConnection*, bool>;
    return *parts;
}
bool InPart(const CSQLConnection* connection)
{
    QMutexLocker lock(&PartsLock());
    return Parts().contains(connection);
}
void PartFailed(const CSQLConnection* connection)
{
    QMutexLocker lock(&PartsLock());
    if (auto it = Parts().find(connection); it != Parts().end())
        *it = true;
}
} // namespace

CatalogTransaction::WholePart::WholePart(CSQLConnection* connection)
    : m_connection(connection)
{
    QMutexLocker lock(&PartsLock());
    Parts().insert(connection, false);
}

CatalogTransaction::WholePart::~WholePart()
{
    QMutexLocker lock(&PartsLock());
    Parts().remove(m_connection);
}

bool CatalogTransaction::WholePart::Failed() const
{
    QMutexLocker lock(&PartsLock());
    return Parts().value(m_connection, false);
}

CatalogTransaction::CatalogTransaction(CSQLConnection* connection, Links links)
    : m_connection(connection), m_links(links)
{
}

bool CatalogTransaction::HoldLinkTexts(CSQLConnection* connection, Links links, QString* error)
{
    // ManyLinks also tells the link triggers that the transaction holds the whole table, so that they
    // take no lock of each entry and description besides.
    const QString lock = links == ManyLinks
                             ? QStringLiteral("LOCK TABLE wyst_szuk IN SHARE ROW EXCLUSIVE MODE; "
                                              "PERFORM set_config('vey.szuk_blokady', '-1', true);")
                             : QStringLiteral("LOCK TABLE wyst_szuk IN ROW EXCLUSIVE MODE;");
    CSQLQuery q;
    q.SetConnection(connection);
    const bool ok = q.Execute(QStringLiteral("DO $$BEGIN IF to_regclass('wyst_szuk') IS NOT NULL THEN %1 END IF; END$$").arg(lock));
    if (!ok && error)
        *error = q.GetErrorText();
    q.Close();
    return ok;
}

CatalogTransaction::~CatalogTransaction()
{
    if (m_pending)
        Rollback();
}

bool CatalogTransaction::Run(const QString& sql)
{
    CSQLQuery q;
    q.SetConnection(m_connection);
    const bool ok = q.Execute(sql);
    if (!ok)
        m_error = q.GetErrorText().isEmpty() ? sql : q.GetErrorText();
    q.Close();
    return ok;
}

bool CatalogTransaction::Begin()
{
    m_error.clear();
    if (!m_connection)
        return false;
    if (!m_connection->m_connected && !m_connection->Open())
        return false;
    if (m_connection->InTransaction() && InPart(m_connection)) {
        // Work of a part that is taken back whole when any of it fails: no savepoint of its own.
        m_owned = false;
        m_inPart = true;
        m_pending = true;
        return true;
    }
    if (m_connection->InTransaction()) {
        // Nested work: a savepoint of its own, named uniquely so that nested savepoints never meet.
        m_savepoint = QStringLiteral("vey_catalog_%1").arg(++g_savepoints);
        if (!Run(QStringLiteral("SAVEPOINT ") + m_savepoint))
            return false;
        m_owned = false;
        m_pending = true;
        return true;
    }
    if (!m_connection->BeginTrans()) {
        m_error = m_connection->m_lastEndError;
        return false;
    }
    m_owned = true;
    m_pending = true;
    if (!HoldLinkTexts(m_connection, m_links, &m_error)) {
        Rollback();
        return false;
    }
    return true;
}

bool CatalogTransaction::Commit()
{
    if (!m_pending)
        return false;
    if (m_inPart) {
        m_pending = false;
        return true;
    }
    if (!m_owned) {
        // The caller's transaction must still hold this work: one aborted or taken back meanwhile does not.
        // Where the driver takes back nothing by itself, a release that went through says so.
        if (!Run(QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint)) {
            Rollback();
            return false;
        }
        QString refused;
        if (!StatementRollback::On(m_connection) || TransactionMark::Intact(m_connection, &refused)) {
            m_pending = false;
            return true;
        }
        if (!refused.isEmpty()) {
            // The server refused the question itself: the savepoint is released already, so there is
            // nothing of its own to go back to, and the refusal's words are the failure's.
            m_pending = false;
            m_error = refused;
            return false;
        }
        Rollback();
        return false;
    }
    m_pending = false;
    if (m_connection->CommitTrans())
        return true;
    // A commit that did not go through leaves nothing behind either.
    if (m_connection->InTransaction())
        m_connection->RollbackTrans();
    return false;
}

bool CatalogTransaction::Rollback()
{
    if (!m_pending)
        return true;
    m_pending = false;
    if (m_inPart) {
        // The part is taken back whole by its owner.
        PartFailed(m_connection);
        return true;
    }
    if (m_owned)
        return m_connection->RollbackTrans();
    // Back to the savepoint, then drop it: the caller's transaction goes on as it was before Begin.
    return Run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_savepoint) &&
           Run(QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
}
