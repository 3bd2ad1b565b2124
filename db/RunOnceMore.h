#pragma once
// A save that is one whole transaction of its own on a connection, run once more when the server
// cancelled it as a deadlock or a serialization failure (another workstation's work crossed it): the
// librarian sees only what the run that counts shows.

#include "CSQLConnection.h"
#include "HeldMessageBoxes.h"

#include <QString>

namespace TransactionFailure {

// The statement layer notes the SQLSTATE of every statement or commit that fails on a connection; a
// statement refused only because its transaction had failed before keeps the first cause.
void Note(const CSQLConnection* connection, const QString& state);
QString Last(const CSQLConnection* connection);
void Forget(const CSQLConnection* connection);
// The last failure was a deadlock (40P01) or a serialization failure (40001).
bool MayPassAgain(const CSQLConnection* connection);

} // namespace TransactionFailure

// work() runs the whole transaction and returns its result; the first run's plain message boxes are
// held back and dropped when it is run again. A connection already inside a transaction (the work is
// part of a larger one) runs it once, as it is.
template <typename Work>
auto RunOnceMore(CSQLConnection* connection, Work work) -> decltype(work())
{
    if (!connection || connection->InTransaction())
        return work();
    {
        HeldMessageBoxes held;
        TransactionFailure::Forget(connection);
        auto result = work();
        if (!TransactionFailure::MayPassAgain(connection))
            return result;
        held.Discard();
    }
    TransactionFailure::Forget(connection);
    return work();
}
