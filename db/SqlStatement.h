#pragma once
// One statement on a connection, run and read in one call: a statement without rows, one value, the rows
// of a query, and the quoted literal of a text. Each call runs through a cursor of its own (CSQLQuery), so
// a failure is logged to vey.log like any other failed statement; the result says whether the statement
// ran and must be looked at. A failure's diagnostics text comes back through `error` when asked for.
//
// A value that does not come (failed statement, no row, NULL) leaves `out` as it was: set the default
// before the call.

#include <QList>
#include <QString>
#include <QStringList>

class CSQLConnection;

namespace Sql {

// A statement without rows (or whose rows are not read); true when it ran.
[[nodiscard]] bool Exec(CSQLConnection* connection, const QString& sql, QString* error = nullptr);

// The first column of the first row. noRow, when given, tells whether the query gave no row at all.
[[nodiscard]] bool Scalar(CSQLConnection* connection, const QString& sql, QString& out, bool* noRow = nullptr,
                          QString* error = nullptr);
[[nodiscard]] bool ScalarInt(CSQLConnection* connection, const QString& sql, int& out, bool* noRow = nullptr,
                             QString* error = nullptr);

// Every row, each column as text (NULL as an empty text), appended to out. A read that fails after
// some blocks is a failure too: what came is then in out, but it is not the whole result.
[[nodiscard]] bool Rows(CSQLConnection* connection, const QString& sql, QList<QStringList>& out,
                        QString* error = nullptr);
// The first column of every row as a number, appended to out.
[[nodiscard]] bool Ints(CSQLConnection* connection, const QString& sql, QList<int>& out, QString* error = nullptr);

// The server's own words of a failure's diagnostics text (its "Komunikat" lines), for the user; a text
// without such lines as it is, and "błąd serwera bazy danych" for none.
[[nodiscard]] QString ServerReason(const QString& diagnostics);

// Tells the user that what (named in the genitive: "listy wypożyczeń") could not be read from the
// database, with the server's reason when there is one: "Nie udało się odczytać listy wypożyczeń."
void TellReadFailure(const QString& what, const QString& error = QString());

// The text as an SQL string literal: between apostrophes, each apostrophe doubled. LIKE wildcards are
// left as they are (the literal means the text itself with "=", not with LIKE).
[[nodiscard]] QString QuoteLiteral(const QString& text);

} // namespace Sql
