#pragma once
// Small statement helpers of the authority windows: a text as an SQL literal, a statement run for its
// effect, and the integers or pairs a query yields.

#include <QList>
#include <QPair>
#include <QString>

class CSQLConnection;

namespace AuthoritySql {

// 'text' with every apostrophe doubled.
QString Lit(const QString& text);
// Runs a statement; false (and the driver's text in error) when it fails.
bool Exec(CSQLConnection* connection, const QString& sql, QString* error = nullptr);
// The first column of every row as integers.
bool Ints(CSQLConnection* connection, const QString& sql, QList<int>& out, QString* error = nullptr);
// The first column as integer and the second as text, of every row.
bool IntTexts(CSQLConnection* connection, const QString& sql, QList<QPair<int, QString>>& out,
              QString* error = nullptr);

} // namespace AuthoritySql
