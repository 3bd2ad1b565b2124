#pragma once
// Who runs the statements in a library database. A server administrator's login creates databases,
// extensions and roles, grants, renames and drops; every other statement in a library database runs as
// the database's owner, so that no trigger, default, rule or function body of the database ever runs with
// the server's own rights.

#include "CRunLogin.h"

#include <QString>
#include <QStringList>

#include <functional>

class CSQLConnection;

namespace DatabaseOwner {

// The statement telling (as 0 or 1) whether the role named by the SQL literal can reach the server's own
// rights: a superuser, a role that may create roles, or a member of a superuser, of a role that may create
// roles or of the roles that run programs and read or write files on the server. Every name and operator
// in it is the catalogue's own.
QString PrivilegedSql(const QString& roleLiteral);
// The same answer for a role by name; a role that does not exist counts as privileged.
[[nodiscard]] bool IsPrivileged(CSQLConnection* connection, const QString& role, bool& privileged, QString* error = nullptr);

// The owner of the connection's database.
[[nodiscard]] bool Name(CSQLConnection* connection, QString& owner, QString* error = nullptr);

// The owner of a database of the server and whether it and a login can reach the server's rights, read
// from the catalogue (any database of the server answers, the maintenance database first of all).
struct Roles {
    QString owner;
    bool ownerPrivileged = true;
    bool loginPrivileged = true;
};
[[nodiscard]] bool ReadRoles(CSQLConnection* connection, const QString& database, const QString& login, Roles& roles,
                             QString* error = nullptr);

// The rights of a new library database (made by the setup program or by a restore), for the
// administrator's session that made it: nobody but its owner and the logins granted it may connect to it
// or make temporary tables in it.
QString NewDatabaseRightsSql(const QString& database);

// What gives the program's login its one right on the server, when it lacks it: to make a database (the
// one its backups' check builds the program's schema in). For an administrator's session.
QString ProgramLoginRightsSql(const QString& login);

// The rights of the web catalogue's login in a library database, as statements for a session that may
// grant them (an administrator's, or the owner's): the catalogue reads the library's descriptions, copies,
// statements, settings and the readers' loans and reservations, checks the readers' passwords, places
// reservations and keeps its account cache. The staff's logins and password digests, the readers' other
// data, the Z39.50 servers' passwords and the registers of changes, visits and reminders stay out of its
// reach, the views over them too. Never the owner's rights.
QStringList WebCatalogueGrants(const QString& role);

// Right after connecting to a library database: the session acts as the database's owner (SET ROLE)
// when its login is a member of the owner role (a server administrator always is). Nothing changes when
// the login is the owner, when it is not a member, or when the owner is a server administrator itself.
// actAs gets the role set, else stays empty. False when the statements failed.
[[nodiscard]] bool ActAs(CSQLConnection* connection, QString* actAs = nullptr, QString* error = nullptr);

// Opens the connection (its data source and login set) on a library database so that none of the
// database's code runs with the server's rights: the first session resolves names in the catalogue only
// and reads the owner and the rights; a login that can reach the server's rights (when the owner cannot)
// gives way to runLogin, made through adminExec as a member of the owner (its session takes none of the
// database's settings: CSQLConnection::SetOwnSettings); administratorPart (when given)
// runs first on the administrator's catalogue-only session. The connection then acts as the owner (ActAs).
// useLogin (when given) puts the run's login on the connection, else SetLogin does.
using AdministratorPart = std::function<bool(CSQLConnection&, const Roles&, QString*)>;
using UseLogin = std::function<void(const QString& user, const QString& password)>;
[[nodiscard]] bool OpenAsOwner(CSQLConnection& connection, CRunLogin& runLogin, const CRunLogin::AdminExec& adminExec,
                               QString* actAs = nullptr, QString* error = nullptr,
                               const AdministratorPart& administratorPart = {}, const UseLogin& useLogin = {});

} // namespace DatabaseOwner
