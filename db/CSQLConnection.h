#pragma once
// One ODBC connection: handles, login, data source or connection string, and the flags through which
// callers learn what went wrong (data source missing, login refused, link to the server lost).

#include "OdbcCalls.h"

#include <QString>

#include <atomic>

class CSQLConnection {
public:
    CSQLConnection();
    virtual ~CSQLConnection();

    void SetDSN(const QString& dsn);
    void SetLogin(const QString& user, const QString& password);
    void SetDatabase(const QString& name);
    // The next sessions resolve names in the server's own catalogue only (the search path fixed in the
    // session's start-up options, where no setting of the database reaches it): a login with the server's
    // rights looks at a library database so, and neither the driver's own queries nor the program's find
    // a table, view, function or operator that the database's owner made.
    void SetCatalogSearchPath(bool on) { m_catalogSearchPath = on; }
    bool CatalogSearchPath() const { return m_catalogSearchPath; }
    // The next sessions fix every setting that changes what a statement does (transactions read-write, no
    // statement or lock time-out, no role taken at the start, triggers firing): no setting of the database
    // or of the role reaches them. A run's own login sets it; an administrator's session (catalogue search
    // path) always has it. A replication role the login may not change refuses the session, naming it.
    void SetOwnSettings(bool on) { m_ownSettings = on; }

    [[nodiscard]] bool Open();
    bool Close();

    [[nodiscard]] bool BeginTrans();
    [[nodiscard]] bool CommitTrans();
    bool RollbackTrans();

    // Marks the link as lost; called by every statement that meets a lost-link state.
    void MarkLinkLost()
    {
        m_linkLost = 1;
        m_linkLosses.fetch_add(1);
    }
    // How many times the link was found lost since the connection object was made. It never goes down: a
    // loss stays known to another thread (the reader of an import whose writing thread made the link
    // again) after Open has cleared m_linkLost.
    unsigned LinkLosses() const { return m_linkLosses.load(); }
    bool IsConnected() const { return m_connected != 0; }
    bool InTransaction() const { return m_inTransaction; }

    // Members are public: callers read the last state and the flags after a failed Open.
    QString m_lastState;       // SQLSTATE of the last record of the last failed connect
    int m_dsnFound = 1;        // 0 after a failed connect whose state is IM002
    QString m_database;        // database the connection works on
    int m_connected = 0;
    int m_linkLost = 0;        // set by a statement that met a lost link (MarkLinkLost); cleared by Open
    SQLHDBC m_hdbc = SQL_NULL_HDBC;
    SQLHENV m_henv = SQL_NULL_HENV;
    int m_lastRc = 0;
    // The diagnostics of the last COMMIT or ROLLBACK that failed (each record "Stan: ...", "Komunikat: ...",
    // as a failed statement's), or of the statement of the transaction's mark (TransactionMark) that the
    // server refused at its BEGIN or its COMMIT; empty after one that went through, when a transaction
    // begins, and when the transaction was found undone before its COMMIT.
    QString m_lastEndError;
    QString m_password;
    QString m_user = QStringLiteral("sa");
    QString m_dsn;             // data source name, or a connection string beginning "Driver={"
    QString m_lastConnectMessage; // driver message of the last failed connect

    // Id of the last row a table inserted with an identity key on this connection (see VEYTable::Insert).
    // Every other statement on the connection forgets it, so it never names an older insert.
    long long m_lastIdentity = 0;
    bool m_lastIdentityValid = false;
    void ForgetIdentity() { m_lastIdentityValid = false; }
    // The same for the open connection that owns a connection handle (statements run on the bare handle).
    static void ForgetIdentity(SQLHDBC hdbc);

    // Each open of a connection gets its own number. A statement remembers the number of the open it was
    // made on: once that open is closed, the driver manager has freed the statement along with it.
    quint64 m_openSerial = 0;
    static bool IsOpen(SQLHDBC hdbc, quint64 openSerial);

private:
    bool EndTrans(SQLUSMALLINT type);
    bool ApplySessionSettings(bool ownSettings);
    void Remember();
    void Forget();
    bool m_inTransaction = false;
    bool m_catalogSearchPath = false;
    bool m_ownSettings = false;
    std::atomic<unsigned> m_linkLosses{0};
};
