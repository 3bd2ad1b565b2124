#pragma once
// Where the statement procedures may take descriptions from, and the conditions the program hands
// them. The tables and views come from a fixed list; conditions are written here, from typed parts,
// with every text value quoted. The procedures check both again on the server.

#include <QString>

namespace StatementSource {

// True for the tables and views of the list (letter case ignored).
bool IsAllowedTable(const QString& table);

// "(COLUMN = n)".
QString Equals(const QString& column, int value);
// "(COLUMN = 'text')" with the text quoted.
QString EqualsText(const QString& column, const QString& text);
// "(COLUMN LIKE 'prefix%')" with the prefix quoted and its own wildcards escaped.
QString StartsWith(const QString& column, const QString& prefix);
// The document-type part of a contents condition: " AND (OPIS_TYP::text LIKE 'd_' OR ...)" for every digit d
// of the nine-digit word that is 1, from the leftmost (9) to the rightmost (1).
QString TypeCondition(int docTypeWord);
// "a AND b"; an empty side is left out.
QString And(const QString& a, const QString& b);

} // namespace StatementSource
