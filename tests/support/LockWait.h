#pragma once
// Sessions made to meet at a lock: the server process of a connection, and the wait until given
// sessions are all seen waiting for a lock in pg_stat_activity.

#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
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

} // namespace LockWait
