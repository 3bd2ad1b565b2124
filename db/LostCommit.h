#pragma once
// A commit whose answer never came: the link to the server died while the server had the COMMIT, so the
// work may be stored or not. The connection is made again and the server is asked which: the lending
// desk asks for the change it made, the bank's import for the transaction by its id.

#include <QString>

#include <functional>

class CSQLConnection;

namespace LostCommit {

enum class Outcome { Stored, NotStored, Unknown };

// Connects again (through reconnect; empty: the connection is closed and opened as it is set up) and
// runs storedSql: a row "1" tells the work was stored, no row that it was not, a row "0" that the server
// has not decided yet (the session that sent the COMMIT is still ending), so the question is asked again
// for a few seconds. Unknown when the link cannot be made again or the question gets no answer.
Outcome Look(CSQLConnection* connection, const QString& storedSql, const std::function<bool(CSQLConnection*)>& reconnect = {});

// The id of the connection's running transaction, read inside it before its COMMIT; empty when it
// cannot be read.
QString TransactionId(CSQLConnection* connection);

// storedSql (for Look) of the transaction with that id.
QString CommittedSql(const QString& transactionId);

} // namespace LostCommit
