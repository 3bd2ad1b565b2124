// The stored procedures of the stocktaking storages and the user re-creation, as functions of the same
// names. A procedure's return status and its OUTPUT parameter become OUT columns ("status" first, then
// "res"), so that "SELECT * FROM f(...)" and the driver's call escape read both.
#include "SchemaObjects.h"

namespace SchemaObjects {

namespace {

// The id lists of the stocktaking start: ids separated by commas (blanks allowed); empty gives none.
const char* const kParseLists = R"SQL(
        books := CASE WHEN btrim(COALESCE(par1, '')) = '' THEN '{}'
                      ELSE string_to_array(replace(par1, ' ', ''), ',')::integer[] END;
        ways := CASE WHEN btrim(COALESCE(par2, '')) = '' THEN '{}'
                     ELSE string_to_array(replace(par2, ' ', ''), ',')::integer[] END;)SQL";

const char* const kSkontrumInit = R"SQL(CREATE FUNCTION vey_skontrum_init(data varchar, uwagi varchar, par1 varchar, par2 varchar, OUT res integer)
LANGUAGE plpgsql
AS $$
DECLARE
    new_id integer;
    prev_id integer;
    books integer[];
    ways integer[];
    b integer;
BEGIN
    IF EXISTS (SELECT 1 FROM SKONTRUM_INFO WHERE SKI_STATUS > 0) THEN
        res := 10;
        RETURN;
    END IF;
    BEGIN%1
        INSERT INTO SKONTRUM_INFO (SKI_DATA_START, SKI_UWAGI_START, SKI_KSINW_LISTA, SKI_STATUS)
        VALUES (data, uwagi, par1, 2);
        SELECT max(SKI_ID) INTO new_id FROM SKONTRUM_INFO;
        UPDATE PARAM SET PAR_INT = new_id, PAR_CHR = 'aktualne skontrum' WHERE PAR_ID = 14;
        INSERT INTO SKONTRUM (SK_SKI_ID, SK_ZAS_ID, SK_UB)
        SELECT new_id, z.ZAS_ID, 0
          FROM ZASOB z
          JOIN OPIS o ON o.OPIS_ID = z.ZAS_OPIS_ID
         WHERE z.ZKS_UB_ID IS NULL
           AND NOT EXISTS (SELECT 1 FROM uWYPOZ w WHERE w.WOL_ID = z.ZAS_ID)
           AND (o.OPIS_TYP < 60 OR o.OPIS_TYP > 80%2)
           AND (cardinality(books) = 0 OR z.ZAS_KSINW_ID = ANY (books))
           AND (cardinality(ways) = 0 OR z.ZKS_SPN_ID = ANY (ways));
        FOREACH b IN ARRAY books LOOP
            SELECT max(i.SKI_ID) INTO prev_id
              FROM SKONTRUM_INFO i
             WHERE i.SKI_ID <> new_id
               AND ',' || replace(i.SKI_KSINW_LISTA, ' ', '') || ',' LIKE '%,' || b || ',%';
            IF prev_id IS NOT NULL THEN
                UPDATE SKONTRUM s
                   SET SK_UB = p.SK_UB
                  FROM SKONTRUM p
                  JOIN ZASOB z ON z.ZAS_ID = p.SK_ZAS_ID
                 WHERE p.SK_SKI_ID = prev_id AND p.SK_UB IN (1, 2) AND z.ZAS_KSINW_ID = b
                   AND s.SK_SKI_ID = new_id AND s.SK_ZAS_ID = p.SK_ZAS_ID;
            END IF;
        END LOOP;
        res := 0;
    EXCEPTION WHEN OTHERS THEN
        res := 9;
    END;
END
$$)SQL";

const char* const kSkontrumEnd = R"SQL(CREATE FUNCTION vey_skontrum_end(data_stop varchar, uwagi_stop varchar) RETURNS integer
LANGUAGE plpgsql
AS $$
DECLARE
    cur integer;
    prev_id integer;
    lista text;
    b text;
