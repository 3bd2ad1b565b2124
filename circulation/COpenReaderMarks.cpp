#include "COpenReaderMarks.h"

#include "CUDS.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/CSQLConnection.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QMutex>
#include <QThread>

namespace {
// The readers this workstation holds open (with the address of their marks), by the connection whose
// session holds their locks.
struct HeldReaders {
    QMutex mutex;
    QHash<CSQLConnection*, QList<QPair<int, QString>>> byConnection;
    // The server session that holds them ("pid|start"): after a lost link it may still live on the server.
    QHash<CSQLConnection*, QString> session;
};

HeldReaders& Held()
{
    static HeldReaders held;
    return held;
}

// This session as the server knows it: its process id and start, which no later session repeats.
QString OwnSession(CSQLConnection* connection)
{
    QString session;
    if (!Sql::Scalar(connection, QStringLiteral("SELECT pid || '|' || backend_start::text FROM pg_stat_activity WHERE pid = "
                                                "pg_backend_pid()"),
                     session))
        return QString();
    return session;
}

// Ends an earlier session of this workstation that the server has not yet seen go (its link was lost),
// and waits until it is gone with its locks (ten seconds at most: a session that cannot be ended is
// waited for until the server drops it).
void EndOldSession(CSQLConnection* connection, const QString& session)
{
    const QString pid = session.section(QLatin1Char('|'), 0, 0);
    const QString start = session.section(QLatin1Char('|'), 1);
    bool number = false;
    pid.toInt(&number);
    if (!number || start.isEmpty())
        return;
    const QString which = QStringLiteral("FROM pg_stat_activity WHERE pid = %1 AND backend_start::text = %2")
                              .arg(pid, Sql::QuoteLiteral(start));
    QString out;
    (void)Sql::Scalar(connection, QStringLiteral("SELECT count(pg_terminate_backend(pid)) ") + which, out);
    for (int i = 0; i < 200; ++i) {
        int alive = 0;
        if (!Sql::ScalarInt(connection, QStringLiteral("SELECT count(*) ") + which, alive) || alive == 0)
            return;
        QThread::msleep(50);
    }
}

QString LockArgs(int readerId)
{
    return QStringLiteral("%1, %2").arg(QString::number(COpenReaderMarks::kLockSpace), QString::number(readerId));
}

// Live advisory locks of the marks in this database.
QString LiveLockCondition(const QString& readerExpr)
{
    return QStringLiteral("SELECT 1 FROM pg_locks l WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 2 "
                          "AND l.classid = %1 AND l.objid = (%2)::oid AND l.database = "
                          "(SELECT oid FROM pg_database WHERE datname = current_database())")
        .arg(QString::number(COpenReaderMarks::kLockSpace), readerExpr);
}
} // namespace

COpenReaderMarks::COpenReaderMarks(CSQLConnection* connection)
    : m_conn(connection ? connection : &VeyApp().m_mainConnection)
{
}

bool COpenReaderMarks::Enabled()
{
    const CProgramSettings* s = VeyApp().m_settings;
    return s && s->m_bSockets != 0;
}

QString COpenReaderMarks::OwnAddress(CSQLConnection* connection)
{
    QString address;
    if (!Sql::Scalar(connection ? connection : &VeyApp().m_mainConnection,
                     QStringLiteral("SELECT COALESCE(host(inet_client_addr()), 'local')"), address))
        return QString();
    return address;
}

bool COpenReaderMarks::IsHeld(int readerId)
{
    bool noRow = true;
    QString out;
    if (!Sql::Scalar(m_conn, LiveLockCondition(QString::number(readerId)), out, &noRow))
        return true;
    return !noRow;
}

