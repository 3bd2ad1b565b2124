#pragma once
// Sessions made to meet at a lock: the server process of a connection, and the wait until given
// sessions are all seen waiting for a lock in pg_stat_activity.

#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "db/SqlStatement.h"
#include "tests/support/TestDb.h"

#include <QStringList>
#include <QThread>

namespace LockWait {

inline QString BackendPid(CSQLConnection& c)
{
    CSQLQuery q;
    q.SetConnection(&c);
    QString pid;
    return q.ExecScalarString(pid, QStringLiteral("SELECT pg_backend_pid()")) ? pid : QString();
}

// True once all the sessions wait for a lock (about ten seconds at most).
inline bool AllWaiting(const QStringList& pids)
{
    const QString sql = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND pid IN (%1)")
                            .arg(pids.join(QLatin1Char(',')));
    for (int i = 0; i < 200; ++i) {
        if (TestDb::AdminScalar(sql) == QString::number(pids.size()))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// A second session of the database holding tables locked (ACCESS EXCLUSIVE) until Release or its end:
// with a lock_timeout set on the session under test (RefuseAfter), a statement of that session on one of
// the tables fails as a single statement does, the link staying up.
class Holder {
public:
    Holder(const QString& database, const QString& tables)
    {
        m_conn.SetDSN(TestDb::ConnectionString(database));
        m_ok = m_conn.Open() && m_conn.BeginTrans() &&
               Sql::Exec(&m_conn, QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(tables));
    }
    ~Holder() { Release(); }
    bool ok() const { return m_ok; }
    void Release()
    {
        if (m_conn.IsConnected()) {
            (void)m_conn.RollbackTrans();
            m_conn.Close();
        }
    }
    // The session under test gives up waiting for a lock after a short while.
    static bool RefuseAfter(CSQLConnection* tested, int ms = 300)
    {
        return Sql::Exec(tested, QStringLiteral("SET lock_timeout = '%1ms'").arg(ms));
    }

private:
    CSQLConnection m_conn;
    bool m_ok = false;
};

} // namespace LockWait
