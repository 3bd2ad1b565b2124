/*
 * Load sends one batch of statements that fills the description table, the index tables and the
 * tables that link them. The ids are fixed and each table has its own range: descriptions from 1,
 * headings from 101, titles from 201, then 301, 401 and 501 for series, subject headings and
 * classification numbers. The link rows name these ids, so changing one means changing its links
 * too. Several texts share the stem "Kowa", so a search that matches too loosely finds more than
 * it should.
 */
#pragma once
// A small catalogue for the free-text search and the description list tests: six descriptions with
// their formal headings, titles, series, subject headings (with a rejected form) and classification
// numbers, publication years and record texts with characters that LIKE treats specially.

#include "tests/support/TestDb.h"

namespace FreeSearchFixture {

// The result is what exec reports for the whole batch. Call it once per database, because a second
// call would insert the same ids again.
inline bool Load(TestDb::Fresh& db)
{
    // setval puts the OPIS sequence at 100, so a description added later without an id gets 101
    // and not one of the six. '100% Kowal' stands beside '1000 lat' because an unescaped % in the
    // term "100%" would find both. Heading 110 shares group 101 with heading 101 but has no link
    // row of its own.
    return db.exec(QStringLiteral(
        "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_RWYD, OPIS_DANE) VALUES "
        " (1, 11, 'Pan Tadeusz', 'Mickiewicz, Adam', '1834', '245  aPan Tadeusz\r\n520  aCała prawda o szlachcie\r\n'),"
        " (2, 11, 'Lalka', 'Prus, Bolesław', '1890', '245  aLalka\r\n'),"
        " (3, 21, 'Kolędy', 'Anonim', '1999', '245  aKolędy\r\n'),"
        " (4, 11, 'Kowalski w szkole', 'Kowalski, Jan', '2005', '245  aKowalski w szkole\r\n520  aŻółw i ŁOŚ\r\n'),"
        " (5, 71, 'Kowadło', 'Kowalewski, Jan', '2010', '245  aKowadło\r\n520  a50%_rabatu\r\n'),"
        " (6, 11, 'Dom O''Brien', 'O''Brien, Pat', '2001', '245  aDom O''Brien\r\n');"
        "SELECT setval(pg_get_serial_sequence('opis', 'opis_id'), 100);"
        "INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_KATAL, HOS_TEKST, HOS_TYP_DOK) VALUES "
        " (101, 101, 'T', 'Mickiewicz, Adam', '100000001'), (102, 102, 'T', 'Prus, Bolesław', '100000001'),"
        " (103, 103, 'T', 'Kowalski, Jan', '100000001'), (104, 104, 'T', 'Kowalewski, Jan', '101000000'),"
        " (105, 105, 'T', 'Kowal, Piotr', '100000001'), (106, 106, 'T', 'O''Brien, Pat', '100000001'),"
        " (107, 107, 'T', '100% Kowal', '101000000'), (108, 108, 'T', '1000 lat', '100000010'),"
        " (109, 109, 'T', 'Anonim', '100000010'), (110, 101, 'T', 'Mickiewicz, A.', '100000001');"
        "INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) VALUES "
        " (101, 1, 101), (102, 2, 102), (103, 4, 103), (104, 5, 104), (107, 5, 107), (108, 3, 108), (109, 3, 109),"
        " (106, 6, 106);"
        "INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_TEKST, KTYT_TYP_DOK) VALUES "
        " (201, 'Pan Tadeusz', '100000001'), (202, 'Lalka', '100000001'), (203, 'Kolędy', '100000010'),"
        " (204, 'Kowalski w szkole', '100000001'), (205, 'Kowadło', '101000000'), (206, 'Dom O''Brien', '100000001');"
        "INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) VALUES (201, 1), (202, 2), (203, 3), (204, 4), (205, 5), (206, 6);"
        "INSERT INTO SERIA (SER_ID, SER_TEKST, SER_TYP_DOK) VALUES (301, 'Biblioteka Narodowa', '100000001');"
        "INSERT INTO WYST_SER (WST_SER_ID, WST_OPIS_ID) VALUES (301, 1), (301, 2);"
        "INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_KATAL, SKL_TEKST, SKL_TYP_DOK, SKL_ODSYLACZ) VALUES "
        " (401, 401, 'T', 'Epopeja', '100000001', 1), (402, 401, 'T', 'Poemat epicki', '100000001', 0);"
        "INSERT INTO WYST_SKL (WST_SKL_ID, WST_OPIS_ID) VALUES (401, 1);"
        "INSERT INTO KAT_UKD (KUKD_ID, KUKD_TEKST, KUKD_TYP_DOK) VALUES (501, '821.162.1', '100000001');"
        "INSERT INTO WYST_UKD (WST_KUKD_ID, WST_OPIS_ID) VALUES (501, 1), (501, 2);"));
}

} // namespace FreeSearchFixture
