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
-- Two active readers of one name in one class.
INSERT INTO uCZYTL (ID, NAZW, IMIE, NAZIM, KLASA, HASLO, V) OVERRIDING SYSTEM VALUE VALUES
    (4, 'Nowak', 'Anna', 'Nowak Anna', '1a', '', 1);
GO
