-- A main database as it stood at schema version 1.00, made from a new database (the schema scripts at
-- 2.27) by taking away what the schema steps 1.00 to 2.27 add and putting back the earlier forms of what
-- they change. Whatever the steps do not touch stays as the schema scripts make it. Run batch by batch on
-- a copy of the main template; a few rows follow for the steps that rewrite data.

-- Views: those the steps create or change go; all others come back unchanged at the end.
CREATE TEMP TABLE fixture_views AS
SELECT c.relname AS name, pg_get_viewdef(c.oid) AS def, c.oid AS id
  FROM pg_class c
  JOIN pg_namespace n ON n.oid = c.relnamespace
 WHERE n.nspname = 'public' AND c.relkind = 'v'
   AND c.relname NOT IN ('rapzal1', 'rapzal2', 'opis_wst_hos', 'o_a', 'o_p', 'zasob_ksinw', 'karzam', 'lstzam', 'karwyp',
                         'ubytek_ksinw', 'slowa_kl_vw', 'o_zas_k', 'o_zas_c', 'o_ar', 'sygnatura', 'zasob_czas',
                         'czasopisma', 'lstczyt1', 'lstczyt2', 'karana', 'karana2', 'sk_lista_2', 'znacznik_konca',
                         'zasob_barcod');
GO
DO $$
DECLARE
    v record;
BEGIN
    FOR v IN SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
              WHERE n.nspname = 'public' AND c.relkind = 'v'
    LOOP
        EXECUTE format('DROP VIEW IF EXISTS %I CASCADE', v.relname);
    END LOOP;
END
$$;
GO

-- Triggers and functions.
DROP TRIGGER IF EXISTS trig_hasla ON HASLA_OS;
DROP TRIGGER IF EXISTS TRIG_WLASC ON SLOWA_KL;
DROP TRIGGER IF EXISTS nadaj_numer_ksinw ON KSIEGA_INW;
DROP TRIGGER IF EXISTS nadaj_numer_rks ON RODZ_KS;
DROP TRIGGER IF EXISTS nadaj_numer_rub ON RODZ_UB;
DROP TRIGGER IF EXISTS nadaj_numer_spn ON SPOS_NAB;
DROP TRIGGER IF EXISTS trig_rejestr ON uCZYTL;
GO
DO $$
DECLARE
    f record;
BEGIN
    FOR f IN SELECT p.oid::regprocedure AS sig
               FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
              WHERE n.nspname = 'public'
                AND lower(p.proname) IN ('trig_hasla', 'trig_wlasc', 'nadaj_numer_ksinw', 'nadaj_numer_rks', 'nadaj_numer_rub',
                                         'nadaj_numer_spn', 'nadaj_numer_svr', 'nadaj_numer_usr', 'trig_rejestr', 'date2str',
                                         'get_from_usmarc', 'vey_recreate_user', 'vey_zestawienie_add_all',
                                         'vey_zestawienie_add_all_check', 'vey_zestawienie_remove_all',
                                         'vey_zestawienie_remove_all_check', 'vey_skontrum_init', 'vey_skontrum_end',
                                         'vey_skontrum_unend', 'vey_skontrum_del', 'vey_skontrum_inwdel',
                                         'vey_holdingcheck_init', 'vey_holdingcheck_del', 'vey_holdingcheck_unend')
    LOOP
        EXECUTE format('DROP FUNCTION %s CASCADE', f.sig);
    END LOOP;
END
$$;
GO

-- Tables the steps create.
DROP TABLE HOLDINGCHECKWAYACQ, HOLDINGCHECKINVBOOK, HOLDINGCHECKENTRY, HOLDINGCHECK;
DROP TABLE REJ_ZM, uZAM, OPACUSR, SERVER, SLOWN_WYD, SLOWN_MSCWYD, SLOWN_OZNODP, OPIS_TEMP;
ALTER TABLE uCZYTL DROP COLUMN PESEL, DROP COLUMN BD_SPRZ, DROP COLUMN BD_INFODB, DROP COLUMN BD_ZRDLDN,
    DROP COLUMN DATAAM, DROP COLUMN USERAM_ID, DROP COLUMN DATAPR, DROP COLUMN USERPR_ID, DROP COLUMN KODRFID,
    DROP COLUMN FOTO, DROP COLUMN DATAFT;
DROP TABLE USERS;
GO

