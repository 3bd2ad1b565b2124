#pragma once
// The setup program's worker for one database on one server: finds out whether it exists, creates it
// (UTF-8 with Polish ordering) and loads its base scripts from the folder "sql" beside the program, reads
// its schema version and the server's version, and runs the login operations of SetupLogins for it.
//
// A database the task creates belongs to a role of its own, "<database>_owner", which cannot log in;
// the program's logins become its users by membership of that role (SetupLogins). Only roles that
// were given the right may connect to it.

#include "ProductDefaults.h"
#include "SetupStatement.h"
#include "db/CRunLogin.h"

#include <QStringList>

class SetupConnection;
class SetupLogins;

class DatabaseTask {
public:
    enum State { StateUnset = -1, StateExisted = 1, StateCreated = 2, StateAttached = 3 };

    ProductDefaults m_defaults; // filled by the caller; its application name is the log's

    void SetConnection(SetupConnection* connection) { m_connection = connection; }
    void SetLogins(SetupLogins* logins) { m_logins = logins; }
    void SetDatabase(const QString& name) { m_database = name; }
    void SetFolder(const QString& folder) { m_folder = folder; }

    // Makes the task's database the current one; 0, or 911 (it does not exist), 916 (no right), others.
    int UseDatabase();
    // PARAM 1 of the description bank or PARAM 11 of the main database, in the current database:
    // 0 with the version read, -1 when there is no row (or no plain table of the scripts), else the
    // query's code. A login with the server's rights reads it through a login of its own acting as the
    // database's owner.
    int CheckVersion(bool bank);
    // The server's product version text, "-1" when it cannot be read.
    QString GetServerProductVersion();
    // 0 with State() telling what was done; 262 when the login may not create databases; else a failure.
    int CreateOrAttachDatabase(const QString& scriptBase);
    // Fills the batch list from one script file; 0, or -1 when it cannot be read (the cause is logged).
    int RunSqlScriptFile(const QString& path);

    int CreateLoginAndUser(const QString& db, const QString& login, const QString& password,
                           const QString& serverVersion);
    int GrantDatabaseAccess(const QString& db, const QString& login);
    int CheckSysadmin(const QString& login);

    int State() const { return m_state; }
    // What the last creation found and did beside its work (a half-made database of a killed run
    // dropped), for the details; empty when nothing.
    const QString& Note() const { return m_note; }
    // The name a database is built under until it is whole.
    static QString BuildingName(const QString& database);
    const QString& Version() const { return m_version; }
    const QString& Database() const { return m_database; }
    const QStringList& Batches() const { return m_batches; }
    SetupStatement& Statement() { return m_statement; }

    // The folder of the base scripts: the one named by SetScriptFolder (the command line's "-SQLDIR="),
    // else "sql" beside the program.
    static QString ScriptFolder();
    // Another folder of base scripts (made absolute); empty returns to the one beside the program.
    static void SetScriptFolder(const QString& folder);

private:
    void Prepare();
    // Statements of a run's login made on this task's session.
    CRunLogin::AdminExec AdminExecutor();
    // A session of its own for a run login's lock: the task's session changes databases.
    CRunLogin::MarkSession MarkSession();
    int ReadVersion(SetupStatement& statement, bool bank);
    bool PrepareOwnerRole(const QString& owner, bool* created);
    int CreateFailure(int code);
    bool RunBatches(SetupStatement& statement);
    bool DropLeftTablespace(const QString& name);

    SetupConnection* m_connection = nullptr;
    SetupLogins* m_logins = nullptr;
    QStringList m_batches;
    SetupStatement m_statement;
    QString m_version;
    int m_state = StateUnset;
    QString m_database;
    QString m_folder;
    QString m_note;
};
