-- Series as a database holds them once its conversion was completed (the series update then wrote
-- every series title of the record texts as its number): the record texts' 440 $a carry the series
-- numbers and each description is linked to its series. One description added later carries its
-- series title as text. The identities of SERIA start again at 1, as the old program left them.
-- Run after vey2000_at_100.sql.
INSERT INTO SERIA (SER_ID, SER_DODAT, SER_TEKST, SER_TYP_DOK) OVERRIDING SYSTEM VALUE VALUES
    (1, '', 'Lektury szkolne', '11000000'),
    (2, '', 'Biblioteka Narodowa', '11000000');
UPDATE OPIS SET OPIS_DANE = E'001  avey2000\r\n245  aPan Tadeusz\r\n440  a1\rv12\r\n' WHERE OPIS_ID = 1;
UPDATE OPIS SET OPIS_DANE = E'001  avey2000\r\n245  aLalka\r\n440  a2\r\n440  a1\r\n' WHERE OPIS_ID = 2;
UPDATE OPIS SET OPIS_DANE = E'001  avey2000\r\n245  aQuo vadis\r\n440  aKlasyka\r\n' WHERE OPIS_ID = 3;
INSERT INTO WYST_SER (WST_SER_ID, WST_OPIS_ID) VALUES (1, 1), (2, 2), (1, 2);
GO
