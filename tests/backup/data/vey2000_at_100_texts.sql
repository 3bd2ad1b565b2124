-- Record texts that name their headings by number, as the old program wrote them: the headings stored
-- twice that the step at 1.02 merges (personal 2 into 1 and 6 into 5, subject 2 into 1), a co-author
-- beside the main author, a heading whose row is gone, headings stored twice in another letter case
-- (their unique index is passed over), and a series number that names no series.
-- Run after vey2000_at_100.sql and vey2000_at_100_dirty.sql.
INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_DODAT, HOS_TEKST, HOS_TYP_DOK) OVERRIDING SYSTEM VALUE VALUES
    (7, 7, '', 'Sienkiewicz Henryk', '11000000'),
    (8, 8, '', 'Śniadecki Jan', '11000000'),
    (9, 9, '', 'śniadecki jan', '11000000');
INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_DODAT, SKL_TEKST, SKL_ODSYLACZ) OVERRIDING SYSTEM VALUE VALUES
    (4, 4, '', 'Środowisko', 0),
    (5, 5, '', 'ŚRODOWISKO', 0);
INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR) OVERRIDING SYSTEM VALUE VALUES
    (4, 11, 'Nad Niemnem', 'Orzeszkowa Eliza');
-- The links the old program kept for the description whose heading row is gone.
INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_DODAT, KTYT_TEKST, KTYT_TYP_DOK) OVERRIDING SYSTEM VALUE VALUES
    (3, '', 'Nad Niemnem', '11000000');
INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) VALUES (3, 4);
INSERT INTO WYST_SKL (WST_SKL_ID, WST_OPIS_ID) VALUES (3, 4);
-- The title rows numbered on, as the old program's own inserts left them.
SELECT setval(pg_get_serial_sequence('kat_tytul', 'ktyt_id'), (SELECT max(ktyt_id) FROM kat_tytul));
UPDATE OPIS SET OPIS_DANE = E'001  avey2000\r\n100  a2\r\n245  aPan Tadeusz\r\n650  a2\r\n650  a4\r\n700  a8\r\n' WHERE OPIS_ID = 1;
UPDATE OPIS SET OPIS_DANE = E'001  avey2000\r\n100  a5\r\n245  aLalka\r\n650  a3\r\n700  a9\r\n' WHERE OPIS_ID = 2;
UPDATE OPIS SET OPIS_DANE = E'001  avey2000\r\n100  a7\r\n245  aQuo vadis\r\n440  a77\r\n650  a5\r\n700  a6\r\n' WHERE OPIS_ID = 3;
UPDATE OPIS SET OPIS_DANE = E'001  avey2000\r\n100  a99\r\n245  aNad Niemnem\r\n650  a3\r\n' WHERE OPIS_ID = 4;
GO
