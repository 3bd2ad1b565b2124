#include "CSQLConnection.h"

#include "RunOnceMore.h"
#include "ReplicationRole.h"
#include "SslMode.h"
#include "StatementRollback.h"
#include "TransactionMark.h"
#include "WorkstationLock.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

namespace {

// The open connections by their handle, so that a statement run on the bare handle (CSQLExec) can reach
// the connection's remembered identity. Never destroyed: a static connection elsewhere (a loaded library's
// state) may close while the program's statics are being destroyed.
struct OpenConnections {
    QMutex mutex;
    QHash<SQLHDBC, CSQLConnection*> byHandle;
    quint64 lastSerial = 0;
};

OpenConnections& Registry()
{
    static OpenConnections* const registry = new OpenConnections;
    return *registry;
}

// String literals are taken as written, backslashes included: QuoteSQL relies on it. Each statement of a
// transaction sees what others committed before it (READ COMMITTED): the guards that keep two
// workstations from changing one row at once wait for the other's row lock and then read again. Both
// whatever the server's or the database's default.
const char* const kSessionSettings[] = {"SET standard_conforming_strings TO on",
                                        "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ COMMITTED"};

} // namespace

CSQLConnection::CSQLConnection() = default;

CSQLConnection::~CSQLConnection()
{
    WorkstationLock::Forget(this);
    TransactionMark::Forget(this);
    StatementRollback::Forget(this);
    if (m_connected) {
        Forget();
        Odbc::Disconnect(m_hdbc);
        Odbc::FreeConnect(m_hdbc);
        m_hdbc = SQL_NULL_HDBC;
        m_connected = 0;
    }
    if (m_henv != SQL_NULL_HENV) {
        Odbc::FreeEnv(m_henv);
        m_henv = SQL_NULL_HENV;
    }
}

void CSQLConnection::Remember()
{
    OpenConnections& r = Registry();
    QMutexLocker lock(&r.mutex);
    m_openSerial = ++r.lastSerial;
    r.byHandle.insert(m_hdbc, this);
}

bool CSQLConnection::IsOpen(SQLHDBC hdbc, quint64 openSerial)
{
    OpenConnections& r = Registry();
    QMutexLocker lock(&r.mutex);
    const CSQLConnection* c = r.byHandle.value(hdbc);
    return c && c->m_openSerial == openSerial;
}

void CSQLConnection::Forget()
{
    OpenConnections& r = Registry();
    QMutexLocker lock(&r.mutex);
    r.byHandle.remove(m_hdbc);
}

void CSQLConnection::ForgetIdentity(SQLHDBC hdbc)
{
    OpenConnections& r = Registry();
    QMutexLocker lock(&r.mutex);
    if (CSQLConnection* c = r.byHandle.value(hdbc))
        c->m_lastIdentityValid = false;
}

bool CSQLConnection::ApplySessionSettings(bool ownSettings)
{
    QStringList settings;
    for (const char* setting : kSessionSettings)
        settings << QString::fromLatin1(setting);
    if (ownSettings)
        settings << Odbc::ReplicationRoleCheckSql();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLRETURN rc = Odbc::AllocStmt(m_hdbc, &stmt);
    if (SqlSucceeded(rc)) {
        for (const QString& setting : std::as_const(settings)) {
            rc = Odbc::ExecDirect(stmt, setting);
            if (!SqlSucceeded(rc)) {
                const QList<Odbc::DiagRecord> recs = Odbc::ReadDiag(SQL_HANDLE_STMT, stmt);
                if (!recs.isEmpty()) {
                    m_lastState = recs.first().state;
                    m_lastConnectMessage = recs.first().message;
                }
                LogSqlError(SQL_ERROR, SQL_HANDLE_STMT, stmt);
                break;
            }
            Odbc::FreeStmt(stmt, SQL_CLOSE);
        }
        Odbc::FreeStmt(stmt, SQL_DROP);
    }
    m_lastRc = rc;
    return SqlSucceeded(rc);
}

