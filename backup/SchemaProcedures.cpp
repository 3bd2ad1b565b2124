// The stored procedures of the stocktaking storages and the user re-creation, as functions of the same
// names. A procedure's return status and its OUTPUT parameter become OUT columns ("status" first, then
// "res"), so that "SELECT * FROM f(...)" and the driver's call escape read both.
#include "SchemaObjects.h"

namespace SchemaObjects {

namespace {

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
    // The stocktaking start of the script, before yearly volumes of periodicals were counted in.
    QString sql = Procedure(QStringLiteral("vey_skontrum_init"));
    const QString yearlyVolumes = QStringLiteral(" OR z.ZCZ_ISROCZNIK = 1");
    if (!sql.contains(yearlyVolumes))
        return QString();
    return sql.remove(yearlyVolumes);
}

} // namespace SchemaObjects
