#include "MaintenanceSql.h"

#include "CSQLQuery.h"

namespace MaintenanceSql {

bool Exec(CSQLConnection* connection, const QString& sql, QString* error)
{
    CSQLQuery q;
    q.SetConnection(connection);
    const bool ok = q.Execute(sql);
    if (!ok && error)
        *error = q.GetErrorText();
    q.Close();
    return ok;
}

int Int(CSQLConnection* connection, const QString& sql, int def, bool* ok)
{
    CSQLQuery q;
    q.SetConnection(connection);
    int value = def;
    bool done = q.Execute(sql, 1);
    if (done && q.MoveFirst() && !q.IsNull(0))
        value = q.GetInt(0);
    q.Close();
    if (ok)
        *ok = done;
    return value;
}

bool Ints(CSQLConnection* connection, const QString& sql, QList<int>& out)
{
    CSQLQuery q;
    q.SetConnection(connection);
    if (!q.Execute(sql, 500))
        return false;
    for (int n = q.FetchNextBlock(); n > 0; n = q.FetchNextBlock())
        for (int r = 0; r < n; ++r)
            out.append(q.GetInt(0, r));
    q.Close();
    return true;
}

QString Q(const QString& text)
{
    return QLatin1Char('\'') + QuoteSQL(text, true) + QLatin1Char('\'');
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