void CSQLConnection::SetDSN(const QString& dsn)
{
    // Another database: the connection is no workstation on it until it joins there.
    if (dsn != m_dsn)
        WorkstationLock::Forget(this);
    m_dsn = dsn;
}

void CSQLConnection::SetLogin(const QString& user, const QString& password)
{
    m_user = user;
    m_password = password;
}

void CSQLConnection::SetDatabase(const QString& name) { m_database = name; }

bool CSQLConnection::Open()
{
    if (m_connected)
        return true;

    if (m_henv == SQL_NULL_HENV)
        m_lastRc = Odbc::AllocEnv(&m_henv);
    m_lastRc = Odbc::AllocConnect(m_henv, &m_hdbc);
    if (!SqlSucceeded(SQLRETURN(m_lastRc))) {
        Odbc::FreeEnv(m_henv);
        m_henv = SQL_NULL_HENV;
        m_hdbc = SQL_NULL_HDBC;
        return false;
    }

    // Cursors stay open across commit and rollback: psqlODBC keeps them open on commit by itself;
    // there is no driver attribute to set.
    SQLRETURN rc;
    // The program's names are those of the public schema, and only its: no schema named after the login
    // (which the server's default path searches first) comes before it. An administrator's session
    // resolves names in the catalogue only.
    const bool ownSettings = m_catalogSearchPath || m_ownSettings;
    QString startup = Odbc::StartupOptions((m_catalogSearchPath ? QStringLiteral("-c search_path=pg_catalog,pg_temp")
                                                                : QStringLiteral("-c search_path=public")) +
                                           (ownSettings ? Odbc::OwnSettingsOptions() : QString()));
    if (!StatementRollback::On(this))
        startup += QLatin1Char(';') + QLatin1String(StatementRollback::OffOption());
    if (m_dsn.startsWith(QLatin1String("Driver={"))) {
        rc = Odbc::DriverConnect(m_hdbc, startup.isEmpty() ? m_dsn : m_dsn + QLatin1Char(';') + startup);
    } else {
        // A data source's link is encrypted as the program's settings say, like every other link of it.
        bool misspelt = false;
        const QString sslMode = SslMode::Configured(&misspelt);
        if (misspelt) {
            m_lastState = QStringLiteral("08001");
            m_lastConnectMessage = SslMode::MisspeltText(sslMode);
            Odbc::FreeConnect(m_hdbc);
            Odbc::FreeEnv(m_henv);
            m_hdbc = SQL_NULL_HDBC;
            m_henv = SQL_NULL_HENV;
            m_connected = 0;
            return false;
        }
        rc = Odbc::ConnectDataSource(m_hdbc, m_dsn, m_user, m_password, sslMode, startup);
    }
    m_lastRc = rc;
    m_dsnFound = 1;
    if (SqlSucceeded(rc)) {
        // A session whose literals would not be read as written is not used.
        if (!ApplySessionSettings(ownSettings)) {
            Odbc::Disconnect(m_hdbc);
            Odbc::FreeConnect(m_hdbc);
            Odbc::FreeEnv(m_henv);
            m_hdbc = SQL_NULL_HDBC;
            m_henv = SQL_NULL_HENV;
            return false;
        }
        m_connected = 1;
        m_linkLost = 0;
        m_inTransaction = false;
        m_lastIdentityValid = false;
        Remember();
        // A workstation stays one over every new link (the backup, the restore, a lost link).
        if (WorkstationLock::HasJoined(this)) {
            QString error;
            const int joined = WorkstationLock::Join(this, &error);
            if (joined != WorkstationLock::Joined) {
                Close();
                m_lastState = QStringLiteral("08001");
                m_lastConnectMessage = joined == WorkstationLock::KeptOut ? WorkstationLock::KeptOutMessage() : error;
                return false;
            }
        }
        return true;
    }

    m_connected = 0;
    const QList<Odbc::DiagRecord> recs = Odbc::ReadDiag(SQL_HANDLE_DBC, m_hdbc);
    if (!recs.isEmpty()) {
        m_lastState = Odbc::NormalizeConnectState(recs.last());
        m_lastConnectMessage = recs.last().message;
        // A refused login may be followed by a generic record; keep the refusal.
        for (const Odbc::DiagRecord& r : recs)
            if (Odbc::NormalizeConnectState(r) == QLatin1String("28000"))
                m_lastState = QStringLiteral("28000");
    }
    if (m_lastState == QLatin1String("IM002"))
        m_dsnFound = 0;
    Odbc::FreeConnect(m_hdbc);
    Odbc::FreeEnv(m_henv);
    m_hdbc = SQL_NULL_HDBC;
    m_henv = SQL_NULL_HENV;
    return false;
}

