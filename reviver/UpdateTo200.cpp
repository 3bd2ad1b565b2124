#include "UpdateTo200.h"

#include "db/CSQLQuery.h"
#include "db/DatabaseOwner.h"
#include "CReviverSqlLoginDlg.h"
#include "OdbcSetup.h"
#include "ProductDefaults.h"
#include "ReviverSettings.h"
#include "SetupLogins.h"
#include "db/OdbcCalls.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

int UpdateTo200(const ProductDefaults& defaults, const AdminLoginPrompt& prompt)
{
    const QString mainDsn = defaults.m_mainDsn;
    const QString bankDsn = defaults.m_bankDsn;
    const QString server = ReadOdbcValue(mainDsn, QStringLiteral("Servername"));
    const QString port = ReadOdbcValue(mainDsn, QStringLiteral("Port"));
    QString database = ReadOdbcValue(mainDsn, QStringLiteral("Database"));
    const QString bankServer = ReadOdbcValue(bankDsn, QStringLiteral("Servername"));
    const QString bankPort = ReadOdbcValue(bankDsn, QStringLiteral("Port"));
    QString bankDatabase = ReadOdbcValue(bankDsn, QStringLiteral("Database"));
    if (database.isEmpty())
        database = QStringLiteral("corva2000");
    if (bankDatabase.isEmpty())
        bankDatabase = QStringLiteral("corva2000_bank");

    // The configured administrator first; an administrator is never tried with an empty password.
    CSQLConnection connection;
    connection.SetDSN(mainDsn);
    // The administrator's session in the library database resolves names in the catalogue only: no setting
    // of the database puts its owner's code before the catalogue's.
    connection.SetCatalogSearchPath(true);
    QString login = ReviverSettings::AdminLogin();
    QString password = ReviverSettings::AdminPassword();
    bool refused = true;
    if (!password.isEmpty()) {
        connection.SetLogin(login, password);
        if (!connection.Open())
            refused = connection.m_lastState == QLatin1String("28000");
    }
    if (!connection.IsConnected() && refused) {
        for (int tries = 0; tries < 3 && !connection.IsConnected(); ++tries) {
            password.clear();
            if (prompt) {
                prompt(login, password);
            } else {
                CReviverSqlLoginDlg dlg;
                dlg.m_login = login;
                dlg.exec();
                login = dlg.m_login;
                password = dlg.m_password;
            }
            if (!password.isEmpty()) {
                connection.SetLogin(login, password);
                if (connection.Open())
                    break;
            }
            VeyMessageBox(QStringLiteral("Nieprawidłowe hasło i/lub login!"), Vey::MB_OK | Vey::MB_ICONSTOP);
        }
    }
    if (!connection.IsConnected())
        return 12;

    CSQLQuery version;
    version.SetConnection(&connection);
    version.SetRowsetSize(1);
    if (!version.Execute(QStringLiteral("SELECT current_setting('server_version')")) || version.ToFirst() != Fetched::Row)
        return 13;
    const QString serverVersion = version.GetString(0, 0);
    version.Close();

    // The web-catalogue login with its configured password; when it exists its password is set.
    const QString opac = QuoteIdentifier(defaults.m_opacLogin);
    const QString clause = defaults.m_opacPassword.isEmpty() ? QString() : SetupLogins::PasswordClause(defaults.m_opacPassword);
    // Looked up first: a statement expected to fail would be logged, and a log that cannot be written
    // asks with a box, which nobody answers in this mode.
    int opacExists = 0;
    {
        CSQLQuery roles;
        roles.SetConnection(&connection);
        if (!roles.ExecScalarInt(opacExists, QStringLiteral("SELECT count(*) FROM pg_catalog.pg_roles WHERE rolname = '%1'")
                                                 .arg(QuoteSQL(defaults.m_opacLogin, true))))
            return 13;
    }
    if (opacExists == 0)
        (void)Sql::Exec(&connection, clause.isEmpty() ? QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(opac)
                                                      : QStringLiteral("CREATE ROLE %1 LOGIN%2").arg(opac, clause));
    else if (!clause.isEmpty())
        (void)Sql::Exec(&connection, QStringLiteral("ALTER ROLE %1 LOGIN%2").arg(opac, clause));

    // The database must be the connection's own.
    QString current;
    CSQLQuery q;
    q.SetConnection(&connection);
    if (!q.ExecScalarString(current, QStringLiteral("SELECT current_database()")))
        return 13;
    q.Close();
    if (current != database) {
        // The names go into a connection string as they stand: one the driver cannot read there fails.
        for (const QString& name : {server, port, database, login})
            if (!Odbc::FitsConnectionString(name))
                return 13;
        connection.Close();
        connection.SetDSN(QStringLiteral("Driver={PostgreSQL Unicode};Servername=%1;Port=%2;Database=%3;UID=%4;PWD=%5;"
                                         "ConnSettings=SET client_encoding TO 'UTF8';MaxVarcharSize=1000")
                              .arg(server, port.isEmpty() ? QStringLiteral("5432") : port, database, login,
                                   Odbc::Braced(password)) +
                              QStringLiteral(";SSLmode=") + ReviverSettings::SslMode(defaults.m_appName));
        if (!connection.Open())
            return 13;
    }

    if (Sql::Exec(&connection, QStringLiteral("GRANT CONNECT, TEMPORARY ON DATABASE %1 TO %2").arg(QuoteIdentifier(database), opac))) {
        // The web catalogue's login gets what the catalogue uses, never the owner's rights: a login made a
        // member of the owner role before leaves it.
        const QString owner = SetupLogins::OwnerRoleName(database);
        int member = 0;
        CSQLQuery check;
        check.SetConnection(&connection);
        if (check.ExecScalarInt(member, QStringLiteral("SELECT count(*) FROM pg_catalog.pg_auth_members m "
                                                      "JOIN pg_catalog.pg_roles r ON r.oid = m.roleid "
                                                      "JOIN pg_catalog.pg_roles u ON u.oid = m.member "
                                                      "WHERE r.rolname = '%1' AND u.rolname = '%2'")
                                           .arg(QuoteSQL(owner, true), QuoteSQL(defaults.m_opacLogin, true))) &&
            member > 0)
            (void)Sql::Exec(&connection, QStringLiteral("REVOKE %1 FROM %2").arg(QuoteIdentifier(owner), opac));
        check.Close();
        for (const QString& sql : DatabaseOwner::WebCatalogueGrants(defaults.m_opacLogin))
            if (!Sql::Exec(&connection, sql))
                break;
    }
    connection.Close();

    RemoveOdbcDataSource(QStringLiteral("CRVA2000"));
    RemoveOdbcDataSource(QStringLiteral("CRVA2000_BANK"));
    if (AddOdbcDataSource(defaults.m_appName, mainDsn, server, database, port, serverVersion) != 0)
        return 11;
    if (AddOdbcDataSource(defaults.m_appName, bankDsn, bankServer, bankDatabase, bankPort, serverVersion) != 0)
        return 11;
    return 0;
}
