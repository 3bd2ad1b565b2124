#pragma once
// Who runs the statements in a library database. A server administrator's login creates databases,
// extensions and roles, grants, renames and drops; every other statement in a library database runs as
// the database's owner, so that no trigger, default, rule or function body of the database ever runs with
// the server's own rights.

#include <QString>

class CSQLConnection;

namespace DatabaseOwner {

// The statement telling (as 0 or 1) whether the role named by the SQL literal can reach the server's own
// rights: a superuser, a role that may create roles, or a member of a superuser or of the roles that run
// programs and read or write files on the server.
QString PrivilegedSql(const QString& roleLiteral);
// The same answer for a role by name; a role that does not exist counts as privileged.
[[nodiscard]] bool IsPrivileged(CSQLConnection* connection, const QString& role, bool& privileged, QString* error = nullptr);

// The owner of the connection's database.
[[nodiscard]] bool Name(CSQLConnection* connection, QString& owner, QString* error = nullptr);

// Right after connecting to a library database: the session acts as the database's owner (SET ROLE)
// when its login is a member of the owner role (a server administrator always is). Nothing changes when
// the login is the owner, when it is not a member, or when the owner is a server administrator itself.
// actAs gets the role set, else stays empty. False when the statements failed.
[[nodiscard]] bool ActAs(CSQLConnection* connection, QString* actAs = nullptr, QString* error = nullptr);

} // namespace DatabaseOwner
