#include "LostCommit.h"

#include "CSQLConnection.h"
#include "SqlStatement.h"

#include <QThread>

namespace LostCommit {

Outcome Look(CSQLConnection* connection, const QString& storedSql, const std::function<bool(CSQLConnection*)>& reconnect)
{
    if (!connection)
        return Outcome::Unknown;
    bool connected = false;
    if (reconnect) {
        connected = reconnect(connection);
    } else {
        connection->Close();
        connected = connection->Open();
    }
    if (!connected)
        return Outcome::Unknown;
    // 50 questions 100 ms apart: a session whose client has gone ends at once, so this is plenty.
    for (int attempt = 0; attempt < 50; ++attempt) {
        QString out;
        bool noRow = true;
        if (!Sql::Scalar(connection, storedSql, out, &noRow))
            return Outcome::Unknown;
        if (noRow)
            return Outcome::NotStored;
        if (out.trimmed() == QLatin1String("1"))
            return Outcome::Stored;
        if (out.trimmed() != QLatin1String("0"))
            return Outcome::Unknown;
        QThread::msleep(100);
    }
    return Outcome::Unknown;
}

QString TransactionId(CSQLConnection* connection)
{
    QString id;
    if (!connection || !Sql::Scalar(connection, QStringLiteral("SELECT pg_current_xact_id()::text"), id))
        return QString();
    id = id.trimmed();
    for (const QChar c : std::as_const(id))
        if (!c.isDigit())
            return QString();
    return id;
}

QString CommittedSql(const QString& transactionId)
{
    // Aborted: no row. A transaction too old for the server to know gives neither "1" nor "0": unknown.
    return QStringLiteral("SELECT CASE s WHEN 'committed' THEN '1' WHEN 'in progress' THEN '0' ELSE '?' END "
                          "FROM pg_xact_status('%1'::xid8) AS s WHERE s IS DISTINCT FROM 'aborted'")
        .arg(transactionId);
}

} // namespace LostCommit
