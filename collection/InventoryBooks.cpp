/*
 * Reads the inventory books, their number ranges and value sums, and converts between a number
 * with its letter mark and the text of both. The database functions answer false when a statement
 * fails; LoadBooks then leaves the caller's list as it was, while NumberRange and ValueBelow have
 * already zeroed their outputs.
 */
#include "InventoryBooks.h"

#include "db/CSQLQuery.h"
#include "db/Convert.h"
#include "db/SqlStatement.h"

namespace InventoryBooks {

bool LoadBooks(CSQLConnection* connection, QList<Book>& books, QString* error)
{
    QList<QStringList> rows;
    if (!Sql::Rows(connection,
                   QStringLiteral("SELECT KSINW_ID, KSINW_NAZWA, KSINW_WYR_LIT FROM KSIEGA_INW ORDER BY KSINW_NUM, KSINW_ID"),
                   rows, error))
        return false;
    books.clear();
    for (const QStringList& r : rows)
        books.append(Book{r.value(0).toInt(), r.value(1), r.value(2).trimmed()});
    return true;
}

// A book without copies gives 0 and 0. On failure step is 1 for the highest number's query and 2
// for the lowest's; on success it is not set.
bool NumberRange(CSQLConnection* connection, int bookId, int& lowest, int& highest, int* step)
{
    lowest = highest = 0;
    if (!Sql::ScalarInt(connection,
                        QStringLiteral("SELECT COALESCE(max(ZAS_NRI), 0) FROM ZASOB_KSINW WHERE KSINW_ID = %1").arg(bookId),
                        highest)) {
        if (step)
            *step = 1;
        return false;
    }
    if (!Sql::ScalarInt(connection,
                        QStringLiteral("SELECT COALESCE(min(ZAS_NRI), 0) FROM ZASOB_KSINW WHERE KSINW_ID = %1").arg(bookId),
                        lowest)) {
        if (step)
            *step = 2;
        return false;
    }
    return true;
}

QString NumberText(int number, const QString& mark)
{
    return QString::number(number) + mark.trimmed();
}

// "123/AB" gives 123 and "AB": ASCII digits first, then everything up to the first letter is
// skipped. Zero, a number too large for int and text without leading digits are refused; no letter
// gives an empty mark.
bool ParseNumberText(const QString& text, int& number, QString& mark)
{
    const QString t = text.trimmed();
    int i = 0;
    while (i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 128)
        ++i;
    bool ok = false;
    number = t.left(i).toInt(&ok);
    if (!ok || number <= 0)
        return false;
    int first = i;
    while (first < t.size() && !t.at(first).isLetter())
        ++first;
    mark = t.mid(first).trimmed();
    return true;
}

bool IsLongPrice(const QString& text)
{
    return text.size() > 9;
}

} // namespace InventoryBooks

namespace InventoryBooks {

// Strictly below: with 21 the sum covers the numbers up to 20, the carry for a page that starts at
// 21.
bool ValueBelow(CSQLConnection* connection, int bookId, int below, Money::Amount& value)
{
    value = 0;
    QString text;
    if (!Sql::Scalar(connection,
                     QStringLiteral("SELECT COALESCE(sum(%1), 0) FROM ZASOB_KSINW WHERE KSINW_ID = %2 AND ZAS_NRI < %3")
                         .arg(Money::PriceValueSql(QStringLiteral("ZKS_CENA"), QStringLiteral("ZKS_R_CENY")), QString::number(bookId),
                              QString::number(below)),
                     text))
        return false;
    return Money::Read(text, value);
}

} // namespace InventoryBooks
