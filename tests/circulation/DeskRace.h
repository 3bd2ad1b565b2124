#pragma once
// Two desks made to meet inside their transactions: each desk runs its step on its own connection and
// thread while a third session holds a row lock, which it lets go only once both desks are seen
// waiting for it. So both have passed every check made before their transaction, and what stops the
// second desk is the guard inside it.

#include "circulation/CCzyt.h"
#include "tests/support/RowMeeting.h"

#include <QStringList>
#include <QThread>
#include <functional>
#include <thread>

namespace DeskRace {

using LockWait::AllWaiting;
using LockWait::BackendPid;
using RowMeeting::Meet;
using RowMeeting::Outcome;
using RowMeeting::RunInTurn;
using RowMeeting::RunOn;

// The same with each desk's reader account on its connection.
inline Outcome Run(const QString& connectionString, const QString& lockQuery,
                   const std::function<int(CCzyt&, int)>& step)
{
    return RunOn(connectionString, lockQuery, [&](CSQLConnection& connection, int n) {
        CCzyt desk(&connection);
        return step(desk, n);
    });
}

} // namespace DeskRace
