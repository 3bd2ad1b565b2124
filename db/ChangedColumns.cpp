#include "ChangedColumns.h"

#include "db/SqlStatement.h"

Loaded ChangedColumns::Write(CSQLConnection* connection, const QString& table, const QString& idColumn, int id,
                             QString* error) const
{
    const QString sql = m_set.isEmpty() ? QStringLiteral("SELECT %1 FROM %2 WHERE %1 = %3").arg(idColumn, table, QString::number(id))
                                        : QStringLiteral("UPDATE %1 SET %2 WHERE %3 = %4 RETURNING %3")
                                              .arg(table, m_set.join(QStringLiteral(", ")), idColumn, QString::number(id));
    QString written;
    bool noRow = false;
    if (!Sql::Scalar(connection, sql, written, &noRow, error))
        return Loaded::Failed;
    return noRow ? Loaded::NoRow : Loaded::Row;
}
