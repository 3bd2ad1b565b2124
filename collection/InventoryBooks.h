#pragma once
// The inventory books and the copies entered in them as the collection windows read them: the list of
// books in their display order, the range of a book's inventory numbers, the inventory number as shown
// and as typed, and the old-currency rule for prices.

#include <QList>
#include <QString>

class CSQLConnection;

namespace InventoryBooks {

// Name of the main book: never deleted, its name and letter mark never changed.
inline const QString kMainBookName = QStringLiteral("Główna");

struct Book {
    int id = 0;
    QString name;
    QString mark; // letter mark, trimmed
};

// The books of KSIEGA_INW by KSINW_NUM. False when the query fails (error gets the database's text).
bool LoadBooks(CSQLConnection* connection, QList<Book>& books, QString* error = nullptr);

// The lowest and highest ZAS_NRI of the book's copies in ZASOB_KSINW; 0 and 0 for a book without copies.
// step tells which read failed: 1 the highest, 2 the lowest.
bool NumberRange(CSQLConnection* connection, int bookId, int& lowest, int& highest, int* step = nullptr);

// The shown form: the number immediately followed by the trimmed letter mark.
QString NumberText(int number, const QString& mark);

// The typed form: leading digits (greater than 0) and the letters from the first alphabetic character.
// False when the text holds no number greater than 0.
bool ParseNumberText(const QString& text, int& number, QString& mark);

// A price in new złoty: the stored value for the current currency (currency nonzero), PriceStep of it
// for an old-currency price (currency 0, or none recorded). Every value of the collection (a page of the
// inventory book, its carry-over, the register of withdrawals, the stocktaking) converts copy by copy by
// this rule and adds up the copies' values, so that one set of copies has one value wherever it is shown.
double PriceInPln(double stored, int currency);
// The same rule in SQL over a price column and a column of the kind of price.
QString PriceInPlnSql(const QString& price, const QString& currency);

// A price text of more than 9 characters (a million and more) is printed whole, grosze included, in the
// printout's smallest font so that it fits its column.
bool IsLongPrice(const QString& text);

// The same rule as an SQL condition on a column of the kind of price (a whole number, or its text): true
// for the old currency, that is 0 and a kind never recorded (old data); any other kind is the current
// currency. Every printout and report that values prices follows it.
QString OldCurrencyCondition(const QString& column);

} // namespace InventoryBooks

namespace InventoryBooks {

// The value in new złoty (PriceInPln copy by copy) of the book's copies numbered below `below`, withdrawn
// ones included, as the pages before that number carry it; 0 when there is none. False when it cannot be
// read.
bool ValueBelow(CSQLConnection* connection, int bookId, int below, double& value);

} // namespace InventoryBooks
