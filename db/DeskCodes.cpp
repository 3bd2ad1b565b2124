#include "DeskCodes.h"

#include "Convert.h"
#include "SqlStatement.h"

#include <QStringList>

#include <algorithm>

namespace DeskCodes {

namespace {

// "VEC" and 'k': the locks of the codes the desk reads as one inventory number.
constexpr int kLockSpace = 0x5645436B;

QString Key(const Number& n)
{
    return QString::number(n.number) + QLatin1Char('/') + n.mark.trimmed().toLower();
}

} // namespace

bool ReadAsNumber(const QString& code, int& number, QString& mark)
{
    return ReadInventoryCode(code.trimmed(), number, mark);
}

bool Lock(CSQLConnection* connection, QList<Number> numbers, QString* error)
{
    if (numbers.isEmpty())
        return true;
    QStringList keys;
    for (const Number& n : numbers)
        keys << Sql::QuoteLiteral(Key(n));
    keys.removeDuplicates();
    std::sort(keys.begin(), keys.end());
    for (const QString& key : keys)
        if (!Sql::Exec(connection,
                       QStringLiteral("SELECT pg_advisory_xact_lock(%1, hashtext(%2))").arg(QString::number(kLockSpace), key), error))
            return false;
    return true;
}

int BarcodeReadAs(CSQLConnection* connection, int number, const QString& mark, int exceptCopy, QString& barcode,
                  QString& holder, QString* error)
{
    barcode.clear();
    holder.clear();
    // The barcodes that begin with the number's digits (after any zeros), then the desk's own reading.
    QList<QStringList> rows;
    if (!Sql::Rows(connection,
                   QStringLiteral("SELECT z.ZAS_BARCOD, COALESCE(CAST(z.ZAS_NRI AS varchar(10)) || trim(k.KSINW_WYR_LIT), '') "
                                  "FROM ZASOB z LEFT JOIN KSIEGA_INW k ON k.KSINW_ID = z.ZAS_KSINW_ID WHERE z.ZAS_ID <> %1 "
                                  "AND CAST(z.ZAS_BARCOD AS text) ~ %2 ORDER BY z.ZAS_ID")
                       .arg(QString::number(exceptCopy), Sql::QuoteLiteral(QStringLiteral("^\\s*0*%1([^0-9]|$)").arg(number))),
                   rows, error))
        return -1;
    for (const QStringList& r : rows) {
        int read = 0;
        QString readMark;
        if (ReadAsNumber(r.value(0), read, readMark) && read == number &&
            readMark.compare(mark.trimmed(), Qt::CaseInsensitive) == 0) {
            barcode = r.value(0);
            holder = r.value(1);
            return 1;
        }
    }
    return 0;
}

int ReturningCopyClash(CSQLConnection* connection, int copyId, QString& barcode, QString& holder, QString& number,
                       QString* error)
{
    barcode.clear();
    holder.clear();
    number.clear();
    QList<QStringList> rows;
    if (!Sql::Rows(connection,
                   QStringLiteral("SELECT z.ZAS_NRI, trim(k.KSINW_WYR_LIT) FROM ZASOB z JOIN KSIEGA_INW k ON k.KSINW_ID = "
                                  "z.ZAS_KSINW_ID WHERE z.ZAS_ID = %1 AND z.ZAS_TYP = 0")
                       .arg(copyId),
                   rows, error))
        return -1;
    // A copy outside the inventory books is found by its barcode alone.
    if (rows.isEmpty())
        return 0;
    const Number n{rows.first().value(0).toInt(), rows.first().value(1)};
    if (!Lock(connection, {n}, error))
        return -1;
    const int found = BarcodeReadAs(connection, n.number, n.mark, copyId, barcode, holder, error);
    if (found > 0)
        number = QString::number(n.number) + n.mark;
    return found;
}

QString ClashText(const QString& barcode, const QString& holder, const QString& number)
{
    return QStringLiteral("Kod kreskowy %1 egzemplarza %2 jest odczytywany przy wypożyczaniu jako numer inwentarzowy %3.\n"
                          "Egzemplarz %3 nie może wrócić do księgozbioru, dopóki ten kod kreskowy nie zostanie zmieniony.")
        .arg(barcode, holder.isEmpty() ? QStringLiteral("spoza ksiąg inwentarzowych") : holder, number);
}

} // namespace DeskCodes
