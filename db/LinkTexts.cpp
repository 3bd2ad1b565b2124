/*
 * Rebuilds the kept texts in a single DO block, so an error in one of the five lists undoes the
 * deletion too.
 */
#include "LinkTexts.h"

#include "SqlStatement.h"

#include <QString>

namespace LinkTexts {

bool Refill(CSQLConnection* connection, QString* error)
{
    // The lock precedes the DELETE so that no other session writes between emptying and refilling.
    // For r = 'a' the loop joins o_a with o_ar.
    return Sql::Exec(connection,
                     QStringLiteral(
                         "DO $$DECLARE r text; BEGIN "
                         "IF to_regclass('wyst_szuk') IS NULL THEN RETURN; END IF; "
                         "LOCK TABLE wyst_szuk IN SHARE ROW EXCLUSIVE MODE; "
                         "DELETE FROM wyst_szuk; "
                         "FOREACH r IN ARRAY ARRAY['a', 't', 's', 'p', 'u'] LOOP "
                         "EXECUTE format('INSERT INTO wyst_szuk (szk_rodzaj, szk_klucz, szk_opis_id, szk_tekst) "
                         "SELECT %L, a.id, b.id2, lower(a.txt::text) FROM %I a JOIN %I b ON b.id = a.id', r, 'o_' || r, 'o_' || r || 'r'); "
                         "END LOOP; END$$"),
                     error);
}

} // namespace LinkTexts
