#pragma once
// Small statement helpers of the maintenance jobs (rebuild, index and description updates, heading
// initialisation): run a statement, read one number or a column of numbers, and the text of a value for
// an SQL literal. They are the jobs' short names for the database layer's checked calls (SqlStatement.h).

#include <QList>
#include <QString>

class CSQLConnection;

namespace MaintenanceSql {

// Runs a statement without rows; false when it fails (the failure is in the database layer's log).
bool Exec(CSQLConnection* connection, const QString& sql, QString* error = nullptr);
// The first column of the first row as a number; def when there is no row or the query fails.
int Int(CSQLConnection* connection, const QString& sql, int def = 0, bool* ok = nullptr);
// The first column of every row as numbers; false when the query fails.
bool Ints(CSQLConnection* connection, const QString& sql, QList<int>& out);
// A quoted SQL literal of the text.
QString Q(const QString& text);
// The document-type flags of a dictionary row with the flag of the major type set; flags that are not
// nine characters long start again from "100000000".
QString WithTypeFlag(const QString& flags, int major);

} // namespace MaintenanceSql
