#include "InventoryBookRecord.h"

#include "db/SqlStatement.h"
#include "db/VEYTable.h"

InventoryBookRecord::InventoryBookRecord(CSQLConnection* connection) : m_connection(connection) {}

bool InventoryBookRecord::HasWithdrawnCopies(int bookId)
{
    int count = 0;
    if (!Sql::ScalarInt(m_connection,
                        QStringLiteral("SELECT count(*) FROM ZASOB WHERE ZAS_KSINW_ID = %1 AND ZKS_UB_ID IS NOT NULL").arg(bookId),
                        count))
        return true;
    return count > 0;
}

Loaded InventoryBookRecord::Load(int bookId, InventoryBookFields& fields)
{
    QList<QStringList> rows;
    m_error.clear();
    if (!Sql::Rows(m_connection,
                   QStringLiteral("SELECT KSINW_NAZWA, KSINW_WYR_LIT, KSINW_OST_UB, KSINW_WRT_UB, KSINW_SUM_RU "
                                  "FROM KSIEGA_INW WHERE KSINW_ID = %1")
                       .arg(bookId),
                   rows, &m_error))
        return Loaded::Failed;
    if (rows.isEmpty())
        return Loaded::NoRow;
    const QStringList& r = rows.first();
    fields.name = r.value(0);
    fields.mark = r.value(1).trimmed();
    fields.lastNumber = r.value(2);
    fields.value = r.value(3);
    fields.value.replace(QLatin1Char('.'), QLatin1Char(','));
    fields.countRetro = r.value(4).toInt() == 1;
    return Loaded::Row;
}

QString InventoryBookRecord::Check(const InventoryBookFields& fields, bool isNew, bool nameEditable, int bookId)
{
    const QString name = fields.name.trimmed();
    const QString mark = fields.mark.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Brak nazwy księgi inwentarzowej!");
    if (mark.isEmpty() && nameEditable)
        return QStringLiteral("Brak wyróżnika literowego księgi inwentarzowej!");
    if (mark.contains(QLatin1Char(' ')))
        return QStringLiteral("Wyróżnik literowy nie moze zawierać spacji!");
    const QString markTaken =
        QStringLiteral("Księga inwentarzona o podanym wyróżniku już istnieje, proszę podać inny wyróżnik literowy!");
    int count = 0;
    bool noRow = false;
    if (!isNew) {
        // A changed book keeps its mark its own: an inventory number typed with a mark names one book.
        if (mark.isEmpty())
            return QString();
        if (!Sql::ScalarInt(m_connection,
                            QStringLiteral("SELECT count(*) FROM KSIEGA_INW WHERE lower(trim(KSINW_WYR_LIT)) = lower(%1) "
                                           "AND KSINW_ID <> %2")
                                .arg(Sql::QuoteLiteral(mark), QString::number(bookId)),
                            count, &noRow) ||
            noRow)
            return QStringLiteral("Błąd podczas pobierania informacji o księgach!");
        return count > 0 ? markTaken : QString();
    }
    if (!Sql::ScalarInt(m_connection,
                        QStringLiteral("SELECT count(*) FROM KSIEGA_INW WHERE KSINW_NAZWA = %1").arg(Sql::QuoteLiteral(name)),
                        count, &noRow) ||
        noRow)
        return QStringLiteral("Błąd podczas pobierania informacji o księgach!");
    if (count > 0)
        return QStringLiteral("Księga inwentarzona o podanej nazwie już istnieje, proszę podać inną nazwę księgi!");
    count = 0;
    if (!Sql::ScalarInt(m_connection,
                        QStringLiteral("SELECT count(*) FROM KSIEGA_INW WHERE lower(trim(KSINW_WYR_LIT)) = lower(%1)")
                            .arg(Sql::QuoteLiteral(mark)),
                        count, &noRow) ||
        noRow)
        return QStringLiteral("Błąd podczas pobierania informacji o księgach!");
    if (count > 0)
        return markTaken;
    return QString();
}

bool InventoryBookRecord::Save(const InventoryBookFields& fields, bool isNew, int bookId)
{
    m_error.clear();
    VEYTable table;
    table.SetConnection(m_connection);
    table.SetAutoKey(true);
    table.SetSource(QStringLiteral("KSIEGA_INW"), QStringLiteral("*"));
    table.SetWhere(isNew ? QString() : QStringLiteral("KSINW_ID = %1").arg(bookId));
    bool ok = table.Open();
    if (ok && !isNew)
        ok = table.Requery() && table.HasRow();
    if (ok) {
        if (isNew)
            table.SetFieldNull(1);
        table.SetFieldString(2, fields.mark.trimmed());
        table.SetFieldString(3, fields.name);
        const QString last = fields.lastNumber.trimmed();
        if (last.isEmpty())
            table.SetFieldNull(4);
        else
            table.SetFieldString(4, last);
        QString value = fields.value.trimmed();
        const int comma = value.indexOf(QLatin1Char(','));
        if (comma >= 0)
            value[comma] = QLatin1Char('.');
        if (value.isEmpty())
            table.SetFieldNull(5);
        else
            table.SetFieldString(5, value);
        table.SetFieldInt(6, fields.countRetro ? 1 : 0);
        ok = isNew ? table.Insert() : table.Update();
        if (!ok)
            m_error = table.GetErrorText();
        // Another workstation gave the mark to its book a moment ago: the unique key refuses it.
        if (!ok && m_error.contains(QLatin1String("ix_ksinw_wyr_lit_u"), Qt::CaseInsensitive))
            m_error = QStringLiteral("Księga inwentarzona o podanym wyróżniku już istnieje, proszę podać inny wyróżnik literowy!");
    } else {
        m_error = table.GetErrorText();
    }
    table.Close();
    return ok;
}