bool CSQLConnection::Close()
{
    if (!m_connected)
        return true;
    TransactionMark::Forget(this);
    Forget();
    Odbc::Disconnect(m_hdbc);
    Odbc::FreeConnect(m_hdbc);
    const SQLRETURN rc = Odbc::FreeEnv(m_henv);
    m_hdbc = SQL_NULL_HDBC;
    m_henv = SQL_NULL_HENV;
    m_connected = 0;
    m_inTransaction = false;
    m_lastRc = rc;
    return rc == SQL_SUCCESS;
}

bool CSQLConnection::BeginTrans()
{
    if (!m_connected)
        return false;
    // A transaction is begun once: a second begin inside it would set a new mark over the first and
    // hide work that was undone before it. It is refused and the open transaction goes on untouched.
    if (m_inTransaction) {
        m_lastRc = SQL_ERROR;
        return false;
    }
    m_lastEndError.clear();
    const SQLRETURN rc = Odbc::SetConnectOption(m_hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
    m_lastRc = rc;
    m_inTransaction = SqlSucceeded(rc);
    if (!m_inTransaction)
        return false;
    // The mark by which a commit knows that the transaction still holds all its work.
    if (QString error; !TransactionMark::Set(this, &error)) {
        EndTrans(SQL_ROLLBACK);
        m_lastEndError = error;
        m_lastRc = SQL_ERROR;
        return false;
    }
    return true;
}

bool CSQLConnection::EndTrans(SQLUSMALLINT type)
{
    if (!m_connected)
        return false;
    // After the link died the driver answers commit and rollback with success although nothing
    // reached the server: a dead link never ends a transaction successfully.
    SQLRETURN rc = Odbc::Transact(m_henv, m_hdbc, type);
    m_lastEndError.clear();
    if (SqlSucceeded(rc) && !m_linkLost) {
        SQLUINTEGER dead = SQL_CD_FALSE;
        if (SqlSucceeded(SQLGetConnectAttr(m_hdbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
            dead == SQL_CD_TRUE)
            MarkLinkLost();
    } else if (rc == SQL_ERROR) {
        const QList<Odbc::DiagRecord> recs = Odbc::ReadDiag(SQL_HANDLE_DBC, m_hdbc);
        for (const Odbc::DiagRecord& r : recs)
            m_lastEndError += QStringLiteral("Stan: %1\r\nKomunikat: %2\r\n").arg(r.state, r.message);
        if (!recs.isEmpty())
            TransactionFailure::Note(this, recs.first().state);
        if (Odbc::AnyLinkLost(recs))
            MarkLinkLost();
    }
    m_lastRc = rc;
    Odbc::SetConnectOption(m_hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
    m_inTransaction = false;
    TransactionMark::Forget(this);
    return SqlSucceeded(rc) && !m_linkLost;
}

bool CSQLConnection::CommitTrans()
{
    // The server ends an aborted transaction's COMMIT as a rollback without an error, and one that the
    // driver took back meanwhile would commit only what came after: neither is a commit.
    if (QString error; m_connected && m_inTransaction && !m_linkLost && !TransactionMark::Intact(this, &error)) {
        EndTrans(SQL_ROLLBACK);
        // The server's words when it refused the question (the transaction is not known to hold its work).
        m_lastEndError = error;
        m_lastRc = SQL_ERROR;
        return false;
    }
    return EndTrans(SQL_COMMIT);
}

bool CSQLConnection::RollbackTrans()
{
    return EndTrans(SQL_ROLLBACK);
}
