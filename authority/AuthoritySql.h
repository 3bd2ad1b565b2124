#pragma once
// Small statement helpers of the authority windows: a text as an SQL literal, a list of ids for IN, a
// statement run for its effect, the integers or pairs a query yields, a failure written to the log, and
// a record text cut into its fields.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class CSQLConnection;

namespace AuthoritySql {

// 'text' with every apostrophe doubled.
QString Lit(const QString& text);
// "(1,2,3)": the ids as a list for IN.
QString IdList(const QList<int>& ids);
// Runs a statement; false (and the driver's text in error) when it fails.
[[nodiscard]] bool Exec(CSQLConnection* connection, const QString& sql, QString* error = nullptr);
// The first column of every row as integers.
[[nodiscard]] bool Ints(CSQLConnection* connection, const QString& sql, QList<int>& out, QString* error = nullptr);
// The first column as integer and the second as text, of every row.
[[nodiscard]] bool IntTexts(CSQLConnection* connection, const QString& sql, QList<QPair<int, QString>>& out,
                            QString* error = nullptr);

// Writes a failed step to the program's log as "who: message : error", the message's line breaks as
// spaces; nothing when error is empty.
void LogFailure(const QString& who, const QString& message, const QString& error);
// The fields of a record text, each with its CR LF (the last one may end with the text).
QStringList RecordFields(const QString& text);

} // namespace AuthoritySql
