#include "UpgradeLock.h"

#include "db/CSQLConnection.h"
#include "db/Logger.h"
#include "db/SqlStatement.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QSysInfo>
#include <QThread>

namespace {

// The lock's two keys: "VEYU" and 0 (a lock of the database it is taken in).
constexpr const char* kKeys = "1447385429, 0";
// The keys of the mark of a running step of the upgrade library: "VEYU" and 1.
constexpr const char* kStepKeys = "1447385429, 1";
// The granted lock of the current database.
constexpr const char* kLockOfThisDatabase =
    "l.locktype OPERATOR(pg_catalog.=) 'advisory' AND l.granted AND l.database OPERATOR(pg_catalog.=) "
    "(SELECT d.oid FROM pg_catalog.pg_database d WHERE d.datname OPERATOR(pg_catalog.=) pg_catalog.current_database()) "
    "AND l.classid OPERATOR(pg_catalog.=) 1447385429 AND l.objid OPERATOR(pg_catalog.=) 0 AND l.objsubid OPERATOR(pg_catalog.=) 2";

struct Held {
    qint64 backend;
    QString database;
};

QMutex g_heldLock;
QList<Held> g_held; // the sessions of this process that hold a library's lock

bool HeldHere(qint64 backend, const QString& database)
{
    QMutexLocker lock(&g_heldLock);
    for (const Held& h : std::as_const(g_held))
        if (h.backend == backend && h.database == database)
            return true;
    return false;
}

// The session that holds the lock of the connection's database (0: none) and the database's name.
bool ReadHolder(CSQLConnection* connection, qint64& backend, QString& database, QString* error)
{
    backend = 0;
    QList<QStringList> rows;
    if (!Sql::Rows(connection,
                   QStringLiteral("SELECT pg_catalog.current_database(), (SELECT l.pid FROM pg_catalog.pg_locks l WHERE %1)")
                       .arg(QLatin1String(kLockOfThisDatabase)), rows,
                   error) ||
        rows.isEmpty())
        return false;
    database = rows.first().value(0);
    backend = rows.first().value(1).toLongLong();
    return true;
}

// Who holds the lock, as the server shows that session: the program's own description of it (it names
// its computer and process), when it began.
QString DescribeHolder(CSQLConnection* session)
{
    QString text;
    if (!Sql::Scalar(session,
                     QStringLiteral("SELECT pg_catalog.concat_ws(', ', NULLIF(a.application_name, ''), "
                                    "'sesja ' OPERATOR(pg_catalog.||) l.pid::pg_catalog.text, 'od ' OPERATOR(pg_catalog.||) "
                                    "pg_catalog.to_char(a.backend_start, 'YYYY-MM-DD HH24:MI:SS')) FROM pg_catalog.pg_locks l "
                                    "LEFT JOIN pg_catalog.pg_stat_activity a ON a.pid OPERATOR(pg_catalog.=) l.pid WHERE %1")
                         .arg(QLatin1String(kLockOfThisDatabase)),
                     text) ||
        text.isEmpty())
        return QStringLiteral("inna sesja bazy danych");
    return text;
}

} // namespace