-- Columns the steps add.
ALTER TABLE ZASOB DROP COLUMN ZAS_RCZ_ID, DROP COLUMN ZCZ_ISROCZNIK, DROP COLUMN ZAS_AUTOR, DROP COLUMN ZAS_TYTUL;
ALTER TABLE HASLA_OS DROP COLUMN HOS_DATE, DROP COLUMN HOS_NUMER, DROP COLUMN HOS_ICON;
ALTER TABLE SLOWA_KL DROP COLUMN SKL_ICON;
ALTER TABLE OPIS DROP COLUMN OPIS_TYTUL_ODMIENNY_ID;
ALTER TABLE SERIA DROP COLUMN SER_ICON;
ALTER TABLE KSIEGA_INW DROP COLUMN KSINW_SUM_RU;
ALTER TABLE uWYPOZ DROP COLUMN NUM_PROLONGAT;
GO

-- Indexes the steps create.
DROP INDEX IX_KSINW_NAZWA, IX_RUB_TEKST, IX_SPN_TEKST, IX_RKS_TEKST, IX_UNIQUE_HASLO_OS, IX_UNIQUE_HASLO_PRZED,
    IX_UNIQUE_ZASOB, IX_OPISHOS_ID, IX_OPISSER_ID, IX_OPISSKL_ID, IX_OPISTYT_ID, IX_OPISUKD_ID, IX_uCZYTL_KOD;
GO

-- Keys the step at 1.11 adds. Descriptions, copies and readers had their keys already: the reservations
-- of 1.10 and the ISBN and record-number links refer to them.
ALTER TABLE OPIS DROP CONSTRAINT FK_OPIS_RODZ_KS;
ALTER TABLE UBYTEK DROP CONSTRAINT FK_UBYTEK_RODZ_UB;
ALTER TABLE uODW DROP CONSTRAINT FK_uODW_uCZYTL;
ALTER TABLE uPROG DROP CONSTRAINT FK_uPROG_uCZYTL;
ALTER TABLE uSTWYP DROP CONSTRAINT FK_uSTWYP_uCZYTL, DROP CONSTRAINT FK_uSTWYP_ZASOB;
ALTER TABLE uWYPOZ DROP CONSTRAINT FK_uWYPOZ_uCZYTL, DROP CONSTRAINT FK_uWYPOZ_ZASOB;
ALTER TABLE WYST_HOS DROP CONSTRAINT FK_WYST_HOS_HASLA_OS, DROP CONSTRAINT FK_WYST_HOS_OPIS;
ALTER TABLE WYST_SER DROP CONSTRAINT FK_WYST_SER_OPIS, DROP CONSTRAINT FK_WYST_SER_SERIA;
ALTER TABLE WYST_SKL DROP CONSTRAINT FK_WYST_SKL_OPIS, DROP CONSTRAINT FK_WYST_SKL_SLOWA_KL;
ALTER TABLE WYST_TYT DROP CONSTRAINT FK_WYST_TYT_KAT_TYTUL, DROP CONSTRAINT FK_WYST_TYT_OPIS;
ALTER TABLE WYST_UKD DROP CONSTRAINT FK_WYST_UKD_KAT_UKD, DROP CONSTRAINT FK_WYST_UKD_OPIS;
ALTER TABLE WYST_ZST DROP CONSTRAINT FK_WYST_ZST_OPIS, DROP CONSTRAINT FK_WYST_ZST_ZESTAW;
ALTER TABLE ZASOB DROP CONSTRAINT FK_ZASOB_KSIEGA_INW, DROP CONSTRAINT FK_ZASOB_SPOS_NAB, DROP CONSTRAINT FK_ZASOB_UBYTEK;
ALTER TABLE HASLA_OS DROP CONSTRAINT PK_HASLA_OS;
ALTER TABLE KAT_TYTUL DROP CONSTRAINT PK_KAT_TYTUL;
ALTER TABLE KAT_UKD DROP CONSTRAINT PK_KAT_UKD;
ALTER TABLE KSIEGA_INW DROP CONSTRAINT PK_KSIEGA_INW;
ALTER TABLE RODZ_KS DROP CONSTRAINT PK_RODZ_KS;
ALTER TABLE RODZ_UB DROP CONSTRAINT PK_RODZ_UB;
ALTER TABLE SERIA DROP CONSTRAINT PK_SERIA;
ALTER TABLE SKONTRUM DROP CONSTRAINT PK_SKONTRUM;
ALTER TABLE SKONTRUM_INFO DROP CONSTRAINT PK_SKONTRUM_INFO;
ALTER TABLE SLOWA_KL DROP CONSTRAINT PK_SLOWA_KL;
ALTER TABLE SPOS_NAB DROP CONSTRAINT PK_SPOS_NAB;
ALTER TABLE UBYTEK DROP CONSTRAINT PK_UBYTEK;
ALTER TABLE ZESTAW DROP CONSTRAINT PK_ZESTAW;
-- Settings could hold one id twice until 2.14.
ALTER TABLE PARAM DROP CONSTRAINT PK_PARAM;
GO

