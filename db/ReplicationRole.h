#pragma once
// The replication role of a session that fixes its settings (Odbc::OwnSettingsOptions): only a superuser
// may set it, so start-up options cannot fix it for any other login.

#include <QString>

namespace Odbc {

// The statement such a session runs first: a replication role other than the ordinary one (which keeps
// the database's triggers from firing) is set back; a login that may not do so fails with the setting
// named and where it is set.
QString ReplicationRoleCheckSql();

} // namespace Odbc