BEGIN
    SELECT PAR_INT INTO cur FROM PARAM WHERE PAR_ID = 14 LIMIT 1;
    IF cur IS NULL OR cur <= 0 THEN
        RAISE NOTICE 'Nie ma aktywnego skontrum w bazie';
        RETURN 1;
    END IF;
    BEGIN
        SELECT SKI_KSINW_LISTA INTO lista FROM SKONTRUM_INFO WHERE SKI_ID = cur;
        FOREACH b IN ARRAY string_to_array(replace(COALESCE(lista, ''), ' ', ''), ',') LOOP
            CONTINUE WHEN b = '';
            SELECT max(i.SKI_ID) INTO prev_id
              FROM SKONTRUM_INFO i
             WHERE i.SKI_ID <> cur
               AND ',' || replace(i.SKI_KSINW_LISTA, ' ', '') || ',' LIKE '%,' || b || ',%';
            IF prev_id IS NOT NULL THEN
                UPDATE SKONTRUM s
                   SET SK_UB = 2
                 WHERE s.SK_SKI_ID = cur
                   AND EXISTS (SELECT 1 FROM SKONTRUM p WHERE p.SK_SKI_ID = prev_id AND p.SK_ZAS_ID = s.SK_ZAS_ID);
            END IF;
        END LOOP;
        UPDATE SKONTRUM SET SK_UB = 2 WHERE SK_SKI_ID = cur AND SK_UB = 1;
        UPDATE SKONTRUM SET SK_UB = 1 WHERE SK_SKI_ID = cur AND SK_UB = 0;
        UPDATE SKONTRUM_INFO SET SKI_STATUS = 0, SKI_DATA_STOP = data_stop, SKI_UWAGI_STOP = uwagi_stop WHERE SKI_ID = cur;
        UPDATE PARAM SET PAR_INT = 0 WHERE PAR_ID = 14;
    EXCEPTION WHEN OTHERS THEN
        RAISE NOTICE 'blad2';
        RETURN -1;
    END;
    RETURN 0;
END
$$)SQL";

const char* const kSkontrumDel = R"SQL(CREATE FUNCTION vey_skontrum_del(typid integer, id integer, zasksinwid integer, bc varchar) RETURNS integer
LANGUAGE plpgsql
AS $$
DECLARE
    cur integer;
BEGIN
    SELECT PAR_INT INTO cur FROM PARAM WHERE PAR_ID = 14 LIMIT 1;
    IF cur IS NULL OR cur <= 0 THEN
        RAISE NOTICE 'W bazie nie ma aktywnego skontrum.';
        RETURN 2;
    END IF;
    IF typid = 1 THEN
        DELETE FROM SKONTRUM WHERE SK_SKI_ID = cur AND SK_ZAS_ID = vey_skontrum_del.id;
        IF NOT FOUND THEN
            RAISE NOTICE 'Nie ma tego zasobu w aktualnym skontrum.';
            RETURN 1;
        END IF;
    ELSIF typid = 2 THEN
        DELETE FROM SKONTRUM s
         USING ZASOB z
         WHERE s.SK_SKI_ID = cur AND s.SK_ZAS_ID = z.ZAS_ID
           AND z.ZAS_NRI = vey_skontrum_del.id AND z.ZAS_KSINW_ID = zasksinwid;
        IF NOT FOUND THEN
            RAISE NOTICE 'W danej księdze inwentarzowej nie ma takiego numeru inwentarzowego.';
            RETURN 3;
        END IF;
    ELSIF typid = 3 THEN
        DELETE FROM SKONTRUM s
         USING ZASOB z
         WHERE s.SK_SKI_ID = cur AND s.SK_ZAS_ID = z.ZAS_ID AND z.ZAS_BARCOD = bc;
        IF NOT FOUND THEN
            RAISE NOTICE 'W danej księdze inwentarzowej nie ma zasobu powiązanego z tym kodem kreskowym.';
            RETURN 4;
        END IF;
    END IF;
    RETURN 0;