namespace UpgradeLock {

Hold::Hold(const CSQLConnection& like, CSQLConnection* open, Wait wait, const std::function<bool(const QString&)>& waiting)
{
    // Held by this process already: the hold is that one's.
    if (open && open->IsConnected()) {
        qint64 backend = 0;
        QString database;
        if (ReadHolder(open, backend, database, nullptr) && backend != 0 && HeldHere(backend, database)) {
            m_taken = true;
            m_database = database;
            return;
        }
    }
    // A session of its own, which resolves names in the catalogue only and whose settings no setting of the
    // database or of its login changes (no time-out ends it while the upgrade runs).
    m_session = std::make_unique<CSQLConnection>();
    m_session->SetDSN(like.m_dsn);
    m_session->SetLogin(like.m_user, like.m_password);
    m_session->SetDatabase(like.m_database);
    m_session->SetCatalogSearchPath(true);
    CSQLConnection* on = m_session.get();
    if (!m_session->Open()) {
        m_error = m_session->m_lastConnectMessage.isEmpty() ? QStringLiteral("Brak połączenia z bazą danych")
                                                            : m_session->m_lastConnectMessage;
        m_state = m_session->m_lastState;
        m_session.reset();
        // The library has no room for another session (left in single-user mode, which the start-up on the
        // server's machine ends once this check is through): the lock is held on the open connection.
        if (!open || !open->IsConnected())
            return;
        m_error.clear();
        m_state.clear();
        on = open;
    } else {
        const QString name = QStringLiteral("VEYLumetra, aktualizacja bazy: %1, proces %2")
                                 .arg(QSysInfo::machineHostName(), QString::number(QCoreApplication::applicationPid()));
        if (!Sql::Exec(on, QStringLiteral("SET idle_session_timeout = 0"), &m_error) ||
            !Sql::Exec(on, QStringLiteral("SELECT pg_catalog.set_config('application_name', %1, false)").arg(Sql::QuoteLiteral(name.left(60))),
                       &m_error)) {
            m_session.reset();
            return;
        }
    }
    if (!Sql::Scalar(on, QStringLiteral("SELECT pg_catalog.current_database()"), m_database, nullptr, &m_error)) {
        m_session.reset();
        return;
    }
    for (;;) {
        int taken = 0;
        if (!Sql::ScalarInt(on, QStringLiteral("SELECT pg_catalog.pg_try_advisory_lock(%1)::pg_catalog.int4").arg(QLatin1String(kKeys)), taken,
                            nullptr, &m_error)) {
            m_session.reset();
            return;
        }
        if (taken)
            break;
        m_holder = DescribeHolder(on);
        if (wait == AtOnce) {
            m_busy = true;
            m_session.reset();
            return;
        }
        if (waiting && !waiting(m_holder)) {
            m_busy = true;
            m_cancelled = true;
            m_session.reset();
            return;
        }
        QThread::msleep(500);
    }
    QString backend;
    if (!Sql::Scalar(on, QStringLiteral("SELECT pg_catalog.pg_backend_pid()"), backend, nullptr, &m_error)) {
        if (on == open)
            (void)Sql::Exec(open, QStringLiteral("SELECT pg_catalog.pg_advisory_unlock(%1)").arg(QLatin1String(kKeys)));
        m_session.reset();
        return;
    }
    m_backend = backend.toLongLong();
    if (on == open)
        m_open = open;
    m_holder.clear();
    m_taken = true;
    QMutexLocker lock(&g_heldLock);
    g_held.append(Held{m_backend, m_database});
}

Hold::~Hold()
{
    Release();
}

void Hold::Release()
{
    m_taken = false;
    if (!m_session && !m_open)
        return;
    {
        QMutexLocker lock(&g_heldLock);
        for (qsizetype i = 0; i < g_held.size(); ++i)
            if (g_held[i].backend == m_backend && g_held[i].database == m_database) {
                g_held.removeAt(i);
                break;
            }
    }
    // The session's end gives the lock back; on the open connection, the lock goes while the connection
    // stays (unless it is another session by now, which holds nothing of it).
    if (m_session) {
        m_session->Close();
    } else if (m_open->IsConnected()) {
        QString backend;
        if (Sql::Scalar(m_open, QStringLiteral("SELECT pg_catalog.pg_backend_pid()"), backend) && backend.toLongLong() == m_backend)
            (void)Sql::Exec(m_open, QStringLiteral("SELECT pg_catalog.pg_advisory_unlock(%1)").arg(QLatin1String(kKeys)));
    }
    m_session.reset();
    m_open = nullptr;
}

bool HeldFor(CSQLConnection* connection, QString* error)
{
    qint64 backend = 0;
    QString database;
    QString why;
    if (!ReadHolder(connection, backend, database, &why)) {
        if (error)
            *error = QStringLiteral("Nie można sprawdzić blokady aktualizacji bazy: ") + why;
        return false;
    }
    if (backend != 0 && HeldHere(backend, database))
        return true;
    if (error)
        *error = QStringLiteral("Aktualizacja bazy '%1' nie ma blokady aktualizacji tej bazy: baza nie została zmieniona.").arg(database);
    return false;
}

StepMark::StepMark(CSQLConnection* library)
    : m_library(library)
{
    m_made = library && Sql::Exec(library, QStringLiteral("SELECT pg_catalog.pg_advisory_lock_shared(%1)").arg(QLatin1String(kStepKeys)),
                                  &m_error);
}

StepMark::~StepMark()
{
    // A connection lost meanwhile took the mark with it.
    if (m_made && m_library->IsConnected())
        (void)Sql::Exec(m_library, QStringLiteral("SELECT pg_catalog.pg_advisory_unlock_shared(%1)").arg(QLatin1String(kStepKeys)));
}

bool AwaitEarlierSteps(CSQLConnection* library, Logger& log, QString* error)
{
    bool told = false;
    const auto tell = [&] {
        if (!told)
            log.WriteLine(QStringLiteral("Na serwerze kończy się jeszcze krok aktualizacji bazy przerwanej wcześniej: aktualizacja "
                                         "czeka na jego zakończenie."));
        told = true;
        QThread::msleep(200);
    };
    // The steps of the upgrade library still marked running: the mark is free once none is.
    for (;;) {
        int free = 0;
        if (!Sql::ScalarInt(library, QStringLiteral("SELECT pg_catalog.pg_try_advisory_lock(%1)::pg_catalog.int4").arg(QLatin1String(kStepKeys)),
                            free, nullptr, error))
            return false;
        if (free) {
            if (!Sql::Exec(library, QStringLiteral("SELECT pg_catalog.pg_advisory_unlock(%1)").arg(QLatin1String(kStepKeys)), error))
                return false;
            break;
        }
        tell();
    }
    // Whether the version row's last writer (its xmax: the transaction, or the savepoint of one, that wrote
    // it last) is still open. The row holds the writer's number in 32 bits; its status is asked for by the
    // whole number, in the epoch of this session's own (no older than the writer's).
    const QString sql = QStringLiteral(
        "SELECT pg_catalog.pg_xact_status(((CASE WHEN x.xid <= n.cur & 4294967295 THEN n.cur >> 32 ELSE (n.cur >> 32) - 1 END "
        "<< 32) | x.xid)::pg_catalog.text::pg_catalog.xid8) FROM (SELECT p.xmax::pg_catalog.text::pg_catalog.int8 AS xid "
        "FROM PARAM p WHERE p.PAR_ID = 11) x, (SELECT pg_catalog.pg_current_xact_id()::pg_catalog.text::pg_catalog.int8 AS cur) n "
        "WHERE x.xid <> 0 AND (x.xid <= n.cur & 4294967295 OR n.cur >> 32 > 0)");
    for (;;) {
        QString status;
        bool none = false;
        if (!Sql::Scalar(library, sql, status, &none, error))
            return false;
        if (none || status != QLatin1String("in progress"))
            return true;
        tell();
    }
}

QString BusyText(const QString& database, const QString& holder)
{
    return QStringLiteral("Aktualizacja bazy danych '%1' jest już wykonywana (%2). Ta aktualizacja nie została uruchomiona "
                          "i niczego w bazie nie zmieniła; uruchom ją ponownie po zakończeniu tamtej.")
        .arg(database, holder);
}

} // namespace UpgradeLock
