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
    // The stocktaking procedures are those of the schema script of a new database.
    if (name.startsWith(QLatin1String("vey_skontrum_")) || name.startsWith(QLatin1String("vey_holdingcheck_"))) {
        const QString sql = Function(name);
        return sql.isEmpty() ? sql : QStringLiteral("CREATE OR REPLACE") + sql.mid(int(qstrlen("CREATE")));
    }
    if (name == QLatin1String("vey_recreate_user"))
        return QString::fromUtf8(kRecreateUser);
    return QString();
}

QString SkontrumInitWithoutYearlyVolumes()
{
    return QString::fromUtf8(kSkontrumInit).arg(QString::fromUtf8(kParseLists), QString());
}

} // namespace SchemaObjects