END
$$)SQL";

const char* const kHoldingCheckInit = R"SQL(CREATE FUNCTION vey_holdingcheck_init(startdate varchar, startnote varchar, par1 varchar, par2 varchar, par3 integer,
                                      lastholdingcheck_id integer, lastholdingcheckold_id integer,
                                      OUT status integer, OUT res integer)
LANGUAGE plpgsql
AS $$
#variable_conflict use_column
DECLARE
    new_number integer;
    new_id integer;
    books integer[];
    ways integer[];
BEGIN
    status := 0;
    IF EXISTS (SELECT 1 FROM SKONTRUM_INFO i WHERE i.SKI_STATUS > 0)
       OR EXISTS (SELECT 1 FROM HOLDINGCHECK h WHERE h.status = 0) THEN
        status := 10;
        res := 10;
        RETURN;
    END IF;
    SELECT COALESCE(max(h.number), 0) + 1 INTO new_number FROM HOLDINGCHECK h;
    BEGIN%1
        INSERT INTO HOLDINGCHECK (number, startdate, startnote, status, lastholdingcheck_id, lastholdingcheckold_id)
        VALUES (new_number, vey_holdingcheck_init.startdate, vey_holdingcheck_init.startnote, 0,
                vey_holdingcheck_init.lastholdingcheck_id, vey_holdingcheck_init.lastholdingcheckold_id)
        RETURNING id INTO new_id;
        UPDATE PARAM SET PAR_INT = new_id, PAR_CHR = 'aktualne skontrum' WHERE PAR_ID = 14;
        INSERT INTO HOLDINGCHECKWAYACQ (holdingcheckid, wayacquisitionid)
        SELECT new_id, s.SPN_ID FROM SPOS_NAB s WHERE cardinality(ways) = 0 OR s.SPN_ID = ANY (ways) ORDER BY s.SPN_ID;
        IF par3 = 1 THEN
            INSERT INTO HOLDINGCHECKWAYACQ (holdingcheckid, wayacquisitionid) VALUES (new_id, NULL);
        END IF;
        -- An empty book list names no book: the start fails.
        IF cardinality(books) = 0 THEN
            RAISE EXCEPTION 'vey_holdingcheck_init: brak ksiąg inwentarzowych';
        END IF;
        INSERT INTO HOLDINGCHECKINVBOOK (lastinventorynumber, lastlossnumber, holdingcheckid, inventorybookid)
        SELECT 0, 0, new_id, k.KSINW_ID FROM KSIEGA_INW k WHERE k.KSINW_ID = ANY (books) ORDER BY k.KSINW_ID;
        INSERT INTO HOLDINGCHECKENTRY (author, title, titlepartnumber, signature, currency, price, inventorynumber,
                                       barcode, holdingcheckid, inventorybookid, documenttype, status)
        SELECT o.OPIS_AUTOR, o.OPIS_TYTUL, z.ZKS_OZN_TOMU, z.ZKS_SYGNAT, CAST(z.ZKS_R_CENY AS varchar(20)), z.ZKS_CENA,
               z.ZAS_NRI, z.ZAS_BARCOD, new_id, z.ZAS_KSINW_ID, o.OPIS_TYP,
               CASE WHEN z.ZAS_STATUS = 1 THEN 4 ELSE 1 END
          FROM ZASOB z
          JOIN OPIS o ON o.OPIS_ID = z.ZAS_OPIS_ID
         WHERE z.ZAS_KSINW_ID IS NOT NULL
           AND (cardinality(books) = 0 OR z.ZAS_KSINW_ID = ANY (books))
           AND (cardinality(ways) = 0 OR z.ZKS_SPN_ID = ANY (ways))
         ORDER BY z.ZAS_KSINW_ID, z.ZAS_NRI;
        UPDATE HOLDINGCHECKENTRY e
           SET status = 5
         WHERE e.holdingcheckid = new_id
           AND (cardinality(books) = 0 OR e.inventorybookid = ANY (books))
           AND EXISTS (SELECT 1 FROM ZASOB z JOIN uWYPOZ w ON w.WOL_ID = z.ZAS_ID
                        WHERE z.ZAS_KSINW_ID = e.inventorybookid AND z.ZAS_NRI = e.inventorynumber);
        UPDATE HOLDINGCHECKINVBOOK i
           SET lastinventorynumber = COALESCE((SELECT max(z.ZAS_NRI) FROM ZASOB z WHERE z.ZAS_KSINW_ID = i.inventorybookid), 0),
               lastlossnumber = COALESCE((SELECT max(u.UB_NUMER) FROM ZASOB z JOIN UBYTEK u ON u.UB_ID = z.ZKS_UB_ID
                                           WHERE z.ZAS_KSINW_ID = i.inventorybookid), 0)
         WHERE i.holdingcheckid = new_id;
        IF vey_holdingcheck_init.lastholdingcheck_id > 0 THEN
            UPDATE HOLDINGCHECKENTRY e
               SET status = 2
             WHERE e.holdingcheckid = new_id AND e.status = 1
               AND e.inventorybookid IN (SELECT i.inventorybookid FROM HOLDINGCHECKINVBOOK i WHERE i.holdingcheckid = new_id)
               AND EXISTS (SELECT 1 FROM HOLDINGCHECKENTRY p
                            WHERE p.holdingcheckid = vey_holdingcheck_init.lastholdingcheck_id
                              AND p.inventorybookid = e.inventorybookid AND p.inventorynumber = e.inventorynumber
                              AND p.status IN (1, 2));
        END IF;
        IF vey_holdingcheck_init.lastholdingcheckold_id > 0 THEN
            UPDATE HOLDINGCHECKENTRY e
               SET status = 2
             WHERE e.holdingcheckid = new_id AND e.status = 1
               AND e.inventorybookid IN (SELECT i.inventorybookid FROM HOLDINGCHECKINVBOOK i WHERE i.holdingcheckid = new_id)
               AND EXISTS (SELECT 1 FROM SKONTRUM s JOIN ZASOB z ON z.ZAS_ID = s.SK_ZAS_ID
                            WHERE s.SK_SKI_ID = vey_holdingcheck_init.lastholdingcheckold_id AND s.SK_UB IN (1, 2)
                              AND z.ZAS_KSINW_ID = e.inventorybookid AND z.ZAS_NRI = e.inventorynumber);
        END IF;
        res := 0;
    EXCEPTION WHEN OTHERS THEN
        res := 9;
    END;
