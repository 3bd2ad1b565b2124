#include "UpgradeWorkLeft.h"

#include "CSchemaStepRunner.h"
#include "SchemaObjects.h"
#include "db/CSQLQuery.h"
#include "db/Logger.h"
#include "db/SqlStatement.h"

#include <QRegularExpression>
#include <QSet>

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

// An object of the script missing from a library is one of these: an index that is no key or a trigger of
// the script's own statements, an index the free-text search function makes, or an index or trigger of
// the texts kept beside the links (made with their table by the links' function).
const char* const kIndex = "index";
const char* const kTrigger = "trigger";
const char* const kSearchIndex = "search index";
const char* const kLinkObject = "link";

// The objects the links' function makes beside its table: "index name table" and "trigger name table",
// read from the function's text (its lists' rows and the triggers it makes for each, some for the lists
// with groups only).
QList<QStringList> LinkObjects()
{
    const QString sql = SchemaObjects::Function(QStringLiteral("vey_search_links"));
    QList<QStringList> out;
    static const QRegularExpression index(QStringLiteral("CREATE INDEX ([A-Za-z_0-9]+) ON (WYST_SZUK)"), QRegularExpression::CaseInsensitiveOption);
    for (auto it = index.globalMatch(sql); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out << QStringList{QString::fromLatin1(kIndex), m.captured(1).toLower(), m.captured(2).toLower()};
    }
    static const QRegularExpression row(QStringLiteral("\\('\\w+', '(\\w+)', '\\w+', '(\\w+)', '\\w+', '\\w+', '\\w+', (true|false)\\)"));
    static const QRegularExpression name(QStringLiteral("w\\.(wyst|lista) \\|\\| '(_szuk_\\w+)'"));
    const qsizetype groupsOnly = sql.indexOf(QLatin1String("IF w.grupy THEN"));
    for (auto rows = row.globalMatch(sql); rows.hasNext();) {
        const QRegularExpressionMatch r = rows.next();
        for (auto names = name.globalMatch(sql); names.hasNext();) {
            const QRegularExpressionMatch n = names.next();
            if (groupsOnly >= 0 && n.capturedStart() > groupsOnly && r.captured(3) != QLatin1String("true"))
                continue;
            const QString table = n.captured(1) == QLatin1String("wyst") ? r.captured(1) : r.captured(2);
            out << QStringList{QString::fromLatin1(kTrigger), table + n.captured(2), table};
        }
    }
    return out;
}

