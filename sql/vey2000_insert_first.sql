-- VEY Lumetra: first rows of a new main library database (run after vey2000.sql, batch by batch).
-- The schema version (PARAM 11) is written last: a database that has it got all of its first rows.

-- Book kinds: "Lektury" is fixed; the lending desk finds "lektury" and "podręczniki" by their text.
INSERT INTO RODZ_KS (RKS_TEKST) VALUES ('Lektury');
INSERT INTO RODZ_KS (RKS_TEKST) VALUES ('Podręczniki');

-- Kinds of withdrawal and ways of acquisition.
INSERT INTO RODZ_UB (RUB_TEKST) VALUES ('Zagubienie');
INSERT INTO RODZ_UB (RUB_TEKST) VALUES ('Zaczytanie');
INSERT INTO RODZ_UB (RUB_TEKST) VALUES ('Przekazanie');

INSERT INTO SPOS_NAB (SPN_TEKST) VALUES ('Zakup');
INSERT INTO SPOS_NAB (SPN_TEKST) VALUES ('Dar');

-- The main inventory book: it cannot be deleted or renamed and has no letter mark.
INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA, KSINW_OST_UB, KSINW_WRT_UB, KSINW_SUM_RU)
VALUES ('', 'Główna', 0, 0, 0);
GO

-- The program's administrator; the password has never been set.
INSERT INTO USERS (USER_NAME, LAWE_CSGEWD, USER_ADMIN) VALUES ('Administrator', 'lawe_csge', 1);
GO

-- Z39.50 servers.  The addresses are data the librarian may change on the server list page; no account
-- is stored.  The second service is switched off (placeholder address) until its endpoint is entered.
INSERT INTO SERVER (SRV_NAZWA, SRV_ADRES, SRV_PORT, SRV_DATABASE, SRV_USER, SRV_PASS, SRV_CHARSET)
VALUES ('Biblioteka Narodowa', 'eu03.alma.exlibrisgroup.com', 1921, '48OMNIS_NLOP', '', '', '');
INSERT INTO SERVER (SRV_NAZWA, SRV_ADRES, SRV_PORT, SRV_DATABASE, SRV_USER, SRV_PASS, SRV_CHARSET)
VALUES ('ORPEG', '0.0.0.0', 999, 'Patron4', '', '', 'ISO-6937-2');
GO

-- The creation of the database counts like a backup for the backup-age check.
INSERT INTO BACKUP_HISTORY (BH_DATABASE, BH_FINISH, BH_TYPE) VALUES (current_database(), localtimestamp, 'C');
GO

-- Library-wide settings.
INSERT INTO PARAM (PAR_ID, PAR_INT, PAR_CHR) VALUES
    ( 1,       14, NULL),          -- loan days, pupils
    ( 2,       30, NULL),          -- loan days, teachers
    ( 3,        7, NULL),          -- loan days, set books
    ( 4,        7, NULL),          -- loan days, periodicals
    ( 5,        0, NULL),          -- school year: two terms
    ( 6,        0, NULL),          -- one school
    (12,     1600, '8'),           -- program version of the last upgrade
    (14,        0, NULL),          -- no stocktaking open
    (15,        0, NULL),          -- return mode
    (16,        3, '1'),           -- web catalogue: reader account and statements, session minutes
    (17,  1044984, NULL),          -- web catalogue: document types and indexes
    (18,   112150, '00000011'),    -- web orders, window 1: until 12, ready by 15; closed Saturday, Sunday
    (19,   115180, '0'),           -- web orders, window 2 (off): until 15, ready by 18
    (20,   131074, NULL),          -- web order limits: 2 for teachers, 2 for pupils
    (21,        0, '111001'),      -- cataloguing options
    (22,   196638, NULL),          -- reader account lock: 3 failed logins, 30 minutes
    (23,       60, NULL),          -- loan days, textbooks
    (40,        0, ''),            -- card reader off
    (41,        0, NULL),          -- single-user mode
    (42,        0, NULL),          -- no password-change policy
    (43,        0, ''),            -- readers repository: date of the last exchange
    (44,        0, ''),            -- readers repository: this school's id and name
    (45,        0, '');            -- virtual-library mode off
GO

-- The school year the library is made in (September to August): its start, the starts of the second term
-- and of the third trimester, its end.
INSERT INTO PARAM (PAR_ID, PAR_INT, PAR_CHR)
SELECT v.id, to_char(make_date(y.start_year + v.years, v.month, v.day), 'YYYYMMDD')::integer, NULL
FROM (SELECT extract(year FROM current_date - interval '8 months')::integer AS start_year) AS y,
     (VALUES (7, 0, 9, 1), (8, 0, 11, 1), (9, 1, 2, 1), (10, 1, 6, 20)) AS v(id, years, month, day);
GO

-- Schema version 2.27.
INSERT INTO PARAM (PAR_ID, PAR_INT, PAR_CHR) VALUES (11, 227, '');
GO
