-- VEY Lumetra: first rows of a new description bank (run after vey2000_bank.sql, batch by batch).
-- The bank's version (PARAM 1) is written last.

-- The two special statements of the bank.
INSERT INTO ZESTAW (ZST_NAZWA, ZST_UWAGI, ZST_WWW) VALUES ('Usunięte opisy', 'Usunięte opisy.', 2);
INSERT INTO ZESTAW (ZST_NAZWA, ZST_UWAGI, ZST_WWW) VALUES ('Przejęte opisy', 'Przejęte opisy.', 4);
GO

-- Bank version 1.09.
INSERT INTO PARAM (PAR_ID, PAR_INT, PAR_CHR) VALUES (1, 109, NULL);
GO
