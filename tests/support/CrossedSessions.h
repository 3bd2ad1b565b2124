#pragma once
// Sessions that cross a save on purpose.
//
// DeadlockCross: a second session that crosses a save into a deadlock which the server breaks by
// cancelling the save. It holds a row the save will wait for; once the save is seen waiting it asks for
// a row the save holds, with a long deadlock_timeout of its own so that the save is the one cancelled,
// and commits. Meanwhile the pause before the save's second run lasts until that commit, so that the
// second run never meets the session still waiting for its row, however loaded the machine is.
//
// ChangedWhileWaiting: another workstation's save of a row, committed while the work under test waits
// for that row.
//
// LinkTextsHeld: a job of many links holding the table of the kept search texts, and what a session
// waiting behind it holds.

#include "db/RunOnceMore.h"
#include "db/SqlStatement.h"
#include "tests/support/LockWait.h"

#include <QThread>

#include <atomic>
#include <thread>

class DeadlockCross {
public:
    DeadlockCross(const QString& dsn, CSQLConnection& saving, const QString& holdSql, const QString& crossSql)
    {
        m_other.SetDSN(dsn);
        const QString pid = LockWait::BackendPid(saving);
        m_ready = !pid.isEmpty() && m_other.Open() && Sql::Exec(&m_other, QStringLiteral("SET deadlock_timeout = '20s'")) &&
                  m_other.BeginTrans() && Sql::Exec(&m_other, holdSql);
        if (!m_ready)
            return;
        m_thread = std::thread([this, pid, crossSql] {
            m_met = LockWait::AllWaiting({pid});
            m_ended = Sql::Exec(&m_other, crossSql) && m_other.CommitTrans();
        });
        TransactionFailure::SetPauseBeforeRunningAgain([this] {
            ++m_paused;
            for (int i = 0; i < 600 && !m_ended; ++i)
                QThread::msleep(50);
        });
    }
    ~DeadlockCross() { Finish(); }
    DeadlockCross(const DeadlockCross&) = delete;
    DeadlockCross& operator=(const DeadlockCross&) = delete;

    // Waits for the session's end. True when the save was seen waiting, the session committed, and the
    // save paused once before a second run.
    bool Finish()
    {
        TransactionFailure::SetPauseBeforeRunningAgain({});
        if (m_thread.joinable())
            m_thread.join();
        if (m_other.InTransaction())
            m_other.RollbackTrans();
        m_other.Close();
        return m_ready && m_met && m_ended && m_paused == 1;
    }
    QString State() const
    {
        return QStringLiteral("ready %1, save seen waiting %2, other committed %3, pauses %4")
            .arg(QString::number(int(m_ready)), QString::number(int(m_met.load())), QString::number(int(m_ended.load())),
                 QString::number(m_paused.load()));
    }

private:
    CSQLConnection m_other;
    std::thread m_thread;
    bool m_ready = false;
    std::atomic<bool> m_met{false};
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_paused{0};
};

// Runs work (given a connection of its own) on a thread while another session has changed rows (changeSql)
// and not yet committed; that session commits once the work is seen waiting for its rows. True when the
// work was seen waiting and the change committed.
template <typename Work>
bool ChangedWhileWaiting(const QString& dsn, const QString& changeSql, Work work)
{
    CSQLConnection other, worker;
    other.SetDSN(dsn);
    worker.SetDSN(dsn);
    if (!other.Open() || !worker.Open() || !other.BeginTrans() || !Sql::Exec(&other, changeSql))
        return false;
    const QString pid = LockWait::BackendPid(worker);
    std::thread t([&worker, &work] { work(&worker); });
    const bool met = !pid.isEmpty() && LockWait::AllWaiting({pid});
    const bool committed = other.CommitTrans();
    t.join();
    other.Close();
    worker.Close();
    return met && committed;
}

namespace LinkTextsHeld {

// Runs work on a thread while a job of many links on a connection of its own holds the kept texts'
// table; once the session pid is seen waiting, what it holds: "transaction ids/waits for the table"
// ("0/1": it waits for the table before it has written anything). Empty when it was never seen waiting.
template <typename Work>
QString WhileHeld(const QString& dsn, const QString& pid, Work work)
{
    CSQLConnection job;
    job.SetDSN(dsn);
    // The table's number, for pg_locks read through the administrator's database.
    QString table;
    if (!job.Open() || !Sql::Scalar(&job, QStringLiteral("SELECT 'wyst_szuk'::regclass::oid"), table) || !job.BeginTrans() ||
        !Sql::Exec(&job, QStringLiteral("LOCK TABLE wyst_szuk IN SHARE ROW EXCLUSIVE MODE")))
        return QStringLiteral("no job");
    std::thread t(work);
    QString held;
    if (LockWait::AllWaiting({pid}))
        held = TestDb::AdminScalar(
            QStringLiteral("SELECT count(*) FILTER (WHERE locktype = 'transactionid') || '/' || count(*) FILTER (WHERE NOT "
                           "granted AND relation = %2) FROM pg_locks WHERE pid = %1")
                .arg(pid, table));
    const bool ended = job.CommitTrans();
    t.join();
    job.Close();
    return ended ? held : QStringLiteral("job not ended");
}

} // namespace LinkTextsHeld
