#pragma once
// A fresh main database with a few dictionary rows of known numbers, for the catalogue tests.

#include "db/AppContext.h"
#include "tests/support/TestDb.h"

#include <QtTest>

namespace CatalogTestDb {

// HASLA_OS 1..3, SLOWA_KL 1..3 and SERIA 1; new rows get numbers from 100 on.
inline bool AddDictionaries(TestDb::Fresh& db)
{
    return db.exec(
        "INSERT INTO HASLA_OS (HOS_ID, HOS_FLAGA, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_TYP_DOK, HOS_ICON) VALUES "
        "(1, 'F', 'F', '', 'Mickiewicz, Adam', '100000000', 2), (2, 'F', 'F', '', 'Kowalski, Jan', '100000000', 2), "
        "(3, 'F', 'F', '', 'Chopin, Fryderyk', '100000000', 2);"
        "INSERT INTO SLOWA_KL (SKL_ID, SKL_KATAL, SKL_TEMAT, SKL_DODAT, SKL_TEKST, SKL_TYP_DOK, SKL_ODSYLACZ, SKL_ICON) "
        "VALUES (1, 'F', 'Poezja polska', '', 'Poezja polska', '100000000', 0, 0), "
        "(2, 'F', 'Historia - Polska - 19 w.', '', 'Historia - Polska - 19 w.', '100000000', 0, 0), "
        "(3, 'F', 'Muzyka fortepianowa', '', 'Muzyka fortepianowa', '100000000', 0, 0);"
        "INSERT INTO SERIA (SER_ID, SER_DODAT, SER_TEKST, SER_TYP_DOK, SER_ICON) VALUES "
        "(1, '', 'Biblioteka Narodowa', '100000000', 0);"
        "SELECT setval(pg_get_serial_sequence('hasla_os', 'hos_id'), 100);"
        "SELECT setval(pg_get_serial_sequence('slowa_kl', 'skl_id'), 100);"
        "SELECT setval(pg_get_serial_sequence('seria', 'ser_id'), 100);");
}

} // namespace CatalogTestDb