-- Earlier forms of the columns the steps change.
ALTER TABLE OPIS ALTER COLUMN OPIS_TYTUL TYPE vc50;
ALTER TABLE KAT_TYTUL ALTER COLUMN KTYT_TEKST TYPE vc100;
ALTER TABLE ZASOB ALTER COLUMN ZAS_BARCOD TYPE vc50;
ALTER TABLE uCZYTL ALTER COLUMN KOD TYPE vc50, ALTER COLUMN KLASA TYPE vc4, ALTER COLUMN HASLO TYPE vc20,
    ALTER COLUMN ADRES TYPE vc100;
ALTER TABLE SKONTRUM_INFO ALTER COLUMN SKI_KSINW_LISTA TYPE vc50, ALTER COLUMN SKI_KSINW_LISTA DROP NOT NULL,
    ALTER COLUMN SKI_DATA_START SET NOT NULL;
ALTER TABLE PARAM ALTER COLUMN PAR_CHR TYPE vc100;
ALTER TABLE UBYTEK ALTER COLUMN UB_DATA SET NOT NULL;
ALTER TABLE uODW ALTER COLUMN DT_ODW SET NOT NULL;
ALTER TABLE uODWCZ ALTER COLUMN DT_ODW SET NOT NULL;
ALTER TABLE uSTWYP ALTER COLUMN DT_WYP SET NOT NULL, ALTER COLUMN DT_ZWR SET NOT NULL;
ALTER TABLE uWYPOZ ALTER COLUMN DT_WYP SET NOT NULL, ALTER COLUMN DT_ZWR SET NOT NULL;
GO

-- The views of 1.00: those the steps leave alone, then the earlier forms of those they change.
DO $$
DECLARE
    v record;
BEGIN
    FOR v IN SELECT name, def FROM fixture_views ORDER BY id
    LOOP
        EXECUTE format('CREATE VIEW %I AS %s', v.name, v.def);
    END LOOP;
END
$$;
GO
CREATE VIEW O_ZAS_K AS
SELECT z.ZAS_ID AS ID, z.ZAS_OPIS_ID AS IDO, CAST(CAST(z.ZAS_NRI AS text) || ' ' || k.KSINW_WYR_LIT AS citext) AS NR,
       k.KSINW_WYR_LIT, z.ZAS_NRI
  FROM ZASOB z
  JOIN KSIEGA_INW k ON z.ZAS_KSINW_ID = k.KSINW_ID;
CREATE VIEW O_ZAS_C AS
SELECT ZAS_ID AS ID, ZAS_OPIS_ID AS IDO, ZCZ_ILOSC_RAZEM AS C FROM ZASOB WHERE ZAS_TYP = 1;
CREATE VIEW o_ar AS
SELECT WST_HOS_ID AS id, WST_OPIS_ID AS id2 FROM WYST_HOS;
CREATE VIEW czasopisma AS
SELECT z.ZCZ_NUM_ZESZ AS zcz_num_rocz, z.ZCZ_ROK AS zcz_rok, z.ZCZ_ILOSC_RAZEM AS zcz_ilosc_razem,
       z.ZCZ_ILOSC_RAZEM - z.ZCZ_ILOSC_WYPOZ AS zcz_ilosc_dost, z.ZCZ_SZEREG AS zcz_szereg, z.ZAS_ID AS zas_id,
       o.OPIS_TYTUL AS opis_tytul
  FROM ZASOB z
  JOIN OPIS o ON z.ZAS_OPIS_ID = o.OPIS_ID
 WHERE z.ZAS_TYP = 1;
CREATE VIEW LSTCZYT1 AS
SELECT KLASA, NAZW, IMIE, UWAGI, ID, NAZIM FROM uCZYTL WHERE V = 1;
CREATE VIEW LSTCZYT2 AS
SELECT SZK, KLASA, NAZW, IMIE, UWAGI, ID, NAZIM FROM uCZYTL WHERE V = 1;
CREATE VIEW KARANA AS
SELECT CAST(z.ZAS_NRI AS text) AS NUMER, o.OPIS_TYTUL, o.OPIS_AUTOR, w.DT_WYP, w.DT_ZWR, w.CZ_ID, w.WOL_ID, o.OPIS_TYP, z.ZAS_TYP
  FROM uSTWYP w
  JOIN ZASOB z ON z.ZAS_ID = w.WOL_ID
  JOIN OPIS o ON o.OPIS_ID = z.ZAS_OPIS_ID;
