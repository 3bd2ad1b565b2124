#pragma once
// Connections whose owner tells the user of a lost link itself, with what it means for its work: a
// statement that meets the lost link on such a connection shows no warning of its own.

class CSQLConnection;

namespace LinkLossReport {

// Marks the connection (on) or takes the mark away (off); a connection is marked for as long as it lives.
void OwnerReports(const CSQLConnection* connection, bool on);
bool ByOwner(const CSQLConnection* connection);

} // namespace LinkLossReport