END
$$)SQL";

const char* const kHoldingCheckDel = R"SQL(CREATE FUNCTION vey_holdingcheck_del(holdingcheck_id integer, OUT status integer, OUT res integer)
LANGUAGE plpgsql
AS $$
#variable_conflict use_column
BEGIN
    IF NOT EXISTS (SELECT 1 FROM HOLDINGCHECK h WHERE h.id = vey_holdingcheck_del.holdingcheck_id) THEN
        status := 1;
        res := 1;
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM HOLDINGCHECK h WHERE h.id = vey_holdingcheck_del.holdingcheck_id AND h.status = 0) THEN
        status := 2;
        res := 2;
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM HOLDINGCHECK h WHERE h.lastholdingcheck_id = vey_holdingcheck_del.holdingcheck_id) THEN
        status := 3;
        res := 3;
        RETURN;
    END IF;
    status := 0;
    BEGIN
        DELETE FROM HOLDINGCHECKWAYACQ w WHERE w.holdingcheckid = vey_holdingcheck_del.holdingcheck_id;
        DELETE FROM HOLDINGCHECKINVBOOK i WHERE i.holdingcheckid = vey_holdingcheck_del.holdingcheck_id;
        DELETE FROM HOLDINGCHECKENTRY e WHERE e.holdingcheckid = vey_holdingcheck_del.holdingcheck_id;
        DELETE FROM HOLDINGCHECK h WHERE h.id = vey_holdingcheck_del.holdingcheck_id;
        res := 0;
    EXCEPTION WHEN OTHERS THEN
        res := 9;
    END;
