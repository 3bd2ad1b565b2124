/*
 * Forwards the maintenance jobs' short calls to the Sql layer and the index writer, adding a
 * default value and a length check on the way.
 */
#include "MaintenanceSql.h"

#include "catalog/OpisIndexWriter.h"
#include "db/SqlStatement.h"

namespace MaintenanceSql {

bool Exec(CSQLConnection* connection, const QString& sql, QString* error)
{
    return Sql::Exec(connection, sql, error);
}

int Int(CSQLConnection* connection, const QString& sql, int def, bool* ok)
{
    int value = def;
    const bool done = Sql::ScalarInt(connection, sql, value);
    // A query can succeed and still give the same number as def, so only ok tells the two apart.
    if (ok)
        *ok = done;
    return value;
}

bool Ints(CSQLConnection* connection, const QString& sql, QList<int>& out)
{
    return Sql::Ints(connection, sql, out);
}

QString Q(const QString& text)
{
    return Sql::QuoteLiteral(text);
}

QString WithTypeFlag(const QString& flags, int major)
{
    // The length is checked after trimming, so nine flags padded with spaces are kept.
    const QString f = flags.trimmed();
    return OpisIndexWriter::WithKindFlag(f.size() == 9 ? f : QString(), major);
}

} // namespace MaintenanceSql
