#pragma once
// The mark of a connection's transaction: a setting local to the transaction on the server, set as the
// transaction begins. The server forgets it with the transaction, also when the driver undoes more than
// a failing statement (it takes back a plain failing statement alone, but not one it could not send
// whole, nor a failed ROLLBACK TO SAVEPOINT, which leaves the transaction aborted), and it survives a
// statement that was taken back alone. A transaction that lost its mark has lost work that its
// statements reported done: its commit must not report success.

class CSQLConnection;
class QString;

namespace TransactionMark {

// Sets the mark of the transaction the connection has just begun; false when it could not be set (error,
// when given: the diagnostics of the statement that failed, each record "Stan: ...", "Komunikat: ...").
[[nodiscard]] bool Set(CSQLConnection* connection, QString* error = nullptr);
// Asks the server whether the connection's open transaction still holds its mark: false when it was
// aborted or undone, or cannot be asked. Once false, it stays so until the transaction ends. error, when
// given: the diagnostics of the question when the server refused it; empty when it answered.
[[nodiscard]] bool Intact(CSQLConnection* connection, QString* error = nullptr);
// The statements call this after each failure: inside a transaction the mark is looked at at once, so
// that a caller learns that nothing more of the transaction can be kept (Broken). Not on a connection
// without the driver's statement rollback (StatementRollback.h): there a failure undoes nothing, and the
// user's rollback to a savepoint of its own makes the transaction whole again.
void NoteFailedStatement(CSQLConnection* connection);
// The connection's transaction was found without its mark.
[[nodiscard]] bool Broken(const CSQLConnection* connection);
// The transaction ended: its mark is forgotten.
void Forget(const CSQLConnection* connection);

} // namespace TransactionMark
