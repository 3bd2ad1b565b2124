#pragma once
// The texts of the index lists kept beside the links (WYST_SZUK) are derived data: the rows of each list
// paired with the descriptions as the list's views pair them, lower-cased as the database's collation
// lower-cases. Written anew where they may not hold: after a restore (the archive may come from a database
// of another collation, or carry none).

class CSQLConnection;
class QString;

namespace LinkTexts {

// Writes every kept text again from the views, in one statement; true as well when the database keeps
// none.
bool Refill(CSQLConnection* connection, QString* error = nullptr);

} // namespace LinkTexts
