#include "UpgradeWorkLeft.h"

#include "CSchemaStepRunner.h"
#include "SchemaObjects.h"
#include "db/CSQLQuery.h"
#include "db/Logger.h"
#include "db/SqlStatement.h"

#include <algorithm>

namespace {

// PARAM rows below 0 are descriptions not saved again: the row of description n is -n.
constexpr int kNotSavedMark = 1;

// The script's keys missing from the database, as rows of the query below, in the script's order.
QString MissingKeysSql()
{
    QStringList values;
    int order = 0;
    for (const SchemaObjects::ScriptKey& key : SchemaObjects::Keys())
        values << QStringLiteral("(%1, %2, %3, %4)")
                      .arg(QString::number(int(key.kind)), Sql::QuoteLiteral(key.name), Sql::QuoteLiteral(key.table),
                           QString::number(order++));
    if (values.isEmpty())
        return QString();
    // A table's primary key is there when the table has one, whatever its name (the steps add one only to a
    // table without); any other key by its name in the library's schema. The keys of a table the library
    // lacks are no keys its data kept out.
    return QStringLiteral(
               "SELECT v.name FROM (VALUES %1) AS v (kind, name, tbl, ord) WHERE pg_catalog.to_regclass(v.tbl) IS NOT NULL "
               "AND NOT CASE v.kind "
               "WHEN %2 THEN EXISTS (SELECT 1 FROM pg_catalog.pg_constraint c WHERE c.conrelid OPERATOR(pg_catalog.=) "
               "pg_catalog.to_regclass(v.tbl) AND c.contype OPERATOR(pg_catalog.=) 'p') "
               "WHEN %3 THEN EXISTS (SELECT 1 FROM pg_catalog.pg_constraint c JOIN pg_catalog.pg_namespace n ON n.oid "
               "OPERATOR(pg_catalog.=) c.connamespace WHERE n.nspname OPERATOR(pg_catalog.=) pg_catalog.current_schema() AND "
               "c.conname OPERATOR(pg_catalog.=) pg_catalog.lower(v.name)) "
               "ELSE EXISTS (SELECT 1 FROM pg_catalog.pg_class i JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) "
               "i.relnamespace WHERE n.nspname OPERATOR(pg_catalog.=) pg_catalog.current_schema() AND i.relkind "
               "OPERATOR(pg_catalog.=) 'i' AND i.relname OPERATOR(pg_catalog.=) pg_catalog.lower(v.name)) END ORDER BY v.ord")
        .arg(values.join(QStringLiteral(", ")), QString::number(int(SchemaObjects::ScriptKey::PrimaryKey)),
             QString::number(int(SchemaObjects::ScriptKey::ForeignKey)));
}

} // namespace

namespace UpgradeWorkLeft {

bool RecordDescriptions(CSQLConnection* connection, const QList<int>& notSaved, QString* error)
{
    if (!Sql::Exec(connection, QStringLiteral("DELETE FROM PARAM WHERE PAR_ID < 0"), error))
        return false;
    QList<int> ids = notSaved;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QStringList rows;
    for (const int id : std::as_const(ids))
        if (id > 0)
            rows << QStringLiteral("(%1, %2)").arg(QString::number(-id), QString::number(kNotSavedMark));
    // In pieces, so that no statement grows without end with a library whose every description failed.
    for (qsizetype at = 0; at < rows.size(); at += 1000)
        if (!Sql::Exec(connection, QStringLiteral("INSERT INTO PARAM (PAR_ID, PAR_INT) VALUES %1").arg(rows.mid(at, 1000).join(QStringLiteral(", "))),
                       error))
            return false;
    return true;
}

bool MissingKeys(CSQLConnection* connection, QStringList& keys, QString* error)
{
    keys.clear();
    const QString sql = MissingKeysSql();
    QList<QStringList> rows;
    if (sql.isEmpty() || !Sql::Rows(connection, sql, rows, error)) {
        if (sql.isEmpty() && error)
            *error = QStringLiteral("brak kluczy w skrypcie schematu");
        return false;
    }
    for (const QStringList& row : std::as_const(rows))
        keys << row.value(0);
    return true;
}

bool Read(CSQLConnection* connection, bool keys, Left& left, QString* error)
{
    left = Left();
    if (!Sql::Ints(connection,
                   QStringLiteral("SELECT -p.PAR_ID FROM PARAM p WHERE p.PAR_ID < 0 AND EXISTS (SELECT 1 FROM OPIS o WHERE "
                                  "o.OPIS_ID = -p.PAR_ID) ORDER BY 1"),
                   left.descriptions, error))
        return false;
    return !keys || MissingKeys(connection, left.keys, error);
}

QString NotSavedText(const QList<int>& ids)
{
    QList<int> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QStringList named;
    for (const int id : std::as_const(sorted))
        named << QString::number(id);
    return QStringLiteral("Nie udało się zapisać ponownie opisów o id: %1 (razem %2); zachowały one dotychczasowe indeksy.\n"
                          "Szczegóły zapisano w pliku vey.log.")
        .arg(named.join(QStringLiteral(", ")), QString::number(sorted.size()));
}

QString Text(const Left& left)
{
    QStringList parts;
    if (!left.descriptions.isEmpty())
        parts << NotSavedText(left.descriptions) +
                     QStringLiteral("\nZapisze je ponownie przebudowa indeksów bazy („Inne” › „Administracja” › „Przebudowa "
                                    "indeksów bazy...”), gdy opisy zostaną poprawione.");
    if (!left.keys.isEmpty())
        parts << QStringLiteral("Nie utworzono kluczy, na które nie pozwalają dane bazy: %1. Każda aktualizacja próbuje je "
                                "utworzyć ponownie; przyczyny zapisano w pliku vey.log.")
                     .arg(left.keys.join(QStringLiteral(", ")));
    return parts.join(QStringLiteral("\r\n"));
}

} // namespace UpgradeWorkLeft

int CompleteKeys(int& transactionOpen, CSQLQuery& query, Logger& logger)
{
    QStringList missing;
    QString error;
    if (!UpgradeWorkLeft::MissingKeys(query.GetConnection(), missing, &error)) {
        logger.WriteLine(QStringLiteral("[Upgrade] Nie można odczytać kluczy bazy: ") + error);
        return -1;
    }
    if (missing.isEmpty())
        return 1;
    CSchemaStepRunner r(query, logger, transactionOpen);
    if (!r.Begin())
        return -1;
    bool ok = true;
    for (const SchemaObjects::ScriptKey& key : SchemaObjects::Keys())
        if (ok && missing.contains(key.name))
            ok = r.ExecPassOver(key.sql);
    if (!ok || !r.Commit()) {
        r.Rollback();
        logger.WriteLine(QStringLiteral("[Upgrade] Uzupełnienie schematu bazy nie powiodło się."));
        return -1;
    }
    return 1;
}
