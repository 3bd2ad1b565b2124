#pragma once
// The server logins of a product: the program login and the web-catalogue login become roles that may
// log in, with rights on the program's databases and no server-wide power.
//
// A database user with full rights (db_owner) is a role that may connect to the database and is a
// member of the role that owns it and every object of its scripts ("<database>_owner"). A database
// owned by a login (made by other means) is handed to that role first, the login becoming its member; one
// owned by a server administrator gives its users rights on the objects of its schema instead.

#include "ProductDefaults.h"
#include "SetupStatement.h"

class SetupConnection;

class SetupLogins {
public:
    ProductDefaults m_defaults; // of the product whose web-catalogue login is handled
    // The database an existing program login's password is tried on; empty: the main data source's own.
    QString m_testDatabase;

    void SetConnection(SetupConnection* connection) { m_connection = connection; }

    // Drops the legacy administrator login; 0, or -1 when db cannot be made current.
    int DropOldLogins(const QString& db);
    // Creates the web-catalogue login (with the configured password; without one it cannot log in) or
    // gives an existing one the configured password (without one it is left as it is), creates the
    // program login (or tests the password of an existing one) and makes the web-catalogue login a user
    // of db; 0, -2 (exists, the password does not fit), -1 or a statement's code. What was done to the
    // web-catalogue login is logged and kept in OpacNote.
    int CreateProgramLogin(const QString& db, const QString& login, const QString& password,
                           const QString& serverVersion);
    // Makes login a user of db with full rights; leftover temporary tables are dropped first when asked.
    int GrantDbOwner(const QString& db, const QString& login, bool dropTemporaryTables);
    // What the last CreateProgramLogin did to the web-catalogue login, as a line for the operator.
    QString OpacNote() const { return m_opacNote; }
    // 2 login has the server role (only "sysadmin", a superuser), 1 it has not, -1 the check failed.
    int IsServerRoleMember(const QString& role, const QString& login);

    // The role that owns a database the setup program made (names are cut as the server cuts them).
    static QString OwnerRoleName(const QString& db);
    // " PASSWORD '<verifier>'" for a password, " PASSWORD NULL" for none; empty when no verifier can be made.
    static QString PasswordClause(const QString& password);

private:
    void Prepare();
    void PrepareOpacLogin();
    int GrantDatabaseRights(const QString& db, const QString& role);
    // Hands the current database (db), owned by a login without the server's rights, with everything the
    // login owns in it to the owner role, the login becoming its member; true when the owner role owns it.
    bool GiveToOwnerRole(const QString& db, const QString& owner);
    // The web catalogue's login gets what the catalogue reads and writes, never the owner's rights.
    int GrantWebCatalogueRights(const QString& role, const QString& owner);
    bool RoleExists(const QString& role, bool* failed = nullptr);

    SetupStatement m_statement;
    SetupConnection* m_connection = nullptr;
    QString m_opacNote;
};
