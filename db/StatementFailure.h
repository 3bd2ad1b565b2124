#pragma once
// What the layer does with a statement the server refused, whichever way it was sent: the failure's state
// is noted for the connection's transaction (RunOnceMore), a lost link marks the connection and is told to
// the user once (unless the connection's owner tells it, LinkLossReport), and the transaction's mark is
// looked at (TransactionMark).

#include "OdbcCalls.h"

class CSQLConnection;

namespace StatementFailure {

// records: the failed statement's diagnostics. True when this statement was the first to meet the lost
// link of the connection (the user was then told, or the owner will tell).
bool Note(CSQLConnection* connection, const QList<Odbc::DiagRecord>& records);

} // namespace StatementFailure
