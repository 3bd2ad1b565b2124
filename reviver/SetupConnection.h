#pragma once
// The setup program's one connection to the server: opened through an ODBC data source with a login
// chosen by the operator, and moved to another database of the same server on request (a PostgreSQL
// connection belongs to one database, so making a database current means connecting to it).

#include "SetupSqlObject.h"

class SetupConnection : public SetupSqlObject {
public:
    SetupConnection();
    ~SetupConnection() override;
    SetupConnection(const SetupConnection&) = delete;
    SetupConnection& operator=(const SetupConnection&) = delete;

    // The server's maintenance database, which every server has and any login may connect to.
    static QString MaintenanceDatabase() { return QStringLiteral("postgres"); }

    // Connects through the data source with the login; 0, a HandleSqlError code, or -1.
    int Connect(const QString& dataSource, const QString& login, const QString& password);
    // Connects through the data source straight to database (not the data source's own); 0 or a code.
    int ConnectTo(const QString& dataSource, const QString& database, const QString& login, const QString& password);
    // Closes the connection when it is open.
    void Disconnect();

    // Makes database the current one: connects to it through the same data source and login and, on
    // success, closes the previous connection. On failure the previous connection stays as it was and
    // the diagnostics are handed back.
    bool OpenDatabase(const QString& database, QList<Odbc::DiagRecord>* failure);

    bool IsOpen() const { return m_open; }
    SQLHDBC Handle() const { return m_hdbc; }
    const QString& CurrentDatabase() const { return m_database; }
    const QString& DataSource() const { return m_dataSource; }
    const QString& Login() const { return m_login; }
    const QString& Password() const { return m_password; }

private:
    // Connects through the data source, to database when it is given; 0 or a code.
    int Open(const QString& dataSource, const QString& database, const QString& login, const QString& password);
    // Runs the replication role's check on a new session in a database: its diagnostics when refused.
    static QList<Odbc::DiagRecord> CheckReplicationRole(SQLHDBC dbc);
    static QString DatabaseText(const QString& dataSource, const QString& database, const QString& login,
                                const QString& password);

    bool m_open = false;
    SQLHENV m_henv = SQL_NULL_HENV;
    SQLHDBC m_hdbc = SQL_NULL_HDBC;
    QString m_dataSource;
    QString m_login;
    QString m_password;
    QString m_database; // empty: the data source's own database
};
