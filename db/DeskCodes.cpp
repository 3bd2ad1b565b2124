/*
 * Tells which codes would be read as an inventory number and locks such numbers and marks while
 * they are saved. The SQL only narrows the rows; ReadAsNumber then decides on each one, so the
 * checks follow a single reading. The locks are PostgreSQL advisory locks that end with the
 * transaction, so a caller needs an open transaction and must lock before it checks.
 * ReturningCopyClash does both steps itself, while CodesReadAsBookNumbers and BarcodeReadAs take
 * no lock.
 */
#include "DeskCodes.h"

#include "Convert.h"
#include "SqlStatement.h"

#include <QStringList>

#include <algorithm>

namespace DeskCodes {

namespace {

// "VEC" and 'k': the locks of the codes the desk reads as one inventory number; 'm': of a letter mark.
constexpr int kLockSpace = 0x5645436B;
// Differs from kLockSpace, so a mark and a number whose hashtext values happen to be equal do not
// block each other.
constexpr int kMarkSpace = 0x5645436D;

// Returns a quoted literal ready for the SQL text: "A" and " a" both give 'a', hence the same
// lock.
QString MarkKey(const QString& mark)
{
    return Sql::QuoteLiteral(mark.trimmed().toLower());
}

// The codes that begin with a digit and hold more than digits and blanks: the only ones the desk can
// read as a number with a letter mark.
const char* const kCodeWithMark = "~ '^\\s*[0-9]' AND %1 ~ '[^0-9\\s]'";

// Gives "12/a" for number 12 with mark " A", and "12/" for an empty mark. The result is not
// quoted; Lock does that.
QString Key(const Number& n)
{
    return QString::number(n.number) + QLatin1Char('/') + n.mark.trimmed().toLower();
}

} // namespace

bool ReadAsNumber(const QString& code, int& number, QString& mark)
{
    return ReadInventoryCode(code.trimmed(), number, mark);
}

// Takes the marks shared, so saves under one mark run side by side and only LockMark's exclusive
// lock makes them wait. When a later lock fails, those already taken stay until the transaction
// ends.
bool Lock(CSQLConnection* connection, QList<Number> numbers, QString* error)
{
    if (numbers.isEmpty())
        return true;
    QStringList marks;
    QStringList keys;
    for (const Number& n : numbers) {
        marks << MarkKey(n.mark);
        keys << Sql::QuoteLiteral(Key(n));
    }
    // The marks first, then the numbers, each in one order.
    marks.removeDuplicates();
    // The order is that of text ("12/a" comes before "7/a"); it matters only that every call uses
    // the same one, or two saves could each hold a lock the other waits for.
    std::sort(marks.begin(), marks.end());
    for (const QString& mark : marks)
        if (!Sql::Exec(connection,
                       QStringLiteral("SELECT pg_advisory_xact_lock_shared(%1, hashtext(%2))").arg(QString::number(kMarkSpace), mark),
                       error))
            return false;
    keys.removeDuplicates();
    std::sort(keys.begin(), keys.end());
    for (const QString& key : keys)
        if (!Sql::Exec(connection,
                       QStringLiteral("SELECT pg_advisory_xact_lock(%1, hashtext(%2))").arg(QString::number(kLockSpace), key), error))
            return false;
    return true;
}

// Waits until the transactions that share this mark through Lock have ended, and holds up new ones
// until its own ends.
bool LockMark(CSQLConnection* connection, const QString& mark, QString* error)
{
    return Sql::Exec(connection,
                     QStringLiteral("SELECT pg_advisory_xact_lock(%1, hashtext(%2))").arg(QString::number(kMarkSpace), MarkKey(mark)),
                     error);
}

bool IsReadableMark(const QString& mark)
{
    for (const QChar c : mark)
        if (!c.isLetter())
            return false;
    return true;
}

// Returns 1 with codes filled, or 0 when there are none. With mark "A", a barcode "0012a" reads as
// 12 and is listed only if the book has a copy numbered 12 that passes the stock conditions of the
// second query.
int CodesReadAsBookNumbers(CSQLConnection* connection, int bookId, const QString& mark, QStringList& codes,
                           QString* error)
{
    codes.clear();
    // (code, holder's text, the book and number of the copy that holds it: empty for a reader)
    QList<QStringList> rows;
    const QString barcode = QStringLiteral("CAST(z.ZAS_BARCOD AS text)");
    const QString kod = QStringLiteral("CAST(r.KOD AS text)");
    if (!Sql::Rows(connection,
                   QStringLiteral("SELECT %1, 'egzemplarz ' || COALESCE(CAST(z.ZAS_NRI AS varchar(10)) || trim(k.KSINW_WYR_LIT), "
                                  "'spoza ksiąg inwentarzowych'), CAST(z.ZAS_KSINW_ID AS text), CAST(z.ZAS_NRI AS text) "
                                  "FROM ZASOB z LEFT JOIN KSIEGA_INW k ON k.KSINW_ID = z.ZAS_KSINW_ID WHERE %1 %2 "
                                  "UNION ALL SELECT %3, 'czytelnik ' || r.NAZW || ' ' || r.IMIE, '', '' FROM uCZYTL r "
                                  "WHERE %3 %4 ORDER BY 1")
                       .arg(barcode, QString::fromLatin1(kCodeWithMark).arg(barcode), kod,
                            QString::fromLatin1(kCodeWithMark).arg(kod)),
                   rows, error))
        return -1;
    QList<QStringList> readAs;
    QStringList numbers;
    for (const QStringList& r : std::as_const(rows)) {
        int number = 0;
        QString readMark;
        if (!ReadAsNumber(r.value(0), number, readMark) || readMark.compare(mark.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        // The copy's own barcode read as its own number names that copy still.
        if (r.value(2) == QString::number(bookId) && r.value(3) == QString::number(number))
            continue;
        readAs << QStringList{r.value(0), r.value(1), QString::number(number)};
        numbers << QString::number(number);
    }
    // Besides saving a query, this keeps an empty IN () out of the SQL, which PostgreSQL rejects.
    if (readAs.isEmpty())
        return 0;
    // "0012a" and "12A" both read as 12: the number is asked for once, yet both codes stay in
    // readAs and are reported.
    numbers.removeDuplicates();
    QList<QStringList> held;
    if (!Sql::Rows(connection,
                   QStringLiteral("SELECT CAST(ZAS_NRI AS text) FROM ZASOB WHERE ZAS_KSINW_ID = %1 AND ZAS_STATUS = 0 AND "
                                  "ZKS_UB_ID IS NULL AND ZAS_NRI IN (%2)")
                       .arg(QString::number(bookId), numbers.join(QLatin1Char(','))),
                   held, error))
        return -1;
    QStringList inStock;
    for (const QStringList& h : std::as_const(held))
        inStock << h.value(0);
    for (const QStringList& r : std::as_const(readAs))
        if (inStock.contains(r.value(2)))
            codes << QStringLiteral("%1 (%2)").arg(r.value(0), r.value(1));
    return codes.isEmpty() ? 0 : 1;
}

// Returns the first match by ZAS_ID, so further clashing barcodes show up only on a later call.
int BarcodeReadAs(CSQLConnection* connection, int number, const QString& mark, int exceptCopy, QString& barcode,
                  QString& holder, QString* error)
{
    barcode.clear();
    holder.clear();
    // The barcodes that begin with the number's digits (after any zeros), then the desk's own reading.
    QList<QStringList> rows;
    // For number 12 the pattern lets "12" and "0012a" through but not "123", as a digit may not
    // follow. A null on either side of || gives null, so a copy without a book gets '' as its
    // holder, which ClashText puts into words.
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

// Gives -1 for a failed lock as well as a failed query; number is filled only when a clash is
// found.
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
    // The returning copy is excepted, so its own barcode "12a" on copy 12A is no clash.
    const int found = BarcodeReadAs(connection, n.number, n.mark, copyId, barcode, holder, error);
    if (found > 0)
        number = QString::number(n.number) + n.mark;
    return found;
}

QString ClashText(const QString& barcode, const QString& holder, const QString& number)
{
    // The three-argument arg fills all places in one pass, so a "%1" inside a barcode stays as it
    // is.
    return QStringLiteral("Kod kreskowy %1 egzemplarza %2 jest odczytywany przy wypożyczaniu jako numer inwentarzowy %3.\n"
                          "Egzemplarz %3 nie może wrócić do księgozbioru, dopóki ten kod kreskowy nie zostanie zmieniony.")
        .arg(barcode, holder.isEmpty() ? QStringLiteral("spoza ksiąg inwentarzowych") : holder, number);
}

} // namespace DeskCodes