// The script's objects missing from the library (each of a table the library has), as rows "kind name"
// (the kinds above), in the order to make them.
QString MissingObjectsSql()
{
    QSet<QString> keys;
    for (const SchemaObjects::ScriptKey& key : SchemaObjects::Keys())
        keys.insert(key.name.toLower());
    QStringList values;
    auto add = [&values](const char* kind, const QString& name, const QString& table, const QString& what) {
        values << QStringLiteral("(%1, %2, %3, %4, %5)")
                      .arg(Sql::QuoteLiteral(QString::fromLatin1(kind)), Sql::QuoteLiteral(name), Sql::QuoteLiteral(table.toLower()),
                           Sql::QuoteLiteral(what), QString::number(values.size()));
    };
    static const QRegularExpression onTable(QStringLiteral("\\bON\\s+([A-Za-z_0-9]+)"), QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : SchemaObjects::ScriptObjects(QStringLiteral("index"))) {
        const QRegularExpressionMatch m = onTable.match(SchemaObjects::Index(name));
        if (!keys.contains(name) && m.hasMatch())
            add(kIndex, name, m.captured(1), QString::fromLatin1(kIndex));
    }
    for (const QString& name : SchemaObjects::Triggers())
        add(kTrigger, name, SchemaObjects::TriggerTable(name), QString::fromLatin1(kTrigger));
    static const QRegularExpression searchIndex(QStringLiteral("CREATE INDEX IF NOT EXISTS ([A-Za-z_0-9]+) ON ([A-Za-z_0-9]+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    for (auto it = searchIndex.globalMatch(SchemaObjects::Function(QStringLiteral("vey_search_indexes"))); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        add(kSearchIndex, m.captured(1), m.captured(2), QString::fromLatin1(kIndex));
    }
    for (const QStringList& object : LinkObjects())
        add(kLinkObject, object.value(1), object.value(2), object.value(0));
    return QStringLiteral(
               "SELECT v.kind, v.name FROM (VALUES %1) AS v (kind, name, tbl, what, ord) WHERE pg_catalog.to_regclass(v.tbl) IS NOT NULL "
               "AND NOT CASE v.what WHEN 'index' THEN EXISTS (SELECT 1 FROM pg_catalog.pg_class i JOIN pg_catalog.pg_namespace n "
               "ON n.oid OPERATOR(pg_catalog.=) i.relnamespace WHERE n.nspname OPERATOR(pg_catalog.=) pg_catalog.current_schema() "
               "AND i.relkind OPERATOR(pg_catalog.=) 'i' AND i.relname OPERATOR(pg_catalog.=) pg_catalog.lower(v.name)) "
               "ELSE EXISTS (SELECT 1 FROM pg_catalog.pg_trigger t WHERE t.tgrelid OPERATOR(pg_catalog.=) pg_catalog.to_regclass(v.tbl) "
               "AND NOT t.tgisinternal AND t.tgname OPERATOR(pg_catalog.=) pg_catalog.lower(v.name)) END ORDER BY v.ord")
        .arg(values.join(QStringLiteral(", ")));
}

// What is missing: the keys (as MissingKeys names them) and the other objects (as rows "kind name").
bool Missing(CSQLConnection* connection, QStringList& keys, QList<QStringList>& objects, QString* error)
{
    objects.clear();
    return UpgradeWorkLeft::MissingKeys(connection, keys, error) && Sql::Rows(connection, MissingObjectsSql(), objects, error);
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

bool MissingObjects(CSQLConnection* connection, QStringList& names, QString* error)
{
    QList<QStringList> objects;
    if (!Missing(connection, names, objects, error))
        return false;
    for (const QStringList& object : std::as_const(objects))
        names << object.value(1);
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
    // Beside the keys, the indexes and triggers of the script that the library lacks (an archive restored
    // without them, a library an earlier program left so): made from the script.
    QStringList missing;
    QList<QStringList> objects;
    QString error;
    if (!Missing(query.GetConnection(), missing, objects, &error)) {
        logger.WriteLine(QStringLiteral("[Upgrade] Nie można odczytać kluczy, indeksów i wyzwalaczy bazy: ") + error);
        return -1;
    }
    if (missing.isEmpty() && objects.isEmpty())
        return 1;
    CSchemaStepRunner r(query, logger, transactionOpen);
    if (!r.Begin())
        return -1;
    bool ok = true;
    for (const SchemaObjects::ScriptKey& key : SchemaObjects::Keys())
        if (ok && missing.contains(key.name))
            ok = r.ExecPassOver(key.sql);
    bool searchIndexes = false, links = false;
    for (const QStringList& object : std::as_const(objects)) {
        const QString kind = object.value(0);
        if (ok && kind == QLatin1String(kIndex))
            ok = r.Exec(SchemaObjects::Index(object.value(1)));
        else if (ok && kind == QLatin1String(kTrigger))
            ok = r.ReplaceTrigger(object.value(1));
        searchIndexes = searchIndexes || kind == QLatin1String(kSearchIndex);
        links = links || kind == QLatin1String(kLinkObject);
    }
    // The search indexes are made by their function (each only where it is missing); the texts kept
    // beside the links are derived data, made again whole with their indexes and triggers.
    if (ok && searchIndexes)
        ok = r.Exec(QStringLiteral("SELECT vey_search_indexes()"));
    if (ok && links) {
        for (const QStringList& object : LinkObjects())
            if (ok && object.value(0) == QLatin1String(kTrigger))
                ok = r.Exec(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(object.value(1), object.value(2)));
        ok = ok && r.Exec(QStringLiteral("DROP TABLE IF EXISTS WYST_SZUK")) && r.Exec(QStringLiteral("SELECT vey_search_links()"));
    }
    if (!ok || !r.Commit()) {
        r.Rollback();
        logger.WriteLine(QStringLiteral("[Upgrade] Uzupełnienie schematu bazy nie powiodło się."));
        return -1;
    }
    return 1;
}
