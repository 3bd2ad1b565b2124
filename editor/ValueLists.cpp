/*
 * Reads id and name rows completely before adding the first, so a failed read or a null connection
 * leaves the combo box as it was.
 */
#include "ValueLists.h"

#include "db/SqlStatement.h"

#include <QComboBox>

bool FillValueList(QComboBox* combo, CSQLConnection* connection, const QString& sql, const QString& what)
{
    QList<QStringList> rows;
    QString error;
    if (!connection || !Sql::Rows(connection, sql, rows, &error)) {
        Sql::TellReadFailure(what, error);
        return false;
    }
    for (const QStringList& r : std::as_const(rows))
        combo->addItem(r.value(1), r.value(0).toInt());
    return true;
}
