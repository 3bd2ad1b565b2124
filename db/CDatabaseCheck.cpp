#include "CDatabaseCheck.h"

#include "db/CSQLQuery.h"
#include "db/SqlStatement.h"

#include <QList>
#include <QPair>
#include <QStringList>

namespace {

// The objects of one kind to check, as (oid, name).
bool ListObjects(CSQLConnection* connection, const QString& sql, QList<QPair<QString, QString>>& out, QString& error)
{
    QList<QStringList> rows;
    if (!Sql::Rows(connection, sql, rows, &error))
        return false;
    for (const QStringList& row : rows)
        out.append({row.value(0), row.value(1)});
    return true;
}

// A failed check statement says nothing of the database unless the server found damage (class XX: data or
// index corrupted, an internal error on reading); a missing or refused function, a lost link, a lock or a
// cancellation only mean that the check did not run.
bool CouldNotRun(const QString& state)
{
    // 40: a deadlock or a serialization failure met while checking says nothing about the data.
    for (const char* cls : {"08", "40", "42", "53", "55", "57", "58", "HY"})
        if (state.startsWith(QLatin1String(cls)))
            return true;
    return state.isEmpty();
}

} // namespace

QStringList CDatabaseCheck::PrepareStatements(const QString& role)
{
    // Named in full: the administrator's session resolves names in the server's catalogue only.
    return {QStringLiteral("CREATE EXTENSION IF NOT EXISTS amcheck SCHEMA public"),
            QStringLiteral("GRANT EXECUTE ON FUNCTION public.bt_index_check(pg_catalog.regclass, pg_catalog.bool), "
                           "public.verify_heapam(pg_catalog.regclass, pg_catalog.bool, pg_catalog.bool, pg_catalog.text, "
                           "pg_catalog.int8, pg_catalog.int8) TO %1")
                .arg(QuoteIdentifier(role))};
}

bool CDatabaseCheck::Prepare(CSQLConnection* admin, const QString& role, QString* error)
{
    for (const QString& sql : PrepareStatements(role))
        if (!Sql::Exec(admin, sql, error))
            return false;
    return true;
}

CDatabaseCheck::Result CDatabaseCheck::Run(CSQLConnection* connection, QString& report)
{
    report.clear();
    CSQLQuery q;
    q.SetConnection(connection);
    QString exists;
    if (!q.Execute(QStringLiteral("CREATE EXTENSION IF NOT EXISTS amcheck"))) {
        const QString reason = q.GetErrorText();
        q.Close();
        if (!q.ExecScalarString(exists, QStringLiteral("SELECT count(*) FROM pg_extension WHERE extname = 'amcheck'"))
            || exists != QLatin1String("1")) {
            report = reason;
            return CheckFailed;
        }
    }
    q.Close();

    QString error;
    QList<QPair<QString, QString>> indexes;
    QList<QPair<QString, QString>> tables;
    // Every usable B-tree index of the database, the catalogue's own included, and every table with storage.
    if (!ListObjects(connection,
                     QStringLiteral("SELECT c.oid, n.nspname || '.' || c.relname FROM pg_index i "
                                    "JOIN pg_class c ON c.oid = i.indexrelid JOIN pg_am a ON a.oid = c.relam "
                                    "JOIN pg_namespace n ON n.oid = c.relnamespace "
                                    "WHERE a.amname = 'btree' AND i.indisvalid AND i.indisready AND c.relpersistence <> 't' "
                                    "ORDER BY 2"),
                     indexes, error)
        || !ListObjects(connection,
                        QStringLiteral("SELECT c.oid, n.nspname || '.' || c.relname FROM pg_class c "
                                       "JOIN pg_namespace n ON n.oid = c.relnamespace "
                                       "WHERE c.relkind IN ('r', 'm', 't') AND c.relpersistence <> 't' ORDER BY 2"),
                        tables, error)) {
        report = error;
        return CheckFailed;
    }

    QStringList problems;
    bool couldNotRun = false;
    for (const auto& index : std::as_const(indexes)) {
        CSQLQuery check;
        check.SetConnection(connection);
        if (!check.Execute(QStringLiteral("SELECT bt_index_check(%1::oid::regclass, true)").arg(index.first))) {
            couldNotRun = CouldNotRun(check.GetErrorState());
            problems << index.second + QStringLiteral(": ") + check.GetErrorText().trimmed();
        }
        check.Close();
        if (couldNotRun)
            break;
    }
    for (qsizetype t = 0; t < tables.size() && !couldNotRun; ++t) {
        CSQLQuery check;
        check.SetConnection(connection);
        if (!check.Execute(QStringLiteral("SELECT blkno, offnum, attnum, msg FROM verify_heapam(%1::oid::regclass)")
                               .arg(tables.at(t).first),
                           50)) {
            couldNotRun = CouldNotRun(check.GetErrorState());
            problems << tables.at(t).second + QStringLiteral(": ") + check.GetErrorText().trimmed();
            continue;
        }
        for (int n = check.FetchNextBlock(); n > 0; n = check.FetchNextBlock())
            for (int r = 0; r < n; ++r)
                problems << QStringLiteral("%1: blok %2, wiersz %3, kolumna %4: %5")
                                .arg(tables.at(t).second, check.GetString(0, r), check.GetString(1, r), check.GetString(2, r),
                                     check.GetString(3, r));
        // A check whose report broke off has not shown the table sound.
        if (check.FetchFailed())
            problems << tables.at(t).second + QStringLiteral(": ") + check.GetErrorText().trimmed();
        check.Close();
    }
    report = problems.join(QLatin1Char('\n'));
    if (couldNotRun)
        return CheckFailed;
    return problems.isEmpty() ? Consistent : Corrupt;
}