bool COpenReaderMarks::Open(int readerId)
{
    if (readerId == 0 || !Enabled())
        return true;
    // Held by any session, this one included: the reader is open somewhere.
    bool noRow = true;
    QString out;
    if (!Sql::Scalar(m_conn, LiveLockCondition(QString::number(readerId)), out, &noRow)) {
        VeyMessageBox(QStringLiteral("DaneCzytOpen ERR Open"));
        return false;
    }
    if (!noRow)
        return false;
    int got = 0;
    if (!Sql::ScalarInt(m_conn, QStringLiteral("SELECT CASE WHEN pg_try_advisory_lock(%1) THEN 1 ELSE 0 END")
                                    .arg(LockArgs(readerId)),
                        got)) {
        VeyMessageBox(QStringLiteral("DaneCzytOpen ERR Open"));
        return false;
    }
    if (got != 1)
        return false; // another workstation took him a moment ago
    QString address = m_address;
    if (address.isEmpty() && GetUDS())
        address = GetUDS()->m_ownAddress;
    if (address.isEmpty())
        address = OwnAddress(m_conn);
    // Rows left behind by a session that ended are stale now: this session holds the reader.
    const bool ok = Sql::Exec(m_conn, QStringLiteral("DELETE FROM uPROG WHERE ID_CZ = %1").arg(readerId)) &&
                    Sql::Exec(m_conn, QStringLiteral("INSERT INTO uPROG (IP, ID_CZ) VALUES (%1, %2)")
                                          .arg(Sql::QuoteLiteral(address), QString::number(readerId)));
    if (!ok) {
        (void)Sql::Exec(m_conn, QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(LockArgs(readerId)));
        VeyMessageBox(QStringLiteral("DaneCzytOpen ERR InsertData"));
        return false;
    }
    const QString session = OwnSession(m_conn);
    HeldReaders& held = Held();
    QMutexLocker lock(&held.mutex);
    held.byConnection[m_conn].append({readerId, address});
    if (!session.isEmpty())
        held.session[m_conn] = session;
    return true;
}

bool COpenReaderMarks::Close(int readerId)
{
    if (readerId == 0 || !Enabled())
        return true;
    {
        HeldReaders& held = Held();
        QMutexLocker lock(&held.mutex);
        held.byConnection[m_conn].removeIf([readerId](const QPair<int, QString>& r) { return r.first == readerId; });
    }
    const bool ok = Sql::Exec(m_conn, QStringLiteral("DELETE FROM uPROG WHERE ID_CZ = %1").arg(readerId));
    // Every lock this session holds of the reader goes (session locks stack).
    int released = 1;
    for (int i = 0; i < 16 && released == 1; ++i) {
        released = 0;
        if (!Sql::ScalarInt(m_conn, QStringLiteral("SELECT CASE WHEN pg_advisory_unlock(%1) THEN 1 ELSE 0 END")
                                        .arg(LockArgs(readerId)),
                            released))
            break;
    }
    if (!ok) {
        VeyMessageBox(QStringLiteral("Błąd usuwanie blokowania użytkownika!"));
        return false;
    }
    return true;
}

int COpenReaderMarks::RemoveStale()
{
    int removed = 0;
    if (!Sql::ScalarInt(m_conn, QStringLiteral("WITH gone AS (DELETE FROM uPROG p WHERE p.ID_CZ IS NULL OR NOT EXISTS (%1) "
                                               "RETURNING 1) SELECT COUNT(*) FROM gone")
                                    .arg(LiveLockCondition(QStringLiteral("p.ID_CZ"))),
                        removed))
        return -1;
    return removed;
}

bool COpenReaderMarks::Reconnect(CSQLConnection* connection)
{
    connection->Close();
    if (!connection->Open())
        return false;
    QList<QPair<int, QString>> readers;
    QString oldSession;
    {
        HeldReaders& held = Held();
        QMutexLocker lock(&held.mutex);
        readers = held.byConnection.take(connection);
        oldSession = held.session.take(connection);
    }
    // The session that held the marks may still live on the server, its locks with it: it is this
    // workstation's own, so it is ended rather than taken for another workstation.
    if (!readers.isEmpty() && !oldSession.isEmpty() && oldSession != OwnSession(connection))
        EndOldSession(connection, oldSession);
    COpenReaderMarks marks(connection);
    for (const auto& [id, address] : std::as_const(readers)) {
        marks.m_address = address;
        if (!marks.Open(id))
            VeyMessageBox(QStringLiteral("Dane lub karta wypożyczeń czytelnika są otwarte przez innego użytkownika."));
    }
    return true;
}
