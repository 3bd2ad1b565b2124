#pragma once
// Whether the driver takes back a failing statement of a connection's transaction alone. It does so by
// wrapping each statement in a savepoint of its own, and the program's work relies on it. A connection
// set off before it opens leaves that to its user: a failed statement leaves the transaction aborted
// until the user rolls back to a savepoint of its own or ends the transaction. For a long run that
// takes a savepoint of its own for each unit of work: each statement's savepoint is a subtransaction of
// the run's one transaction, and every later statement of the run pays for the number of them.

class CSQLConnection;

namespace StatementRollback {

// On for every connection until set off; takes effect at the connection's next open.
void SetOff(const CSQLConnection* connection);
[[nodiscard]] bool On(const CSQLConnection* connection);
// The connection's end: it is forgotten.
void Forget(const CSQLConnection* connection);
// The part of the connection string that sets the driver's statement rollback off ("level of rollback on
// errors" nothing; the protocol part is the driver's only way to set it).
const char* OffOption();

} // namespace StatementRollback
