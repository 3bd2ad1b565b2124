-- Rows that an old database may hold and that the keys and unique indexes of later versions refuse.
-- Run after vey2000_at_100.sql.

-- An inventory number entered twice in the main book.
INSERT INTO ZASOB (ZAS_ID, ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZKS_DATA_WPS, ZKS_R_CENY, ZKS_SYGNAT)
OVERRIDING SYSTEM VALUE VALUES (3, 0, 2, 1, 2, '2002-01-10', 0, 'II');
-- A copy whose inventory book was deleted.
INSERT INTO ZASOB (ZAS_ID, ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZKS_DATA_WPS, ZKS_R_CENY)
OVERRIDING SYSTEM VALUE VALUES (4, 0, 3, 7, 1, '2002-01-10', 0);
-- Loans of a reader and of a copy that are gone.
INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (99, 1, '2001-03-01', '2001-03-15');
INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (2, 98, '2001-10-01', '2001-10-15');
-- One stocktaking row stored twice.
INSERT INTO SKONTRUM_INFO (SKI_ID, SKI_DATA_START, SKI_STATUS) OVERRIDING SYSTEM VALUE VALUES (1, '2000-06-01', 0);
INSERT INTO SKONTRUM (SK_ID, SK_SKI_ID, SK_ZAS_ID, SK_UB) OVERRIDING SYSTEM VALUE VALUES (1, 1, 1, 1), (1, 1, 2, 1);
-- A stocktaking stored without its list of books.
INSERT INTO SKONTRUM_INFO (SKI_ID, SKI_DATA_START, SKI_KSINW_LISTA, SKI_STATUS) OVERRIDING SYSTEM VALUE VALUES
    (2, '2000-09-01', NULL, 0);
-- Names of the dictionaries stored twice in another letter case.
INSERT INTO RODZ_KS (RKS_ID, RKS_NUM, RKS_TEKST) OVERRIDING SYSTEM VALUE VALUES (3, 3, 'lektury');
INSERT INTO KSIEGA_INW (KSINW_ID, KSINW_NUM, KSINW_WYR_LIT, KSINW_NAZWA, KSINW_OST_UB, KSINW_WRT_UB)
OVERRIDING SYSTEM VALUE VALUES (2, 2, 'B', 'główna', 0, 0);
INSERT INTO RODZ_UB (RUB_ID, RUB_NUM, RUB_TEKST) OVERRIDING SYSTEM VALUE VALUES (4, 4, 'zagubienie');
INSERT INTO SPOS_NAB (SPN_ID, SPN_NUM, SPN_TEKST) OVERRIDING SYSTEM VALUE VALUES (3, 3, 'ZAKUP');
-- A personal heading that begins with a national letter stored twice, each with a description.
INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_DODAT, HOS_TEKST, HOS_TYP_DOK) OVERRIDING SYSTEM VALUE VALUES
    (5, 5, '', 'Żeromski Stefan', '11000000'),
    (6, 6, '', 'Żeromski Stefan', '11000000');
INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) VALUES (5, 2, 5), (6, 3, 6);
-- Two active readers of one name in one class.
INSERT INTO uCZYTL (ID, NAZW, IMIE, NAZIM, KLASA, HASLO, V) OVERRIDING SYSTEM VALUE VALUES
    (4, 'Nowak', 'Anna', 'Nowak Anna', '1a', '', 1);
GO