CREATE VIEW KARWYP AS
SELECT CAST(z.ZAS_NRI AS text) AS NUMER, o.OPIS_TYTUL, o.OPIS_AUTOR, w.DT_WYP, w.DT_ZWR, w.CZ_ID, w.WOL_ID, o.OPIS_TYP, z.ZAS_TYP
  FROM uWYPOZ w
  JOIN ZASOB z ON z.ZAS_ID = w.WOL_ID
  JOIN OPIS o ON o.OPIS_ID = z.ZAS_OPIS_ID;
CREATE VIEW ZASOB_BARCOD AS
SELECT z.ZAS_NRI, k.KSINW_WYR_LIT, z.ZAS_BARCOD, o.OPIS_AUTOR, o.OPIS_TYTUL, z.ZAS_ID, z.ZAS_STATUS, k.KSINW_ID, z.ZAS_TYP,
       z.ZAS_KSINW_ID
  FROM ZASOB z
  JOIN KSIEGA_INW k ON z.ZAS_KSINW_ID = k.KSINW_ID
  JOIN OPIS o ON z.ZAS_OPIS_ID = o.OPIS_ID;
GO

-- Settings of 1.00: the rows the steps create go.
DELETE FROM PARAM WHERE PAR_ID IN (21, 40, 43, 44, 45);
UPDATE PARAM SET PAR_INT = 100, PAR_CHR = '' WHERE PAR_ID = 11;
UPDATE PARAM SET PAR_INT = 600, PAR_CHR = NULL WHERE PAR_ID = 12;
UPDATE PARAM SET PAR_CHR = '0' WHERE PAR_ID = 16;
GO

-- Rows for the steps that rewrite data.
INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR) OVERRIDING SYSTEM VALUE VALUES
    (1, 10, 'Pan Tadeusz', 'Mickiewicz Adam'),
    (2, 20, 'Lalka', 'Prus Bolesław'),
    (3, 11, 'Quo vadis', 'Sienkiewicz Henryk');
-- Two personal headings stored twice, one of them under the prefix the old conversion gave it; two
-- subject headings stored twice.
INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_DODAT, HOS_TEKST, HOS_TYP_DOK) OVERRIDING SYSTEM VALUE VALUES
    (1, 1, '', 'Mickiewicz Adam', '11000000'),
    (2, 2, '', 'Mickiewicz Adam', '11000000'),
    (3, 3, '(Łó', 'dź', '100000000'),
    (4, 4, '(Łó', 'dź', '100000000');
INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) VALUES (1, 1, 1), (2, 1, 2), (2, 2, 2), (4, 3, 4);
INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_DODAT, SKL_TEKST, SKL_ODSYLACZ) OVERRIDING SYSTEM VALUE VALUES
    (1, 1, '', 'Poezja polska', 0),
    (2, 2, '', 'Poezja polska', 0),
    (3, 3, '', 'Powieść', 1);
INSERT INTO WYST_SKL (WST_SKL_ID, WST_OPIS_ID) VALUES (2, 1), (3, 2);
INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_DODAT, KTYT_TEKST, KTYT_TYP_DOK) OVERRIDING SYSTEM VALUE VALUES
    (1, '', 'Pan Tadeusz', '11000000'),
    (2, '', 'Lalka', '101000000');
INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) VALUES (1, 1), (2, 2);
-- Copies in the main inventory book; the second has no barcode yet.
INSERT INTO ZASOB (ZAS_ID, ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_BARCOD, ZKS_DATA_WPS, ZKS_R_CENY, ZKS_SYGNAT)
OVERRIDING SYSTEM VALUE VALUES
    (1, 0, 1, 1, 1, '0001', '1994-05-01', 0, 'II'),
    (2, 0, 2, 1, 2, NULL, '2001-09-01', 0, 'II');
-- Readers: a password in clear text, none, and a marker that stays.
INSERT INTO uCZYTL (ID, NAZW, IMIE, NAZIM, KLASA, KOD, HASLO, V) OVERRIDING SYSTEM VALUE VALUES
    (1, 'Nowak', 'Anna', 'Nowak Anna', '1a', '0', 'abc', 1),
    (2, 'Kowal', 'Jan', 'Kowal Jan', '2b', '123', '', 1),
    (3, 'Lis', 'Ewa', 'Lis Ewa', '3c', NULL, 'vey0001', 1);
INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (1, 1, '2001-09-01', '2001-09-15');
GO