END
$$)SQL";

const char* const kHoldingCheckUnend = R"SQL(CREATE FUNCTION vey_holdingcheck_unend() RETURNS integer
LANGUAGE plpgsql
AS $$
DECLARE
    last_id integer;
BEGIN
    IF NOT EXISTS (SELECT 1 FROM HOLDINGCHECK) THEN
        RAISE NOTICE 'brak skontrum w bazie';
        RETURN 2;
    END IF;
    IF COALESCE((SELECT max(PAR_INT) FROM PARAM WHERE PAR_ID = 14), 0) > 0 THEN
        RAISE NOTICE 'w bazie jest już otwarte skontrum';
        RETURN 3;
    END IF;
    BEGIN
        SELECT max(h.id) INTO last_id FROM HOLDINGCHECK h;
        UPDATE PARAM SET PAR_INT = last_id WHERE PAR_ID = 14;
        UPDATE HOLDINGCHECK h SET status = 0 WHERE h.id = last_id;
    EXCEPTION WHEN OTHERS THEN
        RETURN 1;
    END;
    RETURN 0;
END
$$)SQL";

// The program's login becomes the owner-like user of this database again: the work tables of old
// workstations (opis_temp_*) go, and the login gets every right on the database's objects.
const char* const kRecreateUser = R"SQL(CREATE FUNCTION vey_recreate_user(username varchar DEFAULT 'vey', basename varchar DEFAULT 'vey2000') RETURNS void
LANGUAGE plpgsql
AS $$
DECLARE
    t record;
    n integer := 0;
BEGIN
    FOR t IN SELECT table_schema, table_name
               FROM information_schema.tables
              WHERE table_type = 'BASE TABLE' AND lower(table_name) LIKE 'opis\_temp\_%'
    LOOP
        EXECUTE format('DROP TABLE %I.%I', t.table_schema, t.table_name);
        n := n + 1;
    END LOOP;
    IF n = 0 THEN
        RAISE NOTICE 'Nie ma tabel tymczasowych opis_temp_*';
    END IF;
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = username) THEN
        EXECUTE format('GRANT USAGE, CREATE ON SCHEMA public TO %I', username);
        EXECUTE format('GRANT ALL PRIVILEGES ON ALL TABLES IN SCHEMA public TO %I', username);
        EXECUTE format('GRANT ALL PRIVILEGES ON ALL SEQUENCES IN SCHEMA public TO %I', username);
        EXECUTE format('GRANT ALL PRIVILEGES ON ALL FUNCTIONS IN SCHEMA public TO %I', username);
    END IF;
END
$$)SQL";

} // namespace

QString Procedure(const QString& name)
{
    const QString lists = QString::fromUtf8(kParseLists);
    if (name == QLatin1String("vey_skontrum_init"))
        return QString::fromUtf8(kSkontrumInit).arg(lists, QStringLiteral(" OR z.ZCZ_ISROCZNIK = 1"));
    if (name == QLatin1String("vey_skontrum_end"))
        return QString::fromUtf8(kSkontrumEnd);
    if (name == QLatin1String("vey_skontrum_del"))
        return QString::fromUtf8(kSkontrumDel);
    if (name == QLatin1String("vey_holdingcheck_init"))
        return QString::fromUtf8(kHoldingCheckInit).arg(lists);
    if (name == QLatin1String("vey_holdingcheck_del"))
        return QString::fromUtf8(kHoldingCheckDel);
    if (name == QLatin1String("vey_holdingcheck_unend"))
        return QString::fromUtf8(kHoldingCheckUnend);
    if (name == QLatin1String("vey_recreate_user"))
        return QString::fromUtf8(kRecreateUser);
    return QString();
}

QString SkontrumInitWithoutYearlyVolumes()
{
    return QString::fromUtf8(kSkontrumInit).arg(QString::fromUtf8(kParseLists), QString());
}

} // namespace SchemaObjects
