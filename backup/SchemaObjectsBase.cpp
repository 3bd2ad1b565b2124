// The final forms of the views and functions the schema steps create: the same texts as the schema
// script of a new database, so that an upgraded database and a new one hold the same objects.
#include "SchemaObjects.h"

namespace SchemaObjects {

namespace {

// One row of the lookup tables below: a name to search by and the complete statement that creates
// the object. Both members point at string literals, which live as long as the program, so a row
// owns nothing and the tables need no set-up or release. Find() reads views and functions through
// this one type, which is why the two tables can share a single search.
struct Text {
    // The search key, without arguments or schema, so two functions that differ only in their
    // parameters could not both be reached. It is compared as Latin-1 and without regard to case,
    // and must therefore stay plain ASCII and be unique within its table even when case is
    // ignored. It has to agree with the name inside the statement, since nothing checks the one
    // against the other.
    const char* name;
    // A raw literal, so line breaks, quotes and sequences such as E'\r\n' reach the server exactly
    // as written, and PostgreSQL is what interprets the escapes. The text starts with CREATE
    // directly after the opening bracket: GetFromUsmarcAs() tests the very beginning of its
    // statement, and a leading blank line would make it return nothing. Each entry is one
    // statement without a closing semicolon. Some texts hold Polish letters, as in 'Usunięte', so
    // the bytes have to be read as UTF-8.
    const char* sql;
};

// Spacing matters here, because earlier forms are cut out of such texts by exact fragments. KARWYP
// needs Date2Str and SLOWA_KL_VW needs get_from_usmarc to exist first. In zasob_czas, SORT puts
// the year before the number: year 2001 with ZCZ_SZEREG 5 gives 2001.000000005 and the SEARCHCOL
// text 2001/5; when ZCZ_SZEREG is null, ZCZ_NUM_ZESZ takes its place. UBYTEK_KSINW adds 1000000 to
// the price so that text sorts like numbers: 5 and 12 become 1000005 and 1000012. In czasopisma, 5
// copies less 2 lent and 1 reservation of status 1 leave 2.
const Text kViews[] = {
    {"ZASOB_KSINW", R"SQL(CREATE VIEW ZASOB_KSINW AS
SELECT z.ZAS_NRI,
       k.KSINW_WYR_LIT,
       z.ZKS_DATA_WPS,
       z.ZAS_ID,
       z.ZKS_SYGNAT,
       z.ZKS_OZN_TOMU,
       CAST(COALESCE(z.ZAS_BARCOD, ' ') AS citext)                  AS ZAS_BARCOD_CHAR,
       z.ZAS_OPIS_ID,
       k.KSINW_ID,
       z.ZKS_UB_ID,
       z.ZAS_STATUS,
       CAST(COALESCE(z.ZAS_AUTOR, o.OPIS_AUTOR) AS citext)          AS OPIS_AUTOR,
       CAST(COALESCE(z.ZAS_TYTUL, o.OPIS_TYTUL) AS citext)          AS OPIS_TYTUL,
       o.OPIS_OZN_TOMU,
       CAST(COALESCE(CAST(u.UB_NUMER AS varchar(10)), '') AS citext) AS UB_NUMER_CHAR,
       CAST(CAST(z.ZKS_CENA AS varchar(18)) AS citext)              AS ZKS_CENA_CHAR,
       z.ZAS_TYP,
       o.OPIS_RWYD,
       o.OPIS_WYDAWCA,
       z.ZKS_NR_DOW_WPL,
       CAST(COALESCE(s.SPN_TEKST, '') AS citext)                    AS SPN_TEKST_CHAR,
       CAST(COALESCE(r.RKS_TEKST, '') AS citext)                    AS RKS_TEKST_CHAR,
       z.ZKS_R_CENY,
       z.ZAS_KSINW_ID,
       z.ZAS_UWAGI,
       z.ZKS_CENA,
       r.RKS_TEKST,
       u.UB_NUMER,
       s.SPN_TEKST,
       z.ZAS_BARCOD,
       z.ZKS_SPN_ID
  FROM ZASOB z
  JOIN KSIEGA_INW k ON z.ZAS_KSINW_ID = k.KSINW_ID
  JOIN OPIS o ON z.ZAS_OPIS_ID = o.OPIS_ID
  LEFT JOIN RODZ_KS r ON o.OPIS_RKS_ID = r.RKS_ID
  LEFT JOIN SPOS_NAB s ON z.ZKS_SPN_ID = s.SPN_ID
  LEFT JOIN UBYTEK u ON z.ZKS_UB_ID = u.UB_ID)SQL"},
    {"UBYTEK_KSINW", R"SQL(CREATE VIEW UBYTEK_KSINW AS
SELECT CAST(COALESCE(z.ZAS_TYTUL, o.OPIS_TYTUL) AS citext) AS OPIS_TYTUL,
       CAST(COALESCE(z.ZAS_AUTOR, o.OPIS_AUTOR) AS citext) AS OPIS_AUTOR,
       o.OPIS_OZN_TOMU,
       o.OPIS_RWYD,
       z.ZKS_SYGNAT,
       u.UB_NUMER,
       z.ZAS_ID,
       z.ZAS_NRI,
       k.KSINW_WYR_LIT,
       k.KSINW_ID,
       r.RUB_TEKST,
       u.UB_DATA,
       z.ZKS_CENA,
       z.ZKS_R_CENY,
       o.OPIS_ID,
       z.ZKS_UB_ID,
       CAST(CAST(1000000 + z.ZKS_CENA AS varchar) AS citext) AS ZKS_CENA_CHAR
  FROM UBYTEK u
  JOIN ZASOB z ON u.UB_ID = z.ZKS_UB_ID
  JOIN OPIS o ON z.ZAS_OPIS_ID = o.OPIS_ID
  JOIN RODZ_UB r ON u.UB_RUB_ID = r.RUB_ID
  JOIN KSIEGA_INW k ON z.ZAS_KSINW_ID = k.KSINW_ID)SQL"},
    {"zasob_czas", R"SQL(CREATE VIEW zasob_czas AS
SELECT ZCZ_NUM_ZESZ,
       ZCZ_ROCZNIK,
       ZCZ_ROK,
       ZCZ_ILOSC_RAZEM,
       ZAS_ID,
       ZAS_TYP,
       ZCZ_SZEREG,
       ZAS_OPIS_ID,
       ZKS_UB_ID,
       CAST(ZCZ_ROK AS double precision) + CAST(ZCZ_SZEREG AS double precision) / 1000000000 AS SORT,
       CAST(COALESCE(CAST(ZCZ_ROK AS text), '')
            || CASE WHEN ZCZ_ROK IS NULL AND ZCZ_SZEREG IS NULL THEN '' ELSE '/' END
            || COALESCE(CAST(ZCZ_SZEREG AS text), ZCZ_NUM_ZESZ, '') AS citext) AS SEARCHCOL
  FROM ZASOB
 WHERE ZAS_TYP = 1 AND ZAS_RCZ_ID IS NULL)SQL"},
    {"czasopisma", R"SQL(CREATE VIEW czasopisma AS
SELECT CAST(COALESCE(z.ZCZ_NUM_ZESZ, '') || '         ' || COALESCE(z.ZCZ_ROCZNIK, '') AS citext) AS zcz_num_rocz,
       z.ZCZ_ROK AS zcz_rok,
       z.ZCZ_ILOSC_RAZEM AS zcz_ilosc_razem,
       CAST(COALESCE(z.ZCZ_ILOSC_RAZEM, 0) - COALESCE(z.ZCZ_ILOSC_WYPOZ, 0)
            - (SELECT count(*) FROM uZAM m WHERE m.WOL_ID = z.ZAS_ID AND m.STATUS = 1) AS integer) AS zcz_ilosc_dost,
       z.ZCZ_SZEREG AS zcz_szereg,
       z.ZAS_ID AS zas_id,
       o.OPIS_TYTUL AS opis_tytul
  FROM ZASOB z
  JOIN OPIS o ON z.ZAS_OPIS_ID = o.OPIS_ID
 WHERE z.ZAS_TYP = 1 AND z.ZAS_RCZ_ID IS NULL)SQL"},
    {"Sygnatura", R"SQL(CREATE VIEW Sygnatura AS
SELECT CAST('' AS citext) AS SYG_DODAT,
       min(ZAS_ID)        AS SYG_ID,
       ZKS_SYGNAT         AS SYG_NAZWA
  FROM ZASOB
 WHERE ZKS_SYGNAT IS NOT NULL
 GROUP BY ZKS_SYGNAT
 ORDER BY ZKS_SYGNAT)SQL"},
    {"ZASOB_BARCOD", R"SQL(CREATE VIEW ZASOB_BARCOD AS
SELECT z.ZAS_NRI,
       k.KSINW_WYR_LIT,
       z.ZAS_BARCOD,
       CAST(COALESCE(z.ZAS_AUTOR, o.OPIS_AUTOR) AS citext) AS OPIS_AUTOR,
       CAST(COALESCE(z.ZAS_TYTUL, o.OPIS_TYTUL) AS citext) AS OPIS_TYTUL,
       z.ZAS_ID,
       z.ZAS_STATUS,
       k.KSINW_ID,
       z.ZAS_TYP,
       z.ZAS_KSINW_ID
  FROM ZASOB z
  JOIN KSIEGA_INW k ON z.ZAS_KSINW_ID = k.KSINW_ID
  JOIN OPIS o ON z.ZAS_OPIS_ID = o.OPIS_ID)SQL"},
    {"O_ZAS_K", R"SQL(CREATE VIEW O_ZAS_K AS
SELECT z.ZAS_ID      AS ID,
       z.ZAS_OPIS_ID AS IDO,
       CAST(CAST(z.ZAS_NRI AS text) || ' ' || k.KSINW_WYR_LIT || ' (' || COALESCE(z.ZKS_SYGNAT, '') || ')'
            || CASE WHEN COALESCE(z.ZKS_OZN_TOMU, '') <> '' THEN ', ' || z.ZKS_OZN_TOMU ELSE '' END AS citext) AS NR,
       (SELECT max(w.DT_ZWR) FROM uWYPOZ w WHERE w.WOL_ID = z.ZAS_ID) AS D,
       k.KSINW_WYR_LIT,
       z.ZAS_NRI
  FROM ZASOB z
  JOIN KSIEGA_INW k ON z.ZAS_KSINW_ID = k.KSINW_ID
 WHERE z.ZKS_UB_ID IS NULL)SQL"},
    {"O_ZAS_C", R"SQL(CREATE VIEW O_ZAS_C AS
SELECT ZAS_ID                            AS ID,
       ZAS_OPIS_ID                       AS IDO,
       CAST(ZCZ_NUM_ZESZ || ' / ' || ZCZ_ROCZNIK AS citext) AS NR,
       ZCZ_ILOSC_RAZEM                   AS C,
       ZCZ_ILOSC_RAZEM - ZCZ_ILOSC_WYPOZ AS D,
       ZCZ_ROK,
       ZCZ_SZEREG
  FROM ZASOB)SQL"},
    {"KARWYP", R"SQL(CREATE VIEW KARWYP AS
SELECT CAST(CASE WHEN z.ZAS_TYP = 0 THEN CAST(z.ZAS_NRI AS text) || k.KSINW_WYR_LIT
                 ELSE CAST(z.ZCZ_SZEREG AS text) || ' / ' || CAST(z.ZCZ_ROK AS text) END AS citext) AS NUMER,
       o.OPIS_TYTUL,
       o.OPIS_AUTOR,
       w.DT_WYP,
       w.DT_ZWR,
       w.CZ_ID,
       w.WOL_ID,
       CASE WHEN z.ZCZ_ISROCZNIK = 1 THEN 71 ELSE o.OPIS_TYP END AS OPIS_TYP,
       z.ZAS_TYP,
       CASE WHEN w.DT_ZWR < Date2Str(localtimestamp) THEN 1 ELSE 0 END AS ZAL,
       z.ZAS_UWAGI
  FROM uWYPOZ w
  JOIN ZASOB z ON z.ZAS_ID = w.WOL_ID
  JOIN OPIS o ON o.OPIS_ID = z.ZAS_OPIS_ID
  LEFT JOIN KSIEGA_INW k ON k.KSINW_ID = z.ZAS_KSINW_ID)SQL"},
    {"KARANA", R"SQL(CREATE VIEW KARANA AS
SELECT CAST(CASE WHEN z.ZAS_TYP = 0 THEN CAST(z.ZAS_NRI AS text) || k.KSINW_WYR_LIT
                 ELSE CAST(z.ZCZ_SZEREG AS text) || ' / ' || CAST(z.ZCZ_ROK AS text) END AS citext) AS NUMER,
       o.OPIS_TYTUL,
       o.OPIS_AUTOR,
       w.DT_WYP,
       w.DT_ZWR,
       w.CZ_ID,
       w.WOL_ID,
       CASE WHEN z.ZCZ_ISROCZNIK = 1 THEN 71 ELSE o.OPIS_TYP END AS OPIS_TYP,
       z.ZAS_TYP
  FROM uSTWYP w
  JOIN ZASOB z ON z.ZAS_ID = w.WOL_ID
  JOIN OPIS o ON o.OPIS_ID = z.ZAS_OPIS_ID
  LEFT JOIN KSIEGA_INW k ON k.KSINW_ID = z.ZAS_KSINW_ID)SQL"},
    {"KARANA2", R"SQL(CREATE VIEW KARANA2 AS
SELECT c.SZK,
       c.KLASA,
       c.NAZIM,
       CAST(CASE WHEN z.ZAS_TYP = 0 THEN CAST(z.ZAS_NRI AS text) || k.KSINW_WYR_LIT
                 ELSE CAST(z.ZCZ_SZEREG AS text) || ' / ' || CAST(z.ZCZ_ROK AS text) END AS citext) AS NUMER,
       o.OPIS_TYTUL,
       o.OPIS_AUTOR,
       w.DT_WYP,
       w.DT_ZWR,
       CASE WHEN z.ZCZ_ISROCZNIK = 1 THEN 71 ELSE o.OPIS_TYP END AS OPIS_TYP,
       z.ZAS_TYP,
       CAST(COALESCE(c.SZK, '') || ' ' || COALESCE(c.KLASA, '') || ' ' || COALESCE(c.NAZIM, '') AS citext) AS A,
       w.WOL_ID,
       w.CZ_ID
  FROM uSTWYP w
  JOIN uCZYTL c ON c.ID = w.CZ_ID
  JOIN ZASOB z ON z.ZAS_ID = w.WOL_ID
  JOIN OPIS o ON o.OPIS_ID = z.ZAS_OPIS_ID
  LEFT JOIN KSIEGA_INW k ON k.KSINW_ID = z.ZAS_KSINW_ID)SQL"},
    {"KARZAM", R"SQL(CREATE VIEW KARZAM AS
SELECT CAST(CASE WHEN z.ZAS_NRI IS NULL THEN z.ZCZ_NUM_ZESZ || '/' || z.ZCZ_ROCZNIK
                 ELSE CAST(z.ZAS_NRI AS text) || k.KSINW_WYR_LIT END AS citext) AS NUMER,
       o.OPIS_TYTUL,
       o.OPIS_AUTOR,
       m.DT_ODB,
       CAST(replace(CAST(m.GODZ AS text), '.', ':') AS citext) AS GODZ,
       CAST(CASE m.STATUS WHEN 1 THEN 'Aktualne' WHEN 2 THEN 'Zrealizowane'
                          WHEN 3 THEN 'Usunięte' WHEN 4 THEN 'Nieodebrane' END AS citext) AS STAT,
       m.CZ_ID,
       m.WOL_ID,
       CASE WHEN z.ZCZ_ISROCZNIK = 1 THEN 71 ELSE o.OPIS_TYP END AS OPIS_TYP,
       z.ZAS_TYP,
       m.STATUS
  FROM uZAM m
  JOIN ZASOB z ON z.ZAS_ID = m.WOL_ID
  JOIN OPIS o ON o.OPIS_ID = z.ZAS_OPIS_ID
  LEFT JOIN KSIEGA_INW k ON k.KSINW_ID = z.ZAS_KSINW_ID)SQL"},
    {"LSTZAM", R"SQL(CREATE VIEW LSTZAM AS
SELECT CAST(CASE WHEN z.ZAS_NRI IS NULL THEN z.ZCZ_NUM_ZESZ || '/' || z.ZCZ_ROCZNIK
                 ELSE CAST(z.ZAS_NRI AS text) || k.KSINW_WYR_LIT END AS citext) AS NUMER,
       o.OPIS_TYTUL,
       o.OPIS_AUTOR,
       c.NAZIM,
       CAST(COALESCE(c.SZK, '') || ' ' || COALESCE(c.KLASA, '') AS citext) AS SZKKLA,
       m.DT_ODB,
       CAST(replace(CAST(m.GODZ AS text), '.', ':') AS citext) AS GODZ,
       CAST(CASE m.STATUS WHEN 1 THEN 'Aktualne' WHEN 2 THEN 'Zrealizowane'
                          WHEN 3 THEN 'Usunięte' WHEN 4 THEN 'Nieodebrane' END AS citext) AS STAT,
       m.CZ_ID,
       m.WOL_ID,
       CASE WHEN z.ZCZ_ISROCZNIK = 1 THEN 8 ELSE o.OPIS_TYP / 10 - 1 END AS OPIS_TYP,
       z.ZAS_TYP,
       m.STATUS,
       z.ZAS_NRI,
       z.ZAS_KSINW_ID,
       z.ZKS_SYGNAT
  FROM uZAM m
  JOIN ZASOB z ON z.ZAS_ID = m.WOL_ID
  JOIN OPIS o ON o.OPIS_ID = z.ZAS_OPIS_ID
  JOIN uCZYTL c ON c.ID = m.CZ_ID
  LEFT JOIN KSIEGA_INW k ON k.KSINW_ID = z.ZAS_KSINW_ID
 WHERE m.STATUS = 1)SQL"},
    {"RAPZAL1", R"SQL(CREATE VIEW RAPZAL1 AS
SELECT c.KLASA,
       c.NAZIM,
       CAST(CASE WHEN z.ZAS_TYP = 0 THEN CAST(z.ZAS_NRI AS text) || k.KSINW_WYR_LIT
                 ELSE CAST(z.ZCZ_SZEREG AS text) || ' / ' || CAST(z.ZCZ_ROK AS text) END AS citext) AS NUMER,
       w.DT_WYP,
       w.DT_ZWR,
       o.OPIS_TYTUL,
       o.OPIS_AUTOR,
       CAST(COALESCE(c.KLASA, '') || ' ' || COALESCE(c.NAZIM, '') AS citext) AS A,
       CASE WHEN z.ZCZ_ISROCZNIK = 1 THEN 8 ELSE o.OPIS_TYP / 10 - 1 END AS OPIS_TYP,
       z.ZAS_TYP,
       c.ID,
       z.ZAS_NRI,
       CAST(COALESCE(r.RKS_TEKST, 'nieokreślony') AS citext) AS RODZAJ
  FROM uCZYTL c
  JOIN uWYPOZ w ON c.ID = w.CZ_ID
  JOIN ZASOB z ON z.ZAS_ID = w.WOL_ID
  JOIN OPIS o ON z.ZAS_OPIS_ID = o.OPIS_ID
  LEFT JOIN KSIEGA_INW k ON z.ZAS_KSINW_ID = k.KSINW_ID
  LEFT JOIN RODZ_KS r ON o.OPIS_RKS_ID = r.RKS_ID)SQL"},
    {"RAPZAL2", R"SQL(CREATE VIEW RAPZAL2 AS
SELECT c.SZK,
       c.KLASA,
       c.NAZIM,
       CAST(CASE WHEN z.ZAS_TYP = 0 THEN CAST(z.ZAS_NRI AS text) || k.KSINW_WYR_LIT
                 ELSE CAST(z.ZCZ_SZEREG AS text) || ' / ' || CAST(z.ZCZ_ROK AS text) END AS citext) AS NUMER,
       w.DT_WYP,
       w.DT_ZWR,
       o.OPIS_TYTUL,
       o.OPIS_AUTOR,
       CAST(COALESCE(c.SZK, '') || ' ' || COALESCE(c.KLASA, '') || ' ' || COALESCE(c.NAZIM, '') AS citext) AS A,
       CASE WHEN z.ZCZ_ISROCZNIK = 1 THEN 8 ELSE o.OPIS_TYP / 10 - 1 END AS OPIS_TYP,
       z.ZAS_TYP,
       c.ID,
       z.ZAS_NRI,
       CAST(COALESCE(r.RKS_TEKST, 'nieokreślony') AS citext) AS RODZAJ
  FROM uCZYTL c
  JOIN uWYPOZ w ON c.ID = w.CZ_ID
  JOIN ZASOB z ON z.ZAS_ID = w.WOL_ID
  JOIN OPIS o ON z.ZAS_OPIS_ID = o.OPIS_ID
  LEFT JOIN KSIEGA_INW k ON z.ZAS_KSINW_ID = k.KSINW_ID
  LEFT JOIN RODZ_KS r ON o.OPIS_RKS_ID = r.RKS_ID)SQL"},
    {"LSTCZYT1", R"SQL(CREATE VIEW LSTCZYT1 AS
SELECT KLASA,
       NAZW,
       IMIE,
       UWAGI,
       CAST(COALESCE(KLASA, '') || ' ' || COALESCE(NAZIM, '') AS citext) AS A,
       ID,
       NAZIM
  FROM uCZYTL
 WHERE V = 1)SQL"},
    {"LSTCZYT2", R"SQL(CREATE VIEW LSTCZYT2 AS
SELECT SZK,
       KLASA,
       NAZW,
       IMIE,
       UWAGI,
       CAST(COALESCE(SZK, '') || ' ' || COALESCE(KLASA, '') || ' ' || COALESCE(NAZIM, '') AS citext) AS A,
       ID,
       NAZIM
  FROM uCZYTL
 WHERE V = 1)SQL"},
    {"SLOWA_KL_VW", R"SQL(CREATE VIEW SLOWA_KL_VW AS
SELECT SKL_ID,
       SKL_WLASC,
       SKL_KATAL,
       SKL_TEMAT,
       SKL_DODAT,
       SKL_TEKST,
       SKL_DANE,
       CAST(get_from_usmarc(SKL_DANE, '080', 'a') AS citext) AS SKL_UKD,
       SKL_TYP_DOK,
       SKL_ODSYLACZ,
       SKL_ICON
  FROM SLOWA_KL)SQL"},
    {"o_ar", R"SQL(CREATE VIEW o_ar AS
SELECT WST_HOS_NUM_GR AS id, WST_OPIS_ID AS id2 FROM WYST_HOS)SQL"},
    {"SK_LISTA_2", R"SQL(CREATE VIEW SK_LISTA_2 AS
SELECT e.documenttype / 10 - 1 AS typ2,
       CAST(CAST(e.inventorynumber AS varchar(10)) || k.KSINW_WYR_LIT AS citext) AS zas_nri_lit,
       e.signature,
       e.author,
       e.title,
       e.titlepartnumber,
       e.price,
       e.currency,
       e.inventorynumber,
       e.inventorybookid,
       e.barcode,
       e.holdingcheckid,
       e.status
  FROM HOLDINGCHECKENTRY e
  JOIN KSIEGA_INW k ON e.inventorybookid = k.KSINW_ID)SQL"},
    {"znacznik_konca", R"SQL(CREATE VIEW znacznik_konca AS SELECT 1 AS liczba)SQL"},
};

// For field 080, get_from_usmarc looks for 080 and two spaces at the start of the text or after a
// CR LF. If the line goes on with a821, CR, b7, CR LF, subfield a gives 821 and b gives 7. A
// missing field, subfield or closing CR LF gives an empty text, a null argument gives null. The
// nadaj_numer functions keep a number that was supplied and otherwise take the highest plus one,
// so 7 leads to 8. They return NEW because null would cancel a BEFORE INSERT; trig_rejestr may
// return null, since PostgreSQL ignores the result of an AFTER row trigger.
const Text kFunctions[] = {
    {"Date2Str", R"SQL(CREATE FUNCTION Date2Str(d timestamptz) RETURNS vc10
LANGUAGE sql STABLE
AS $$ SELECT CAST(to_char(d, 'YYYY-MM-DD') AS vc10) $$)SQL"},
    {"get_from_usmarc", R"SQL(CREATE FUNCTION get_from_usmarc(str_us text, str_pole text, str_podpole text) RETURNS text
LANGUAGE plpgsql IMMUTABLE
AS $$
DECLARE
    head  text := str_pole || '  ';
    kept  text;
    field text;
    val   text;
    p     integer;
BEGIN
    IF str_us IS NULL OR str_pole IS NULL OR str_podpole IS NULL THEN
        RETURN NULL;
    END IF;
    IF left(str_us, length(head)) = head THEN
        kept := str_us;
    ELSE
        p := strpos(str_us, E'\r\n' || head);
        IF p = 0 THEN
            RETURN '';
        END IF;
        kept := substr(str_us, p + 2);
    END IF;
    p := strpos(kept, E'\r\n');
    IF p = 0 THEN
        field := '';
    ELSE
        field := left(kept, p);               -- up to and including the CR
    END IF;
    IF left(field, length(head) + length(str_podpole)) = head || str_podpole THEN
        val := substr(field, length(head) + length(str_podpole) + 1);
    ELSE
        p := strpos(field, E'\r' || str_podpole);
        IF p = 0 THEN
            RETURN '';
        END IF;
        val := substr(field, p + 1 + length(str_podpole));
    END IF;
    p := strpos(val, E'\r');
    IF p > 0 THEN
        val := left(val, p - 1);
    END IF;
    RETURN val;
END
$$)SQL"},
    {"trig_hasla", R"SQL(CREATE FUNCTION trig_hasla() RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
    IF NEW.HOS_NUM_GR IS NULL THEN
        NEW.HOS_NUM_GR := NEW.HOS_ID;
    END IF;
    RETURN NEW;
END
$$)SQL"},
    {"trig_wlasc", R"SQL(CREATE FUNCTION trig_wlasc() RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
    IF NEW.SKL_WLASC IS NULL THEN
        NEW.SKL_WLASC := NEW.SKL_ID;
    END IF;
    RETURN NEW;
END
$$)SQL"},
    {"nadaj_numer_ksinw", R"SQL(CREATE FUNCTION nadaj_numer_ksinw() RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
    IF NEW.KSINW_NUM IS NULL THEN
        NEW.KSINW_NUM := COALESCE((SELECT max(KSINW_NUM) FROM KSIEGA_INW), 0) + 1;
    END IF;
    RETURN NEW;
END
$$)SQL"},
    {"nadaj_numer_rks", R"SQL(CREATE FUNCTION nadaj_numer_rks() RETURNS trigger
LANGUAGE plpgsql
AS $$
DECLARE
    m integer;
BEGIN
    IF NEW.RKS_NUM IS NULL THEN
        SELECT max(RKS_NUM) INTO m FROM RODZ_KS;
        IF m IS NULL THEN
            UPDATE RODZ_KS SET RKS_NUM = 1 WHERE RKS_NUM IS NULL;
        END IF;
        NEW.RKS_NUM := COALESCE(m, 0) + 1;
    END IF;
    RETURN NEW;
END
$$)SQL"},
    {"nadaj_numer_rub", R"SQL(CREATE FUNCTION nadaj_numer_rub() RETURNS trigger
LANGUAGE plpgsql
AS $$
DECLARE
    m integer;
BEGIN
    IF NEW.RUB_NUM IS NULL THEN
        SELECT max(RUB_NUM) INTO m FROM RODZ_UB;
        IF m IS NULL THEN
            UPDATE RODZ_UB SET RUB_NUM = 1 WHERE RUB_NUM IS NULL;
        END IF;
        NEW.RUB_NUM := COALESCE(m, 0) + 1;
    END IF;
    RETURN NEW;
END
$$)SQL"},
    {"nadaj_numer_spn", R"SQL(CREATE FUNCTION nadaj_numer_spn() RETURNS trigger
LANGUAGE plpgsql
AS $$
DECLARE
    m integer;
BEGIN
    IF NEW.SPN_NUM IS NULL THEN
        SELECT max(SPN_NUM) INTO m FROM SPOS_NAB;
        IF m IS NULL THEN
            UPDATE SPOS_NAB SET SPN_NUM = 1 WHERE SPN_NUM IS NULL;
        END IF;
        NEW.SPN_NUM := COALESCE(m, 0) + 1;
    END IF;
    RETURN NEW;
END
$$)SQL"},
    {"nadaj_numer_svr", R"SQL(CREATE FUNCTION nadaj_numer_svr() RETURNS trigger
LANGUAGE plpgsql
AS $$
DECLARE
    m integer;
BEGIN
    IF NEW.SRV_NUM IS NULL THEN
        SELECT max(SRV_NUM) INTO m FROM SERVER;
        IF m IS NULL THEN
            UPDATE SERVER SET SRV_NUM = 1 WHERE SRV_NUM IS NULL;
        END IF;
        NEW.SRV_NUM := COALESCE(m, 0) + 1;
    END IF;
    RETURN NEW;
END
$$)SQL"},
    {"nadaj_numer_usr", R"SQL(CREATE FUNCTION nadaj_numer_usr() RETURNS trigger
LANGUAGE plpgsql
AS $$
DECLARE
    m integer;
BEGIN
    IF NEW.USER_NUM IS NULL THEN
        SELECT max(USER_NUM) INTO m FROM USERS;
        IF m IS NULL THEN
            UPDATE USERS SET USER_NUM = 1 WHERE USER_NUM IS NULL;
        END IF;
        NEW.USER_NUM := COALESCE(m, 0) + 1;
    END IF;
    RETURN NEW;
END
$$)SQL"},
    {"trig_rejestr", R"SQL(CREATE FUNCTION trig_rejestr() RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
    IF NEW.USERAM_ID IS NOT NULL AND NEW.DATAAM IS NOT NULL
       AND NOT EXISTS (SELECT 1 FROM REJ_ZM
                       WHERE USER_ID = NEW.USERAM_ID AND CZ_ID = NEW.ID AND DT_ZM = NEW.DATAAM) THEN
        INSERT INTO REJ_ZM (USER_ID, CZ_ID, DT_ZM) VALUES (NEW.USERAM_ID, NEW.ID, NEW.DATAAM);
    END IF;
    RETURN NULL;
END
$$)SQL"},
};

// Shared search behind View() and Function(). The list carries no end marker, so count must be the
// exact number of rows: a larger one would read past the array, a smaller one would hide the last
// entries. A hit is decoded into a new QString, which the caller may change freely without
// touching the table; SlowaKlVw() and the Replaced() helper rely on having such a string of their
// own to edit. The name is used as given, so surrounding blanks or a schema prefix such as
// "public." prevent a match.
QString Find(const Text* list, size_t count, const QString& name)
{
    // Rows are tried from the top and the first match wins, so a second row with the same name
    // would never be returned. The comparison covers the whole name, not a prefix: KARANA does not
    // stop the search for KARANA2, although it stands earlier in the table. Ignoring case lets a
    // caller ask for SYGNATURA or date2str while the table spells them Sygnatura and Date2Str.
    for (size_t i = 0; i < count; ++i)
        if (name.compare(QLatin1String(list[i].name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(list[i].sql);
    // An unknown name is reported by a null string, for which isEmpty() is true, and not by an
    // exception or a log line. The derived forms pass this on: Replaced() returns early on empty
    // input, SlowaKlVw() does not find its call in it and GetFromUsmarcAs() does not find its
    // head. A mistyped name therefore ends as an empty statement at the caller, which has to test
    // for it before running the SQL.
    return QString();
}

} // namespace

// Searches the views only, so the name of a function gives an empty string here even when
// Function() knows it. The result is the final form; a step that needs an older one goes through
// ViewWithoutYearlyVolumes(), KarwypBeforeRemarks(), ZasobKsinwBeforeOwnTitles() or SlowaKlVw(),
// which start from this text. The statement is a plain CREATE VIEW, which PostgreSQL refuses if a
// relation of that name exists, so an old view has to be dropped beforehand.
QString View(const QString& name)
{
    // The division gives the number of rows at compile time, so a row added to the table is found
    // without changing a count elsewhere. It works because kViews is a real array in this scope;
    // applied to a pointer, such as the list parameter inside Find(), the same expression would
    // not give the number of rows.
    return Find(kViews, sizeof kViews / sizeof kViews[0], name);
}

// Takes the bare name without brackets or arguments. Trigger functions are looked up here like the
// others, while the statement that ties one to its table comes from Trigger() under the same name;
// the function has to be created first, because CREATE TRIGGER fails when it is absent. The text
// is a plain CREATE FUNCTION, so running it again over a function with the same argument types is
// an error.
QString Function(const QString& name)
{
    // The size must come from the same array that is passed as the list. Mixing the two tables
    // would still compile, since they have the same row type, but would cut the search short or
    // run beyond the end.
    return Find(kFunctions, sizeof kFunctions / sizeof kFunctions[0], name);
}

} // namespace SchemaObjects
