#pragma once
// Two sessions made to meet inside their transactions: each session runs its step on its own connection
// and thread while a third session holds a row lock, which it lets go only once both are seen waiting
// for it. So both have passed every check made before their transaction, and what stops the second one
// is the guard inside it.

#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestDb.h"

#include <QStringList>
#include <QThread>
#include <functional>
#include <thread>

namespace RowMeeting {

using LockWait::AllWaiting;
using LockWait::BackendPid;

struct Outcome {
    bool met = false;  // both sessions were seen waiting for the held row
    int succeeded = 0; // sum of the two steps' results
};

// lockQuery: a SELECT ... FOR UPDATE of the row both sessions need. step: one session's work (0 or 1) on
// that session's connection. inTurn: session 0 is seen waiting for the held row before session 1 starts, so
// session 0 has the row first once it is let go and session 1 meets what session 0 committed. prepare,
// when given, runs on each session's connection before the row is held.
inline Outcome Meet(const QString& connectionString, const QString& lockQuery,
                    const std::function<int(CSQLConnection&, int)>& step, bool inTurn,
                    const std::function<void(CSQLConnection&, int)>& prepare = {})
{
    Outcome o;
    CSQLConnection desk[2], holder;
    for (CSQLConnection* c : {&desk[0], &desk[1], &holder}) {
        c->SetDSN(connectionString);
        if (!c->Open())
            return o;
    }
    if (prepare) {
        prepare(desk[0], 0);
        prepare(desk[1], 1);
    }
    const QStringList pids{BackendPid(desk[0]), BackendPid(desk[1])};
    CSQLQuery lock;
    lock.SetConnection(&holder);
    lock.SetCursorType(SQL_CURSOR_FORWARD_ONLY);
    QString row;
    if (!holder.BeginTrans() || !lock.ExecScalarString(row, lockQuery) || row.isEmpty())
        return o;
    int result[2] = {0, 0};
    {
        std::thread t0([&] { result[0] = step(desk[0], 0); });
        const bool first = !inTurn || AllWaiting({pids[0]});
        std::thread t1([&] { result[1] = step(desk[1], 1); });
        o.met = first && AllWaiting(pids);
        lock.Close();
        holder.RollbackTrans();
        t0.join();
        t1.join();
    }
    o.succeeded = result[0] + result[1];
    for (CSQLConnection* c : {&desk[0], &desk[1], &holder})
        c->Close();
    return o;
}

// Both sessions at once, in no set order.
inline Outcome RunOn(const QString& connectionString, const QString& lockQuery,
                     const std::function<int(CSQLConnection&, int)>& step)
{
    return Meet(connectionString, lockQuery, step, false);
}

// The sessions in turn: session 0 first.
inline Outcome RunInTurn(const QString& connectionString, const QString& lockQuery,
                         const std::function<int(CSQLConnection&, int)>& step,
                         const std::function<void(CSQLConnection&, int)>& prepare = {})
{
    return Meet(connectionString, lockQuery, step, true, prepare);
}

} // namespace RowMeeting
