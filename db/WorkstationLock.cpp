/*
 * Keeps workstations and exclusive jobs apart with one PostgreSQL advisory lock: workstations hold
 * it shared, and a job takes it exclusively, which succeeds only while no other session holds it.
 * Both requests answer at once instead of waiting. The lock belongs to the database session and
 * ends with it, so a reopened connection has to join again; the set of joined connections records
 * that duty, not that the lock is still held. Alone ties the exclusive lock to a scope.
 */
#include "WorkstationLock.h"

#include "SqlStatement.h"

#include <QMutex>
#include <QSet>

namespace {

// The lock's two keys: "VEYw" and 0.
constexpr const char* kKeys = "1447385463, 0";

// The connections that joined: each joins again at its next open.
QMutex g_joinedLock;
// Holds addresses without owning the connections. One destroyed without Forget would leave its
// address behind, and a later connection at the same address would count as joined.
QSet<const CSQLConnection*> g_joined;

} // namespace

namespace WorkstationLock {

int Join(CSQLConnection* connection, QString* error)
{
    // The cast in the query turns the boolean into 0 or 1. A failed query gives JoinFailed, while
    // 0 means that another session holds the lock exclusively.
    int taken = 0;
    if (!Sql::ScalarInt(connection, QStringLiteral("SELECT pg_try_advisory_lock_shared(%1)::int").arg(QLatin1String(kKeys)), taken,
                        nullptr, error))
        return JoinFailed;
    if (!taken)
        return KeptOut;
    // The connection joins again whenever it is opened anew (CSQLConnection::Open).
    QMutexLocker lock(&g_joinedLock);
    g_joined.insert(connection);
    return Joined;
}

bool HasJoined(const CSQLConnection* connection)
{
    QMutexLocker lock(&g_joinedLock);
    return g_joined.contains(connection);
}

void Forget(const CSQLConnection* connection)
{
    QMutexLocker lock(&g_joinedLock);
    g_joined.remove(connection);
}

QString KeptOutMessage()
{
    return QStringLiteral("Na innym stanowisku trwa przebudowa indeksów bazy danych.\nDo jej zakończenia praca z bazą nie jest "
                          "możliwa.\n\nUruchom program ponownie później.");
}

bool TakeAlone(CSQLConnection* connection, QStringList* others, QString* error)
{
    if (others)
        others->clear();
    int taken = 0;
    if (!Sql::ScalarInt(connection, QStringLiteral("SELECT pg_try_advisory_lock(%1)::int").arg(QLatin1String(kKeys)), taken, nullptr,
                        error))
        return false;
    // The session's own shared lock does not conflict with its exclusive request, so a connection
    // that has joined can still succeed.
    if (taken)
        return true;
    // The holders of the workstations' lock other than this connection.
    QList<QStringList> rows;
    // A lock on two integer keys appears in pg_locks with the first as classid, the second as
    // objid and objsubid 2, so these numbers must match kKeys. The view covers the whole server,
    // hence the database condition.
    const QString sql = QStringLiteral(
        "SELECT coalesce(nullif(a.application_name, ''), a.client_hostname, host(a.client_addr), 'ten komputer') || ' (' || "
        "coalesce(a.usename::text, '?') || ', od ' || coalesce(to_char(a.backend_start, 'YYYY-MM-DD HH24:MI'), '?') || ')' "
        "FROM pg_locks l LEFT JOIN pg_stat_activity a ON a.pid = l.pid "
        "WHERE l.locktype = 'advisory' AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
        "AND l.classid = 1447385463 AND l.objid = 0 AND l.objsubid = 2 AND l.granted AND l.pid <> pg_backend_pid() "
        "ORDER BY a.backend_start");
    if (!Sql::Rows(connection, sql, rows, error))
        return false;
    if (others) {
        for (const QStringList& r : std::as_const(rows))
            *others << r.value(0);
        if (others->isEmpty()) // gone between the two statements: another job holds it
            *others << QStringLiteral("inne stanowisko");
    }
    return false;
}

void Release(CSQLConnection* connection)
{
    // A link lost meanwhile has taken the lock with it.
    (void)Sql::Exec(connection, QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(QLatin1String(kKeys)));
}

QString InUseMessage(const QString& job, const QStringList& others)
{
    return QStringLiteral("%1 wymaga wyłącznego dostępu do bazy danych, a pracują na niej inne stanowiska:\n%2\n\nZakończ na nich "
                          "program i spróbuj ponownie.")
        .arg(job, others.join(QLatin1Char('\n')));
}

Alone::Alone(CSQLConnection* connection, const QString& job) : m_connection(connection)
{
    QStringList others;
    m_taken = TakeAlone(connection, &others, &m_error);
    // The list is filled only when the lock is held elsewhere. After a failed query it is empty,
    // and m_error keeps what the query reported.
    if (!m_taken && !others.isEmpty())
        m_error = InUseMessage(job, others);
}

Alone::~Alone()
{
    // Without this check, a refused job would try to release a lock it never took.
    if (m_taken)
        Release(m_connection);
}

} // namespace WorkstationLock
