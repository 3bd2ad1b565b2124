#include "CCatalogueModule.h"

#include "db/Logger.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// The statement procedures have one source: the schema script of a new database (sql/vey2000.sql,
// built into the library). A step installs exactly the text a new database gets, as CREATE OR REPLACE.
QString ScriptFunction(const QString& name)
{
    static const QString script = [] {
        QFile f(QStringLiteral(":/upgrade-schema/vey2000.sql"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();
    const QRegularExpression head(QStringLiteral("^CREATE FUNCTION %1\\(").arg(QRegularExpression::escape(name)),
                                  QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = head.match(script);
    if (!m.hasMatch())
        return QString();
    // The body is dollar-quoted; the statement ends with the line "$$;".
    const qsizetype end = script.indexOf(QLatin1String("\n$$;"), m.capturedStart());
    if (end < 0)
        return QString();
    const QString text = script.mid(m.capturedStart(), end + 3 - m.capturedStart());
    return QStringLiteral("CREATE OR REPLACE") + text.mid(int(qstrlen("CREATE")));
}

// The stocktaking procedures of the old storage in the form this version leaves; the main program
// replaces vey_skontrum_init, vey_skontrum_end and vey_skontrum_del in later versions.
const char* const kSkontrumInit = R"SQL(CREATE FUNCTION vey_skontrum_init(data varchar, uwagi varchar, par1 varchar, par2 varchar, OUT res integer)
LANGUAGE plpgsql
AS $$
DECLARE
    new_id integer;
    books integer[];
    ways integer[];
BEGIN
    IF EXISTS (SELECT 1 FROM SKONTRUM_INFO WHERE SKI_STATUS > 0) THEN
        res := 10;
        RETURN;
    END IF;
    BEGIN
        books := CASE WHEN btrim(COALESCE(par1, '')) = '' THEN '{}' ELSE string_to_array(replace(par1, ' ', ''), ',')::integer[] END;
        ways := CASE WHEN btrim(COALESCE(par2, '')) = '' THEN '{}' ELSE string_to_array(replace(par2, ' ', ''), ',')::integer[] END;
        INSERT INTO SKONTRUM_INFO (SKI_DATA_START, SKI_UWAGI_START, SKI_KSINW_LISTA, SKI_STATUS) VALUES (data, uwagi, par1, 2);
        SELECT max(SKI_ID) INTO new_id FROM SKONTRUM_INFO;
        UPDATE PARAM SET PAR_INT = new_id, PAR_CHR = 'aktualne skontrum' WHERE PAR_ID = 14;
        INSERT INTO SKONTRUM (SK_SKI_ID, SK_ZAS_ID, SK_UB)
        SELECT new_id, z.ZAS_ID, 0
          FROM ZASOB z
          JOIN OPIS o ON o.OPIS_ID = z.ZAS_OPIS_ID
         WHERE z.ZKS_UB_ID IS NULL
           AND NOT EXISTS (SELECT 1 FROM uWYPOZ w WHERE w.WOL_ID = z.ZAS_ID)
           AND (o.OPIS_TYP < 60 OR o.OPIS_TYP > 80)
           AND (cardinality(books) = 0 OR z.ZAS_KSINW_ID = ANY (books))
           AND (cardinality(ways) = 0 OR z.ZKS_SPN_ID = ANY (ways));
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
BEGIN
    SELECT PAR_INT INTO cur FROM PARAM WHERE PAR_ID = 14 LIMIT 1;
    IF cur IS NULL OR cur <= 0 THEN
        RAISE NOTICE 'Nie ma aktywnego skontrum w bazie';
        RETURN 1;
    END IF;
    BEGIN
        UPDATE SKONTRUM SET SK_UB = CASE SK_UB WHEN 1 THEN 2 WHEN 0 THEN 1 END WHERE SK_SKI_ID = cur AND SK_UB IN (0, 1);
        UPDATE SKONTRUM_INFO SET SKI_STATUS = 0, SKI_DATA_STOP = data_stop, SKI_UWAGI_STOP = uwagi_stop WHERE SKI_ID = cur;
        UPDATE PARAM SET PAR_INT = 0 WHERE PAR_ID = 14;
    EXCEPTION WHEN OTHERS THEN
        RAISE NOTICE 'blad2';
        RETURN 1;
    END;
    RETURN 0;
END
$$)SQL";

const char* const kSkontrumUnend = R"SQL(CREATE FUNCTION vey_skontrum_unend() RETURNS integer
LANGUAGE plpgsql
AS $$
DECLARE
    last_id integer;
BEGIN
    IF NOT EXISTS (SELECT 1 FROM SKONTRUM_INFO) THEN
        RAISE NOTICE 'brak skontrum w bazie';
        RETURN 2;
    END IF;
    IF COALESCE((SELECT max(PAR_INT) FROM PARAM WHERE PAR_ID = 14), 0) > 0 THEN
        RAISE NOTICE 'w bazie jest już otwarte skontrum';
        RETURN 3;
    END IF;
    BEGIN
        SELECT max(SKI_ID) INTO last_id FROM SKONTRUM_INFO;
        UPDATE PARAM SET PAR_INT = last_id WHERE PAR_ID = 14;
        UPDATE SKONTRUM SET SK_UB = CASE SK_UB WHEN 1 THEN 0 WHEN 2 THEN 1 END WHERE SK_SKI_ID = last_id AND SK_UB IN (1, 2);
        UPDATE SKONTRUM_INFO SET SKI_UWAGI_STOP = NULL, SKI_DATA_STOP = NULL, SKI_STATUS = 2 WHERE SKI_ID = last_id;
    EXCEPTION WHEN OTHERS THEN
        RETURN 1;
    END;
    RETURN 0;
END
$$)SQL";

const char* const kSkontrumDel = R"SQL(CREATE FUNCTION vey_skontrum_del(typid integer, id integer, zasksinwid integer) RETURNS integer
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
        DELETE FROM SKONTRUM s USING ZASOB z
         WHERE s.SK_SKI_ID = cur AND s.SK_ZAS_ID = z.ZAS_ID AND z.ZAS_NRI = vey_skontrum_del.id AND z.ZAS_KSINW_ID = zasksinwid;
        IF NOT FOUND THEN
            RAISE NOTICE 'W danej księdze inwentarzowej nie ma takiego numeru inwentarzowego.';
            RETURN 3;
        END IF;
    END IF;
    RETURN 0;
END
$$)SQL";

const char* const kSkontrumInwdel = R"SQL(CREATE FUNCTION vey_skontrum_inwdel(zasid integer, skiid integer) RETURNS integer
LANGUAGE plpgsql
AS $$
BEGIN
    DELETE FROM SKONTRUM WHERE SK_ZAS_ID = zasid AND SK_SKI_ID = skiid;
    IF NOT FOUND THEN
        RETURN 1;
    END IF;
    RETURN 0;
END
$$)SQL";

} // namespace

