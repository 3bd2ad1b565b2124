#include "MaintenanceSql.h"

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
    QString f = flags.trimmed();
    if (f.size() != 9)
        f = QStringLiteral("100000000");
    if (major >= 1 && major <= 8)
        f[9 - major] = QLatin1Char('1');
    return f;
}

} // namespace MaintenanceSql
