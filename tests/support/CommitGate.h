#pragma once
// A gate before the commit of every transaction that changes a chosen table: a deferred constraint trigger
// waits there until the gate opens. So a command of the program can be held with all its statements run
// and nothing committed, whichever command it is, while another workstation does its own work; the test
// then sees whether that workstation waits for the held one.

#include "db/CSQLConnection.h"
#include "db/SqlStatement.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestDb.h"

#include <QThread>

#include <chrono>
#include <functional>
#include <future>

class CommitGate {
public:
    // events: "INSERT", "UPDATE OR DELETE"... on table, in the database of db.
    CommitGate(TestDb::Fresh& db, const QString& table, const QString& events) : m_db(db), m_table(table)
    {
        m_holder.SetDSN(db.connectionString());
        m_ok = db.exec(QStringLiteral("CREATE OR REPLACE FUNCTION test_commit_gate() RETURNS trigger LANGUAGE plpgsql AS "
                                      "$$BEGIN PERFORM pg_advisory_xact_lock_shared(160160); RETURN NULL; END$$;"
                                      "CREATE CONSTRAINT TRIGGER test_commit_gate AFTER %1 ON %2 DEFERRABLE INITIALLY DEFERRED "
                                      "FOR EACH ROW EXECUTE FUNCTION test_commit_gate()")
                           .arg(events, table)) &&
               m_holder.Open() && Sql::Exec(&m_holder, QStringLiteral("SELECT pg_advisory_lock(160160)"));
    }
    ~CommitGate()
    {
        Open();
        m_db.exec(QStringLiteral("DROP TRIGGER IF EXISTS test_commit_gate ON %1").arg(m_table));
    }
    CommitGate(const CommitGate&) = delete;
    CommitGate& operator=(const CommitGate&) = delete;
    bool ok() const { return m_ok; }
    // The transactions held at the gate commit.
    void Open()
    {
        if (m_holder.IsConnected())
            m_holder.Close();
    }

    // True once the work has ended or its session (pid) is seen waiting for a lock (ten seconds at most).
    template <typename T>
    static bool EndedOrWaiting(std::future<T>& work, const QString& pid)
    {
        const QString sql =
            QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND pid = %1").arg(pid);
        for (int i = 0; i < 200; ++i) {
            if (work.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready || TestDb::AdminScalar(sql) == QLatin1String("1"))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // The two workstations in turn: first runs until it is held at a gate on table (events), its session
    // (firstPid) seen waiting there; then second until it ends or waits for a lock (secondPid); then the gate
    // opens. The empty text when both were seen so and both answered true, else what went otherwise.
    static QString InTurn(TestDb::Fresh& db, const QString& table, const QString& events, const std::function<bool()>& first,
                          const QString& firstPid, const std::function<bool()>& second, const QString& secondPid)
    {
        CommitGate gate(db, table, events);
        if (!gate.ok())
            return QStringLiteral("no gate");
        std::future<bool> one = std::async(std::launch::async, first);
        const bool held = LockWait::AllWaiting({firstPid});
        std::future<bool> two = std::async(std::launch::async, second);
        const bool met = EndedOrWaiting(two, secondPid);
        gate.Open();
        const bool done[2] = {one.get(), two.get()};
        if (held && met && done[0] && done[1])
            return QString();
        return QStringLiteral("first held %1, second met %2, first done %3, second done %4")
            .arg(QString::number(int(held)), QString::number(int(met)), QString::number(int(done[0])), QString::number(int(done[1])));
    }

private:
    TestDb::Fresh& m_db;
    QString m_table;
    CSQLConnection m_holder;
    bool m_ok = false;
};
