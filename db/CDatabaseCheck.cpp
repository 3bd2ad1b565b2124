#include "CDatabaseCheck.h"

#include "db/CSQLQuery.h"
#include "db/SqlStatement.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One object to check: its oid, its name and the pages the check reads (an index's own and its table's).
struct Item {
    QString oid;
    QString name;
    qint64 pages = 0;
};

// The objects of one kind to check, as (oid, name, pages).
bool ListObjects(CSQLConnection* connection, const QString& sql, QList<Item>& out, QString& error)
{
    QList<QStringList> rows;
    if (!Sql::Rows(connection, sql, rows, &error))
        return false;
    for (const QStringList& row : rows)
        out.append({row.value(0), row.value(1), row.value(2).toLongLong()});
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

// What the check of one object found.
struct Outcome {
    QStringList problems;
    bool couldNotRun = false;
    bool damage = false;
};

// Every index entry against its table and every table row against the index (all heap tuples).
Outcome CheckIndex(CSQLConnection* connection, const Item& index)
{
    Outcome out;
    CSQLQuery check;
    check.SetConnection(connection);
    if (!check.Execute(QStringLiteral("SELECT bt_index_check(%1::oid::regclass, true)").arg(index.oid))) {
        out.couldNotRun = CouldNotRun(check.GetErrorState());
        out.damage = !out.couldNotRun;
        out.problems << index.name + QStringLiteral(": ") + check.GetErrorText().trimmed();
    }
    check.Close();
    return out;
}

// The table's pages, each damaged row on a line of its own.
Outcome CheckTable(CSQLConnection* connection, const Item& table)
{
    Outcome out;
    CSQLQuery check;
    check.SetConnection(connection);
    if (!check.Execute(QStringLiteral("SELECT blkno, offnum, attnum, msg FROM verify_heapam(%1::oid::regclass)").arg(table.oid), 50)) {
        out.couldNotRun = CouldNotRun(check.GetErrorState());
        out.damage = !out.couldNotRun;
        out.problems << table.name + QStringLiteral(": ") + check.GetErrorText().trimmed();
        check.Close();
        return out;
    }
    for (int n = check.FetchNextBlock(); n > 0; n = check.FetchNextBlock())
        for (int r = 0; r < n; ++r)
            out.problems << QStringLiteral("%1: blok %2, wiersz %3, kolumna %4: %5")
                                .arg(table.name, check.GetString(0, r), check.GetString(1, r), check.GetString(2, r),
                                     check.GetString(3, r));
    // A check whose report broke off has not shown the table sound.
    if (check.FetchFailed())
        out.problems << table.name + QStringLiteral(": ") + check.GetErrorText().trimmed();
    out.damage = !out.problems.isEmpty();
    check.Close();
    return out;
}

// The check's objects shared among the sessions: the indexes (kind 0) and the tables (kind 1), each kind
// taken largest first; the outcomes kept in the objects' own order.
class SharedCheck {
public:
    SharedCheck(const QList<Item>& indexes, const QList<Item>& tables, std::function<void()> damageFound)
        : m_indexes(indexes.size()), m_damageFound(std::move(damageFound))
    {
        m_items = indexes + tables;
        m_outcomes.resize(m_items.size());
        for (qsizetype i = 0; i < m_items.size(); ++i)
            m_queue[i < m_indexes ? 0 : 1].append(i);
        for (QList<qsizetype>& queue : m_queue)
            std::stable_sort(queue.begin(), queue.end(), [this](qsizetype a, qsizetype b) { return m_items[a].pages > m_items[b].pages; });
    }

    // Checks objects on the session until none is left or a check could not run; first: the kind begun with.
    void Work(CSQLConnection* session, int first)
    {
        for (qsizetype i = Take(first); i >= 0; i = Take(first)) {
            Outcome out = i < m_indexes ? CheckIndex(session, m_items[i]) : CheckTable(session, m_items[i]);
            if (out.couldNotRun)
                m_stop = true;
            if (out.damage && !m_damageTold.exchange(true) && m_damageFound)
                m_damageFound();
            std::lock_guard lock(m_mutex);
            m_outcomes[i] = std::move(out);
        }
    }

    CDatabaseCheck::Result Result(QString& report) const
    {
        QStringList problems;
        bool couldNotRun = false, damage = false;
        for (const Outcome& out : m_outcomes) {
            problems << out.problems;
            couldNotRun = couldNotRun || out.couldNotRun;
            damage = damage || out.damage;
        }
        report = problems.join(QLatin1Char('\n'));
        if (damage)
            return CDatabaseCheck::Corrupt;
        return couldNotRun ? CDatabaseCheck::CheckFailed : CDatabaseCheck::Consistent;
    }

private:
    qsizetype Take(int first)
    {
        std::lock_guard lock(m_mutex);
        if (m_stop)
            return -1;
        for (int kind : {first, 1 - first})
            if (m_next[kind] < m_queue[kind].size())
                return m_queue[kind][m_next[kind]++];
        return -1;
    }

    QList<Item> m_items;
    const qsizetype m_indexes;
    QList<qsizetype> m_queue[2];
    qsizetype m_next[2] = {0, 0};
    QList<Outcome> m_outcomes;
    std::mutex m_mutex;
    std::atomic_bool m_stop{false};
    std::atomic_bool m_damageTold{false};
    std::function<void()> m_damageFound;
};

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

CDatabaseCheck::Result CDatabaseCheck::Run(CSQLConnection* connection, QString& report, const Sharing& sharing)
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
    QList<Item> indexes;
    QList<Item> tables;
    // Every usable B-tree index of the database, the catalogue's own included, and every table with storage.
    // Their sizes come from the catalogue, which takes no lock on them.
    if (!ListObjects(connection,
                     QStringLiteral("SELECT c.oid, n.nspname || '.' || c.relname, c.relpages::int8 + t.relpages FROM pg_index i "
                                    "JOIN pg_class c ON c.oid = i.indexrelid JOIN pg_class t ON t.oid = i.indrelid "
                                    "JOIN pg_am a ON a.oid = c.relam JOIN pg_namespace n ON n.oid = c.relnamespace "
                                    "WHERE a.amname = 'btree' AND i.indisvalid AND i.indisready AND c.relpersistence <> 't' "
                                    "ORDER BY 2"),
                     indexes, error)
        || !ListObjects(connection,
                        QStringLiteral("SELECT c.oid, n.nspname || '.' || c.relname, c.relpages FROM pg_class c "
                                       "JOIN pg_namespace n ON n.oid = c.relnamespace "
                                       "WHERE c.relkind IN ('r', 'm', 't') AND c.relpersistence <> 't' ORDER BY 2"),
                        tables, error)) {
        report = error;
        return CheckFailed;
    }

    SharedCheck shared(indexes, tables, sharing.damageFound);
    std::vector<std::thread> helpers;
    for (int s = 1; s < sharing.sessions && sharing.open; ++s)
        helpers.emplace_back([&shared, &sharing, s] {
            // A session that cannot be opened leaves its part to the others.
            CSQLConnection session;
            QString why;
            if (sharing.open(session, why))
                shared.Work(&session, s % 2);
            session.Close();
        });
    shared.Work(connection, 0);
    for (std::thread& helper : helpers)
        helper.join();
    return shared.Result(report);
}

CDatabaseCheck::Result CDatabaseCheck::Run(CSQLConnection* connection, QString& report)
{
    return Run(connection, report, Sharing());
}