QStringList CCatalogueModule::ProcedureNames()
{
    return {QStringLiteral("vey_zestawienie_zrodlo_ok"),  QStringLiteral("vey_zestawienie_add_all"),
            QStringLiteral("vey_zestawienie_add_all_check"), QStringLiteral("vey_zestawienie_remove_all"),
            QStringLiteral("vey_zestawienie_remove_all_check"),
            QStringLiteral("vey_skontrum_init"),          QStringLiteral("vey_skontrum_end"),
            QStringLiteral("vey_skontrum_unend"),         QStringLiteral("vey_skontrum_del"),
            QStringLiteral("vey_skontrum_inwdel")};
}

QString CCatalogueModule::ProcedureSql(const QString& name)
{
    if (name.startsWith(QLatin1String("vey_zestawienie_")))
        return ScriptFunction(name);
    if (name == QLatin1String("vey_skontrum_init"))
        return QString::fromUtf8(kSkontrumInit);
    if (name == QLatin1String("vey_skontrum_end"))
        return QString::fromUtf8(kSkontrumEnd);
    if (name == QLatin1String("vey_skontrum_unend"))
        return QString::fromUtf8(kSkontrumUnend);
    if (name == QLatin1String("vey_skontrum_del"))
        return QString::fromUtf8(kSkontrumDel);
    if (name == QLatin1String("vey_skontrum_inwdel"))
        return QString::fromUtf8(kSkontrumInwdel);
    return QString();
}

static QString DropProcedure(const QString& name)
{
    return QStringLiteral("DROP FUNCTION IF EXISTS %1").arg(name);
}

int CCatalogueModule::Upgrade101to102()
{
    if (!BeginTrans())
        return -1;
    const QStringList statements{
        ProcedureSql(QStringLiteral("vey_zestawienie_zrodlo_ok")),
        DropProcedure(QStringLiteral("vey_zestawienie_add_all")),
        ProcedureSql(QStringLiteral("vey_zestawienie_add_all")),
        DropProcedure(QStringLiteral("vey_zestawienie_add_all_check")),
        ProcedureSql(QStringLiteral("vey_zestawienie_add_all_check")),
        QStringLiteral("DROP TABLE IF EXISTS OPIS_TEMP"),
        QStringLiteral("CREATE TABLE OPIS_TEMP (OPIS_ID integer NOT NULL)"),
        QStringLiteral("CREATE UNIQUE INDEX IX_ID_TEMP ON OPIS_TEMP (OPIS_ID)"),
    };
    for (int i = 0; i < statements.size(); ++i) {
        if (ExecuteStatement(statements[i]) < 0) {
            RollbackTrans();
            return -(i + 1);
        }
    }
    // A commit that fails undoes the whole step so far: the step must not go on to its version.
    if (!CommitTrans()) {
        RollbackTrans();
        return -int(statements.size() + 1);
    }
    return 1;
}

int CCatalogueModule::Upgrade102to103()
{
    Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    for (const QString& name : ProcedureNames()) {
        int rc = ExecuteStatement(DropProcedure(name));
        if (rc >= 0)
            rc = ExecuteStatement(ProcedureSql(name));
        if (rc < 0) {
            log.WriteLine(QStringLiteral("Katalog:: zmiana wersji 102->103 nie powiodła się. Kod błędu: %1.").arg(rc));
            return rc;
        }
    }
    return 1;
}
