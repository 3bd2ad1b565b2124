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

namespace {
// The readers this workstation holds open (with the address of their marks), by the connection whose
// session holds their locks.
struct HeldReaders {
    QMutex mutex;
    QHash<CSQLConnection*, QList<QPair<int, QString>>> byConnection;
};

HeldReaders& Held()
{
    static HeldReaders held;
    return held;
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
    HeldReaders& held = Held();
    QMutexLocker lock(&held.mutex);
    held.byConnection[m_conn].append({readerId, address});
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
    {
        HeldReaders& held = Held();
        QMutexLocker lock(&held.mutex);
        readers = held.byConnection.take(connection);
    }
    COpenReaderMarks marks(connection);
    for (const auto& [id, address] : std::as_const(readers)) {
        marks.m_address = address;
        if (!marks.Open(id))
            VeyMessageBox(QStringLiteral("Dane lub karta wypożyczeń czytelnika są otwarte przez innego użytkownika."));
    }
    return true;
}
