#include "SetupConnection.h"

#include "db/ReplicationRole.h"

SetupConnection::SetupConnection() = default;

SetupConnection::~SetupConnection()
{
    Disconnect();
    if (m_henv != SQL_NULL_HENV)
        Odbc::FreeEnv(m_henv);
}

int SetupConnection::Connect(const QString& dataSource, const QString& login, const QString& password)
{
    return Open(dataSource, QString(), login, password);
}

int SetupConnection::Open(const QString& dataSource, const QString& database, const QString& login, const QString& password)
{
    Disconnect();
    if (m_henv == SQL_NULL_HENV && !SqlSucceeded(Odbc::AllocEnv(&m_henv))) {
        m_henv = SQL_NULL_HENV;
        return CodeOther;
    }
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SqlSucceeded(Odbc::AllocConnect(m_henv, &dbc)))
        return CodeOther;
    // Cursors survive commits with this driver by themselves; nothing to set before connecting.
    const SQLRETURN rc = database.isEmpty() ? Odbc::Connect(dbc, dataSource, login, password)
                                            : Odbc::DriverConnect(dbc, DatabaseText(dataSource, database, login, password));
    if (SqlSucceeded(rc) && !database.isEmpty()) {
        const QList<Odbc::DiagRecord> refused = CheckReplicationRole(dbc);
        if (!refused.isEmpty()) {
            Odbc::Disconnect(dbc);
            Odbc::FreeConnect(dbc);
            return HandleSqlError(refused);
        }
    }
    if (SqlSucceeded(rc)) {
        m_hdbc = dbc;
        m_open = true;
        m_dataSource = dataSource;
        m_login = login;
        m_password = password;
        m_database = database;
        return 0;
    }
    int result = CodeOther;
    if (rc == SQL_ERROR)
        result = HandleSqlError(SQL_HANDLE_DBC, dbc);
    Odbc::FreeConnect(dbc);
    return result;
}

QList<Odbc::DiagRecord> SetupConnection::CheckReplicationRole(SQLHDBC dbc)
{
    // A session in a database fixes its settings (DatabaseText); the replication role only where the login
    // may, else the session is refused with the setting named.
    QList<Odbc::DiagRecord> refused;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SqlSucceeded(Odbc::AllocStmt(dbc, &stmt)))
        return refused;
    if (!SqlSucceeded(Odbc::ExecDirect(stmt, Odbc::ReplicationRoleCheckSql())))
        refused = Odbc::ReadDiag(SQL_HANDLE_STMT, stmt);
    Odbc::FreeStmt(stmt, SQL_DROP);
    return refused;
}

QString SetupConnection::DatabaseText(const QString& dataSource, const QString& database, const QString& login,
                                      const QString& password)
{
    // The setup program's session in a database resolves names in the server's catalogue only: no setting
    // of the database can put a table, view, function or operator of its owner before the catalogue's own,
    // nor make its transactions read-only, time them out or give it a role.
    return QStringLiteral("DSN=%1;Database=%2;UID=%3;PWD=%4;%5")
        .arg(dataSource, database, login, Odbc::Braced(password),
             Odbc::StartupOptions(QStringLiteral("-c search_path=pg_catalog,pg_temp") + Odbc::OwnSettingsOptions()));
}

int SetupConnection::ConnectTo(const QString& dataSource, const QString& database, const QString& login,
                               const QString& password)
{
    Disconnect();
    if (database.isEmpty() || !Odbc::FitsConnectionString(database) || !Odbc::FitsConnectionString(login) ||
        !Odbc::FitsConnectionString(dataSource))
        return CodeOther;
    return Open(dataSource, database, login, password);
}

void SetupConnection::Disconnect()
{
    if (m_open) {
        Odbc::Disconnect(m_hdbc);
        Odbc::FreeConnect(m_hdbc);
        m_hdbc = SQL_NULL_HDBC;
        m_open = false;
    }
    m_password.clear();
}

bool SetupConnection::OpenDatabase(const QString& database, QList<Odbc::DiagRecord>* failure)
{
    if (!m_open) {
        if (failure)
            failure->clear();
        return false;
    }
    // The driver takes braces only around the password: a name it cannot take apart from the other
    // keys of the connection text cannot be reached this way.
    if (!Odbc::FitsConnectionString(database) || !Odbc::FitsConnectionString(m_login) ||
        !Odbc::FitsConnectionString(m_dataSource)) {
        if (failure)
            *failure = {{QStringLiteral("HY000"), 0,
                         QStringLiteral("The driver cannot take a database or login name with ';', a leading '{' or "
                                        "outer blanks in a connection text")}};
        return false;
    }
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SqlSucceeded(Odbc::AllocConnect(m_henv, &dbc)))
        return false;
    const SQLRETURN rc = Odbc::DriverConnect(dbc, DatabaseText(m_dataSource, database, m_login, m_password));
    if (!SqlSucceeded(rc)) {
        if (failure)
            *failure = Odbc::ReadDiag(SQL_HANDLE_DBC, dbc);
        Odbc::FreeConnect(dbc);
        return false;
    }
    if (const QList<Odbc::DiagRecord> refused = CheckReplicationRole(dbc); !refused.isEmpty()) {
        if (failure)
            *failure = refused;
        Odbc::Disconnect(dbc);
        Odbc::FreeConnect(dbc);
        return false;
    }
    Odbc::Disconnect(m_hdbc);
    Odbc::FreeConnect(m_hdbc);
    m_hdbc = dbc;
    m_database = database;
    return true;
}
