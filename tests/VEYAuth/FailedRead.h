#pragma once
// One statement of the login library failing on the server while the rest of its work goes through: a
// second session holds the given tables locked; every statement of another session that waits behind the
// lock is let through in turn (the next holder queues behind it before the current one lets go, so the
// statement after it waits again), and the first whose text holds the given part, after skip such ones
// let through, is cancelled, as a statement that the server cancels. The tables are free from then on.

#include "db/CSQLConnection.h"
#include "db/SqlStatement.h"
#include "tests/support/TestDb.h"

#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

class FailedRead {
public:
    FailedRead(const QString& database, const QString& tables, const QString& part, int skip = 0)
        : m_database(database), m_tables(tables), m_part(part), m_skip(skip)
    {
        m_watch.SetDSN(TestDb::ConnectionString(database));
        m_holder = Open();
        m_ready = m_holder && Lock(*m_holder) && m_watch.Open();
        if (m_ready)
            m_thread = std::thread([this] { Watch(); });
    }
    ~FailedRead() { Finish(); }
    FailedRead(const FailedRead&) = delete;
    FailedRead& operator=(const FailedRead&) = delete;

    // Ends the watch and frees the tables; true when the statement was seen waiting and was cancelled.
    bool Finish()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        Free(m_holder);
        m_watch.Close();
        return m_ready && m_cancelled;
    }
    QString State() const
    {
        return QStringLiteral("ready %1, let through %2, cancelled %3")
            .arg(QString::number(int(m_ready)), QString::number(m_passed.load()), QString::number(int(m_cancelled.load())));
    }

private:
    std::unique_ptr<CSQLConnection> Open()
    {
        auto c = std::make_unique<CSQLConnection>();
        c->SetDSN(TestDb::ConnectionString(m_database));
        if (!c->Open())
            return {};
        QString pid;
        if (!Sql::Scalar(c.get(), QStringLiteral("SELECT pg_backend_pid()"), pid))
            return {};
        m_ours << pid;
        return c;
    }
    bool Lock(CSQLConnection& c)
    {
        return c.BeginTrans() && Sql::Exec(&c, QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(m_tables));
    }
    static void Free(std::unique_ptr<CSQLConnection>& c)
    {
        if (c) {
            (void)c->RollbackTrans();
            c->Close();
            c.reset();
        }
    }
    // pid and text of a statement of another session waiting for a lock; empty when none.
    QStringList Waiting()
    {
        QString row;
        if (!Sql::Scalar(&m_watch,
                         QStringLiteral("SELECT pid || ' ' || query FROM pg_stat_activity WHERE datname = current_database() "
                                        "AND wait_event_type = 'Lock' AND pid <> ALL ('{%1}'::int[]) LIMIT 1")
                             .arg(m_ours.join(QLatin1Char(','))),
                         row) ||
            row.isEmpty())
            return {};
        return {row.section(QLatin1Char(' '), 0, 0), row.section(QLatin1Char(' '), 1)};
    }
    bool StillWaiting(const QString& pid)
    {
        QString n;
        return Sql::Scalar(&m_watch,
                           QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1 AND wait_event_type = 'Lock'")
                               .arg(pid),
                           n) &&
               n != QLatin1String("0");
    }
    void Watch()
    {
        while (!m_stop) {
            const QStringList waiting = Waiting();
            if (waiting.isEmpty()) {
                QThread::msleep(10);
                continue;
            }
            if (waiting[1].contains(m_part, Qt::CaseInsensitive) && m_skip-- == 0) {
                QString done;
                (void)Sql::Scalar(&m_watch, QStringLiteral("SELECT pg_cancel_backend(%1)").arg(waiting[0]), done);
                for (int i = 0; i < 2000 && StillWaiting(waiting[0]); ++i)
                    QThread::msleep(10);
                m_cancelled = true;
                Free(m_holder);
                return;
            }
            // Let it through: the next holder asks for the tables behind it before the current one lets go.
            std::unique_ptr<CSQLConnection> next = Open();
            if (!next)
                return;
            const QString nextPid = m_ours.last();
            std::atomic<bool> locked{false};
            std::thread t([&] { locked = Lock(*next); });
            for (int i = 0; i < 2000 && !StillWaiting(nextPid); ++i)
                QThread::msleep(10);
            Free(m_holder);
            t.join();
            if (!locked)
                return;
            m_holder = std::move(next);
            ++m_passed;
        }
    }

    QString m_database, m_tables, m_part;
    int m_skip = 0;
    CSQLConnection m_watch;
    std::unique_ptr<CSQLConnection> m_holder;
    QStringList m_ours;
    std::thread m_thread;
    bool m_ready = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_passed{0};
};
