#pragma once
// A save that is one whole transaction of its own on a connection, run once more when the server
// cancelled it as a deadlock or a serialization failure (another workstation's work crossed it): the
// librarian sees only what the run that counts shows.

#include "CSQLConnection.h"
#include "HeldMessageBoxes.h"

#include <QString>
#include <functional>

namespace TransactionFailure {

// The statement layer notes the SQLSTATE of every statement or commit that fails on a connection; a
// statement refused only because its transaction had failed before keeps the first cause.
void Note(const CSQLConnection* connection, const QString& state);
QString Last(const CSQLConnection* connection);
void Forget(const CSQLConnection* connection);
// The last failure was a deadlock (40P01) or a serialization failure (40001).
bool MayPassAgain(const CSQLConnection* connection);

// The wait before the second run: a short random time (kShortestPause..kLongestPause ms), so that the
// other workstation's work, which the server let go on, takes the rows it was waiting for before the
// second run asks for them again.
constexpr int kShortestPause = 50;
constexpr int kLongestPause = 300;
int PauseLength();
void PauseBeforeRunningAgain();
// Tests replace the wait (an empty function puts the random wait back).
void SetPauseBeforeRunningAgain(std::function<void()> pause);

} // namespace TransactionFailure

// work() runs the whole transaction and returns its result; failed(result) tells a run that did not go
// through. A failed run that the server cancelled is run once more after a short wait; the first run's
// plain message boxes are held back and dropped when it is run again. A connection already inside a
// transaction (the work is part of a larger one) runs it once, as it is: the one that opened the
// transaction runs the whole of it again.
template <typename Work, typename Failed>
auto RunOnceMore(CSQLConnection* connection, Work work, Failed failed) -> decltype(work())
{
    if (!connection || connection->InTransaction())
        return work();
    {
        HeldMessageBoxes held;
        TransactionFailure::Forget(connection);
        auto result = work();
        if (!failed(result) || !TransactionFailure::MayPassAgain(connection))
            return result;
        held.Discard();
    }
    TransactionFailure::Forget(connection);
    TransactionFailure::PauseBeforeRunningAgain();
    return work();
}

// The same for work whose result is false (or 0) when it did not go through.
template <typename Work>
auto RunOnceMore(CSQLConnection* connection, Work work) -> decltype(work())
{
    return RunOnceMore(connection, work, [](const auto& result) { return !result; });
}
